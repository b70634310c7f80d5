// Monitor data: the chunk plan, monitor data files, and writing a file's bytes into the simulated
// card's monitor data buffer.

#include "card_simulator.h"
#include "device_link.h"
#include "module_state.h"
#include "monitor_data.h"
#include "termios_transport.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "counting_observer.h"

#include <sys/stat.h>

#include <memory>

using namespace cardlink;
using Event = RecordingClock::Event;
using Kind = RecordingClock::Kind;

namespace {

// The writing and a chunk's read, as a window's operation awaits them.
shell::Op writeInto(DeviceLink* link, QByteArray data, MonitorWriteSteps steps, MonitorWriteEnding* ending) {
    *ending = co_await WriteMonitorData(*link, data, steps);
}
// Awaits a single chunk's read and stores it through the pointer. A failed read leaves nullopt, as
// the last test checks.
shell::Op readInto(DeviceLink* link, EdidChunk chunk, std::optional<QByteArray>* bytes) {
    *bytes = co_await ReadEdidChunk(*link, chunk);
}

// Byte i is (seed + 7 * i) mod 256, so seed 3 gives 3, 10, 17, and so on. Because 7 and 256 share
// no factor, any run of up to 256 bytes has no repeats, so a chunk written at the wrong offset
// cannot match by chance.
QByteArray pattern(int n, int seed) {
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(static_cast<char>((seed + 7 * i) % 256));
    return b;
}

} // namespace

// A block of 128 bytes is split into four 24-byte chunks and two 16-byte ones: 4 × 24 = 96, then
// 96 and 112. A second block repeats the same pattern from 128.
TEST(EdidChunks, oneAndTwoBlocks) {
    auto offsets = [](int blocks) {
        QList<int> o;
        for (const EdidChunk& c : edidChunkPlan(blocks))
            o << c.offset;
        return o;
    };
    EXPECT_EQ(offsets(1), QList<int>({0, 24, 48, 72, 96, 112}));
    EXPECT_EQ(offsets(2), QList<int>({0, 24, 48, 72, 96, 112, 128, 152, 176, 200, 224, 240}));
    // Each chunk must start where the previous one ended, so two blocks are covered with no gap or
    // overlap, ending at exactly 256.
    int covered = 0;
    for (const EdidChunk& c : edidChunkPlan(2)) {
        EXPECT_EQ(c.offset, covered);
        covered += c.length;
    }
    EXPECT_EQ(covered, 256);

    // A block of zeros announces no extension. Setting byte 126 to 1 makes it announce one.
    QByteArray block(128, '\0');
    EXPECT_FALSE(announcesExtensionBlock(block));
    block[126] = 1;
    EXPECT_TRUE(announcesExtensionBlock(block));
}

// Only sizes of exactly 128 or 256 bytes are read. One byte more or less is NotValid and carries
// no bytes. The seed equals the size, so each file's contents differ.
TEST(MonitorFiles, onlyRegularFilesOf128Or256Bytes) {
    QTemporaryDir dir;
    const struct {
        int size;
        MonitorFile::Status status;
    } cases[] = {
        {0, MonitorFile::Status::NotValid}, {127, MonitorFile::Status::NotValid},
        {128, MonitorFile::Status::Read},   {129, MonitorFile::Status::NotValid},
        {256, MonitorFile::Status::Read},   {257, MonitorFile::Status::NotValid},
    };
    // The scoped trace tags each failure with the size, and each size gets its own file name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = dir.filePath(QString("m%1.bin").arg(c.size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(c.size, c.size));
        f.close();
        const MonitorFile m = ReadMonitorFile(path);
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(m.bytes, c.status == MonitorFile::Status::Read ? pattern(c.size, c.size) : QByteArray());
    }

    // A directory and a FIFO are NotValid however they are sized. Only a path that cannot be
    // opened at all is Unreadable, and that case also carries an error text.
    EXPECT_EQ(ReadMonitorFile(dir.path()).status, MonitorFile::Status::NotValid);
    const QString fifo = dir.filePath("pipe.bin");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ReadMonitorFile(fifo).status, MonitorFile::Status::NotValid); // never blocks on it
    const MonitorFile missing = ReadMonitorFile(dir.filePath("none.bin"));
    EXPECT_EQ(missing.status, MonitorFile::Status::Unreadable);
    EXPECT_FALSE(missing.error.isEmpty());
}

namespace {

// Starts the simulated card and points the transport at its device before the link is built. The
// card's monitor data buffer is filled with 0xEE, so bytes a write does not reach stay
// recognisable.
class MonitorDataCard : public ::testing::Test {
protected:
    void SetUp() override {
        resetState();
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        transport.setDevice(sim.devicePath());
        clock.timerScale = 0.25;
        link = std::make_unique<DeviceLink>(transport, clock, &observer);
        sim.edid().fill('\xEE');
    }

    // beforeChunk records each chunk number (counted from 1) and returns true to let every chunk
    // go ahead. writeFailed answers true as soon as the observer has counted any failure.
    MonitorWriteSteps steps() {
        MonitorWriteSteps s;
        s.beforeChunk = [this](int k) {
            chunks << k;
            return true;
        };
        s.writeFailed = [this] { return observer.failures > 0; };
        return s;
    }

    // Each runs as an operation of a window's.
    MonitorWriteEnding write(const QByteArray& data) {
        // If the operation never assigns an ending, the result reads as Stopped.
        MonitorWriteEnding ending = MonitorWriteEnding::Stopped;
        testsupport::runOperation(&window, [&] { return writeInto(link.get(), data, steps(), &ending); });
        return ending;
    }
    std::optional<QByteArray> readChunk(const EdidChunk& chunk) {
        std::optional<QByteArray> bytes;
        testsupport::runOperation(&window, [&] { return readInto(link.get(), chunk, &bytes); });
        return bytes;
    }

    cardsim::CardSimulator sim;
    TermiosTransport transport;
    RecordingClock clock;
    CountingObserver observer;
    std::unique_ptr<DeviceLink> link;
    QWidget window;
    QList<int> chunks;
};

} // namespace

// Each size starts from a refilled buffer with no frames, no clock events and no chunk numbers, so
// the two passes do not mix.
TEST_F(MonitorDataCard, aFileIsWrittenChunkByChunkAtItsOffsets) {
    for (int size : {128, 256}) {
        SCOPED_TRACE(size);
        sim.edid().fill('\xEE');
        sim.clearFrames();
        clock.clear();
        chunks.clear();
        const QByteArray data = pattern(size, 3);
        EXPECT_EQ(write(data), MonitorWriteEnding::Written);

        // Six chunks per block: 6 for 128 bytes, 12 for 256.
        const int n = size / 128 * 6;
        QList<int> numbers;
        QList<Event> schedule;
        for (int k = 1; k <= n; ++k) {
            numbers << k;
            // Each chunk pauses 10 ms, then 1000 ms, then 500 ms for a block's four 24-byte chunks
            // or 300 ms for its two 16-byte ones. For example, chunk 5 has inBlock 4 and so ends
            // with 300.
            const int inBlock = (k - 1) % 6;
            schedule << Event{Kind::Pause, 10} << Event{Kind::Pause, 1000}
                     << Event{Kind::Pause, inBlock < 4 ? 500 : 300};
        }
        EXPECT_EQ(chunks, numbers);
        EXPECT_EQ(clock.events(), schedule);
        // The simulator records frames on its own side, so the test pumps events until all n have
        // arrived before inspecting them.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return sim.frames().size() == n; }));
        const int offsets[] = {0, 24, 48, 72, 96, 112, 128, 152, 176, 200, 224, 240};
        for (int k = 0; k < n; ++k) {
            // Each frame is "WRM2", the chunk's offset, the byte 77, then that slice of the file.
            // For example, frame 6 carries offset 128 and data bytes 128 to 151.
            const int length = k % 6 < 4 ? 24 : 16;
            EXPECT_EQ(sim.frames().at(k).bytes, QByteArray("WRM2") + testsupport::bytes({offsets[k], 77}) +
                                                    data.mid(offsets[k], length))
                << k;
        }
        // A 128-byte file leaves bytes 128 to 255 at 0xEE, and the transport is closed once
        // writing ends.
        EXPECT_EQ(sim.edid(), data + QByteArray(256 - size, '\xEE'));
        EXPECT_FALSE(transport.isOpen());

        // The same plan reads it back.
        for (const EdidChunk& c : edidChunkPlan(size / 128))
            EXPECT_EQ(readChunk(c), std::optional<QByteArray>(data.mid(c.offset, c.length)));
    }
    EXPECT_EQ(observer.failures, 0);
}

TEST_F(MonitorDataCard, writingStopsAtTheFirstFailedWrite) {
    // Pointing at a path with no device makes the first chunk's write fail. The writing then ends
    // after chunk 1, with one failure counted and nothing reaching the card.
    transport.setDevice(QDir::temp().filePath("no-card-here-at-all"));
    EXPECT_EQ(write(pattern(256, 1)), MonitorWriteEnding::WriteFailed);
    EXPECT_EQ(chunks, QList<int>({1}));
    EXPECT_EQ(observer.failures, 1);
    EXPECT_TRUE(sim.frames().isEmpty());

    // Reconnected to the card, a short-reply fault makes the first chunk's read give no bytes.
    transport.setDevice(sim.devicePath());
    sim.setFault(cardsim::Fault::Short, 6 + 23, 1);
    EXPECT_EQ(readChunk(EdidChunks[0]), std::nullopt);
}
