/*
 * Tests the card simulator from the tool's side. Each fixture test starts a simulator, opens a
 * real serial port on its device, exchanges command frames, and checks the answers against the
 * simulator's own state and its frame record. That state covers the parameter block, the register
 * arrays, the EDID, card memory and the laser settings. Injected faults are checked to spoil only
 * as many answers as their count allows. Standalone tests cover the simulator's symlink handling
 * and run the trivelm-cardsim program as a child process, checking its printed link, its frame
 * log, its argument errors and its SIGUSR2 hang-up.
 */
#include "card_simulator.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using cardsim::CardSimulator;
using cardsim::Fault;

#include "test_support.h"

using testsupport::bytes;
using testsupport::pumpUntil;

namespace {

// The tool's side: a real serial port on the simulator's device.
class CardSimTest : public ::testing::Test {
protected:
    // The simulator is started first because the port takes its name from devicePath(). A failed
    // start or open ends the test with the error text attached.
    void SetUp() override {
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        port.setPortName(sim.devicePath());
        ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    }

    // Sends a frame and collects the answer until `expected` bytes came or `waitMs` passed, and a little
    // longer so that surplus bytes show too.
    QByteArray exchange(const QByteArray& frame, int expected = 32, int waitMs = 1000) {
        port.write(frame);
        QByteArray got;
        pumpUntil(
            [&] {
                got += port.readAll();
                return got.size() >= expected;
            },
            waitMs);
        // The extra 30 ms and the final readAll catch bytes past `expected`, so a 32-byte answer
        // with one byte too many comes back as 33 and the size checks fail.
        QTest::qWait(30);
        return got + port.readAll();
    }

    // Sends a frame that gets no answer and waits until the card has taken it.
    void send(const QByteArray& frame) {
        // Counting frames before the write lets the wait notice this frame even when earlier
        // frames are on record. A fatal ASSERT in a void helper only returns from the helper, so
        // the calling test carries on.
        const auto before = sim.frames().size();
        port.write(frame);
        ASSERT_TRUE(pumpUntil([&] { return sim.frames().size() > before; }));
    }

    QByteArray readData(int deviceSelector, int x) {
        // Register reads are answered with a six-byte header before the data, so mid(6) keeps only
        // the data: 32 bytes in all, header plus 26 data bytes.
        return exchange(bytes({'R', 'D', 'E', 'E', deviceSelector, x})).mid(6);
    }

    CardSimulator sim;
    QSerialPort port;
};

} // namespace

// The identity answer carries no six-byte header, so it is at least five bytes but shorter than a
// full 32-byte reply.
TEST_F(CardSimTest, answersTheIdentityRequestWithItsPrefixAndNoHeader) {
    const QByteArray answer = exchange("5USB", 5);
    EXPECT_TRUE(answer.startsWith("TRVL")) << answer.toStdString();
    EXPECT_GE(answer.size(), 5);
    EXPECT_LT(answer.size(), 32);
}

TEST_F(CardSimTest, parameterBlockCarriesTheConfiguration) {
    // Each case lists only the block bytes it pins down; the rest of the block is checked only
    // against parameterBlock().
    struct Case {
        const char* name;
        std::function<void(cardsim::CardConfig&)> set;
        const char* mode;
        // Expected bytes by their number in the block, counted from 1.
        std::vector<std::pair<int, int>> expected;
    };
    const std::vector<Case> cases{
        {"RGB transmitter, separate sync, two fibres",
         [](cardsim::CardConfig&) {},
         "1280x1024x60",
         // 195312 / 60.02 Hz = 3254 (0CB6h); 2 x 1066 lines = 2132 (0854h)
         {{1, 67},
          {3, 198},
          {4, 200},
          {5, 198},
          {9, 0xC0},
          {15, 0x0C},
          {16, 0xB6},
          {17, 0x08},
          {18, 0x54},
          {21, 0},
          {22, 0},
          {23, 2},
          {24, 7}}},
        {"receiver with switches and LEDs",
         [](cardsim::CardConfig& c) {
             c.receiver = true;
             c.switchBits = 0x01;
             c.byte10 = 0x5A;
             c.byte11 = 0xF0;
             c.temperatureRaw = 90;
         },
         "1024x768x60",
         {{1, 90}, {9, 0xC1}, {10, 0x5A}, {11, 0xF0}, {21, 0}, {22, 1}}},
        {"DVI, sync on green, one fibre: the free switch bits never touch those three",
         [](cardsim::CardConfig& c) {
             c.dvi = true;
             c.shv = false;
             c.oneFibre = true;
             c.switchBits = 0xFF;
         },
         "640x480x60",
         // 195312 / 59.94 Hz = 3258 (0CBAh); 2 x 525 lines = 1050 (041Ah)
         {{9, 0x3F}, {15, 0x0C}, {16, 0xBA}, {17, 0x04}, {18, 0x1A}}},
        {"firmware 1 counts in its own units",
         [](cardsim::CardConfig& c) {
             c.firmwareMajor = 1;
             c.firmwareMinor = 5;
         },
         "640x480x60",
         // 3125000 / 59.94 Hz = 52135 (CBA7h); 1.6e9 / 31468.75 Hz = 50844 (C69Ch)
         {{15, 0xCB}, {16, 0xA7}, {17, 0xC6}, {18, 0x9C}, {23, 1}, {24, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting to a default CardConfig keeps one case's settings out of the next.
        sim.config() = cardsim::CardConfig{};
        c.set(sim.config());
        ASSERT_TRUE(sim.setMode(c.mode));
        // A reply is 6 header bytes plus the 26-byte block, so it must be exactly 32 bytes.
        const QByteArray reply = exchange(bytes({'P', 'A', 'R', 'R', 0, 0}));
        ASSERT_EQ(reply.size(), 32);
        const QByteArray block = reply.mid(6);
        EXPECT_EQ(block, sim.parameterBlock());
        // Numbers count from 1, so byte 15 is block.at(14). In the first case bytes 15 and 16 read
        // 0x0C, 0xB6, which is 3254 with the high byte first.
        for (const auto& [number, value] : c.expected)
            EXPECT_EQ(static_cast<quint8>(block.at(number - 1)), value) << "byte " << number;
    }

    // A rejected mode leaves the configuration as the last case set it. vPeriodCount therefore
    // stays at 0xCBA7, the firmware-1 count for 59.94 Hz.
    EXPECT_FALSE(sim.setMode("1280x1024x61"));
    EXPECT_EQ(sim.config().vPeriodCount, 0xCBA7);
}

TEST_F(CardSimTest, registerReadsStartWhereTheSecondByteSays) {
    // Distinct fillings make each read's start visible in the data: digitiser registers count from
    // 40h, transmitter registers from 80h, and the EDID counts down from 255.
    for (int i = 0; i < sim.digitiserRegisters().size(); ++i)
        sim.digitiserRegisters()[i] = char(0x40 + i);
    for (int i = 0; i < sim.transmitterRegisters().size(); ++i)
        sim.transmitterRegisters()[i] = char(0x80 + i);
    for (int i = 0; i < sim.edid().size(); ++i)
        sim.edid()[i] = char(255 - i);

    // 26 bytes counting up from `first`, then zeros from `end` on.
    const auto run = [](int first, int count) {
        QByteArray b;
        for (int i = 0; i < 26; ++i)
            b += char(i < count ? first + i : 0);
        return b;
    };
    // For selector 32, a start of x = 5 reads 21 bytes, 05H to 19H, so digitiser reads stop after
    // 19H. x = 254 starts at 18H (0x58 - 0x40), leaving two bytes. For selector 96, x = 254 starts
    // at 32h. Selectors 88 and 64 answer from stores other than these arrays.
    const struct {
        int deviceSelector, x;
        QByteArray data;
    } cases[] = {
        {32, 255, run(0x40, 26)},        // 00H-19H
        {32, 254, run(0x58, 2)},         // 18H, 19H, then nothing
        {32, 5, run(0x45, 21)},          // from 05H
        {96, 255, run(0x80, 26)},        // 00h-19h
        {96, 254, run(0x80 + 0x32, 26)}, // 32h-4Bh
        {88, 255, QByteArray("00001") + QByteArray(21, '\0')},
        {64, 255, bytes({9, 13, 24, 15, 16, 255, 15, 159}) + QByteArray(18, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceSelector << "," << c.x);
        EXPECT_EQ(readData(c.deviceSelector, c.x).toHex(' '), c.data.toHex(' '));
    }

    // Selector 128 reads the EDID from offset x. At 240 only 16 bytes remain before 256, so ten
    // zeros fill the 26. At 100 the data starts at 255 - 100 = 155.
    QByteArray edidFrom240;
    for (int i = 240; i < 256; ++i)
        edidFrom240 += char(255 - i);
    EXPECT_EQ(readData(128, 240), edidFrom240 + QByteArray(10, '\0'));
    EXPECT_EQ(readData(128, 100).left(3), bytes({155, 154, 153}));
}

// The power-up EDID is 256 bytes. Its first 128-byte block has the standard eight-byte header and
// sums to 0 mod 256, and byte 126, the extension count, is 0.
TEST_F(CardSimTest, powerUpMonitorDataIsOneValidBlock) {
    const QByteArray edid = sim.edid();
    ASSERT_EQ(edid.size(), 256);
    EXPECT_EQ(edid.left(8), bytes({0, 255, 255, 255, 255, 255, 255, 0}));
    int sum = 0;
    for (int i = 0; i < 128; ++i)
        sum += static_cast<quint8>(edid[i]);
    EXPECT_EQ(sum % 256, 0);
    EXPECT_EQ(edid[126], '\0');
}

// Some registers ignore writes: digitiser 00H and transmitter 3Ah keep their values, while 05H
// takes the byte written.
TEST_F(CardSimTest, registerWritesKeepWhatTheChipsKeep) {
    QByteArray& dig = sim.digitiserRegisters();
    QByteArray& tx = sim.transmitterRegisters();
    const QByteArray digBefore = dig;
    const QByteArray txBefore = tx;

    // A single-register write is header, selector, register and value, and gets no answer, hence
    // send() rather than exchange().
    send(bytes({'W', 'R', 'E', 'E', 32, 0x05, 0x77}));
    EXPECT_EQ(dig[0x05], '\x77');
    send(bytes({'W', 'R', 'E', 'E', 32, 0x00, 0x55})); // chip revision
    EXPECT_EQ(dig[0x00], digBefore[0x00]);
    send(bytes({'W', 'R', 'E', 'E', 96, 0x3A, 0x00})); // measured resolution
    EXPECT_EQ(tx[0x3A], txBefore[0x3A]);

    // A digitiser block of 23 bytes for 01H-17H; the identity request right behind it is answered.
    QByteArray block;
    for (int i = 0; i < 23; ++i)
        block += char(0x10 + i);
    // The identity request rides in the same write as the block, so it is only answered if the
    // card took exactly 23 bytes as the block. The TRVL answer therefore proves the block length.
    EXPECT_TRUE(exchange(bytes({'W', 'R', 'E', 'E', 32, 255}) + block + "5USB", 5).startsWith("TRVL"));
    for (int reg = 0x01; reg <= 0x17; ++reg) {
        SCOPED_TRACE(reg);
        EXPECT_EQ(dig[reg], reg == 0x14 ? digBefore[0x14] : char(0x10 + reg - 1)); // 14H: sync status
    }
    // 18H lies past the 23-byte block and keeps its value.
    EXPECT_EQ(dig[0x18], digBefore[0x18]);

    // A transmitter block of 11 bytes for 08h, 09h, 0Ah, 32h-39h; the status bits of 09h stay.
    tx[0x09] = '\x06'; // receiver and hot plug detected
    // Eleven zero bytes would clear 09h if its status bits were written, so 09h still reading 06h
    // shows they are kept.
    EXPECT_TRUE(
        exchange(bytes({'W', 'R', 'E', 'E', 96, 255}) + QByteArray(11, '\0') + "5USB", 5).startsWith("TRVL"));
    EXPECT_EQ(tx[0x08], '\0');
    EXPECT_EQ(tx[0x09], '\x06');
    EXPECT_EQ(tx[0x0A], '\0');
    for (int reg = 0x32; reg <= 0x39; ++reg)
        EXPECT_EQ(tx[reg], '\0') << reg;
    EXPECT_EQ(tx[0x3A], txBefore[0x3A]);
    // Registers 00h-07h are outside the block and stay as they were.
    EXPECT_EQ(tx.mid(0x00, 8), txBefore.mid(0x00, 8));
}

// Firmware majors 2 and 9 take an 8-byte laser block, and 10 and 20 take 13 bytes. The trailing
// identity request proves the length, and the 13-byte store keeps zeros past what was written.
TEST_F(CardSimTest, laserBlockLengthFollowsTheFirmware) {
    const struct { int firmwareMajor, length; } cases[] = {{2, 8}, {9, 8}, {10, 13}, {20, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmwareMajor);
        sim.config().firmwareMajor = static_cast<std::uint8_t>(c.firmwareMajor);
        // Clearing the store between cases keeps bytes from a 13-byte case out of a later 8-byte
        // check.
        sim.laserSettings().fill('\0');
        const QByteArray data(c.length, '\x5A');
        EXPECT_TRUE(exchange(bytes({'W', 'R', 'E', 'E', 64, 255}) + data + "5USB", 5).startsWith("TRVL"));
        EXPECT_EQ(sim.laserSettings(), data + QByteArray(13 - c.length, '\0'));
    }
}

// A serial write carries no length, so it ends when the line goes quiet. send() waits until the
// frame is recorded before anything else is written.
TEST_F(CardSimTest, laserSerialOfFewerCharactersEndsWithTheSilence) {
    send(bytes({'W', 'R', 'E', 'E', 88, 255}) + "AB123");
    EXPECT_EQ(readData(88, 255).left(5), "AB123");
    send(bytes({'W', 'R', 'E', 'E', 88, 255}) + "7");
    // The recorded frame is exactly the header plus "7", not merged with the read that follows.
    EXPECT_EQ(sim.frames().last().bytes, bytes({'W', 'R', 'E', 'E', 88, 255}) + "7");
    // A one-character serial reads back padded with spaces to five, and none of AB123 is left.
    EXPECT_EQ(readData(88, 255).left(5), "7    ");
}

TEST_F(CardSimTest, cardMemoryWriteEndsWithTheSilenceAndReadsBack) {
    const QByteArray stamp("UVersion 2.06 01/23/2009");
    send(bytes({'W', 'R', 'D', 'B', 166, 66, 0x18, 0xE0}) + stamp);
    // The frame holds the 8-byte header and all 24 stamp bytes; silence, not the count byte, ended
    // it.
    EXPECT_EQ(sim.frames().last().bytes.size(), 8 + 24);
    // A 32-byte read at 18E0h returns the 24 stamp bytes and the 8 zero bytes after them.
    EXPECT_EQ(exchange(bytes({'R', 'D', 'D', 'B', 166, 32, 0x18, 0xE0}), 6 + 32).mid(6),
              stamp + QByteArray(8, '\0'));

    // Addresses wrap at 64 KiB.
    const QByteArray data("0123456789ABCDEF");
    // At FFF8h the first eight bytes fill FFF8h-FFFFh and the other eight wrap to 0000h, which is
    // what cardMemory().left(8) shows.
    send(bytes({'W', 'R', 'D', 'B', 166, 66, 0xFF, 0xF8}) + data);
    EXPECT_EQ(sim.cardMemory().left(8), "89ABCDEF");
    // A 30-byte read at FFF8h wraps as well: the 16 written bytes, then 14 zeros from 0008h on.
    EXPECT_EQ(exchange(bytes({'R', 'D', 'D', 'B', 166, 30, 0xFF, 0xF8}), 6 + 30).mid(6),
              data + QByteArray(14, '\0'));
}

TEST_F(CardSimTest, cardMemoryReadsBringTheCountAskedForUpToThirtyTwoBytes) {
    for (int i = 0; i < 64; ++i)
        sim.cardMemory()[0x0500 + i] = static_cast<char>(0x40 + i);
    const struct {
        int count;
        int dataBytes;
    } cases[] = {{1, 1}, {16, 16}, {30, 30}, {32, 32}, {33, 32}, {66, 32}, {255, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // The address 0500h goes high byte first. The cases show counts above 32 capped at 32 data
        // bytes, e.g. 255 gives 32.
        const QByteArray frame = bytes({'R', 'D', 'D', 'B', 166, c.count, 0x05, 0x00});
        const QByteArray reply = exchange(frame, 6 + c.dataBytes);
        // The header is the frame's first six bytes; nothing follows the data.
        EXPECT_EQ(reply.left(6), frame.left(6));
        EXPECT_EQ(reply.mid(6), sim.cardMemory().mid(0x0500, c.dataBytes));
    }
}

TEST_F(CardSimTest, monitorDataWritesTakeTheirChunkLength) {
    // At 60h of a block the chunk has 16 bytes, at 18h 24; frames sent back to back still separate.
    const QByteArray shortChunk(16, '\x11');
    const QByteArray longChunk(24, '\x22');
    const QByteArray secondBlock(16, '\x33');
    // All three chunks and the identity request go out in a single write. The card must split them
    // by the length each offset implies, 16 at 60h and F0h and 24 at 18h, or the identity answer
    // would not come.
    EXPECT_TRUE(exchange(bytes({'W', 'R', 'M', '2', 0x60, 77}) + shortChunk +
                             bytes({'W', 'R', 'M', '2', 0x18, 77}) + longChunk +
                             bytes({'W', 'R', 'M', '2', 0xF0, 77}) + secondBlock + "5USB",
                         5)
                    .startsWith("TRVL"));
    EXPECT_EQ(sim.edid().mid(0x60, 16), shortChunk);
    EXPECT_EQ(sim.edid().mid(0x18, 24), longChunk);
    EXPECT_EQ(sim.edid().mid(0xF0, 16), secondBlock);
    // The chunk written through WRM2 also reads back through selector 128 from 18h.
    EXPECT_EQ(readData(128, 0x18).left(24), longChunk);
}

// Monitor commands are answered with a six-byte header and a two-byte OK or NO, eight bytes in
// all, depending on config().receiver.
TEST_F(CardSimTest, monitorCommandsAnswerOkOnAReceiverOnly) {
    const struct {
        bool receiver;
        const char* command;
        const char* answer;
    } cases[] = {
        {true, "CMDRRMON", "OK"},
        {true, "CMDRTMIN", "OK"},
        {false, "CMDRRMON", "NO"},
        {false, "CMDRTMIN", "NO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        sim.config().receiver = c.receiver;
        const QByteArray reply = exchange(c.command, 8);
        EXPECT_EQ(reply.size(), 8);
        EXPECT_EQ(reply.mid(6), c.answer);
    }
}

TEST_F(CardSimTest, faultsSpoilTheNextAnswersOnly) {
    const QByteArray request = bytes({'P', 'A', 'R', 'R', 0, 0});
    // This unfaulted answer is the reference each case compares against.
    const QByteArray good = exchange(request);
    ASSERT_EQ(good.size(), 32);
    const struct {
        const char* name;
        Fault fault;
        int param;
        std::function<void(const QByteArray&)> check;
    } cases[] = {
        {"silence", Fault::Silence, 0, [](const QByteArray& r) { EXPECT_TRUE(r.isEmpty()); }},
        {"short", Fault::Short, 10, [&](const QByteArray& r) { EXPECT_EQ(r, good.left(10)); }},
        {"garbage of n bytes", Fault::Garbage, 7,
         [&](const QByteArray& r) {
             EXPECT_EQ(r.size(), 7);
             EXPECT_NE(r, good.left(7));
         }},
        {"garbage of the reply's length", Fault::Garbage, 0,
         [&](const QByteArray& r) {
             // Garbage with param 0 takes the length of the reply it replaces, 32 here, and must
             // differ from it.
             EXPECT_EQ(r.size(), 32);
             EXPECT_NE(r, good);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A count of 1 spoils one answer only, so the following request is good again. A count of
        // -1 keeps the fault until clearFault().
        sim.setFault(c.fault, c.param, 1);
        // The 200 ms limit bounds the wait, since a silent or short answer never reaches 32 bytes.
        c.check(exchange(request, 32, 200));
        EXPECT_EQ(exchange(request), good);

        sim.setFault(c.fault, c.param, -1);
        c.check(exchange(request, 32, 200));
        c.check(exchange(request, 32, 200));
        sim.clearFault();
        EXPECT_EQ(exchange(request), good);
    }
}

TEST_F(CardSimTest, lateAnswerComesAfterItsDelayWithoutBlocking) {
    // The Late fault holds the answer back for 300 ms while qWait keeps the event loop running.
    // Nothing may arrive by 150 ms, and the answer must come no earlier than 280 ms.
    sim.setFault(Fault::Late, 300, 1);
    port.write("5USB");
    QElapsedTimer t;
    t.start();
    QTest::qWait(150);
    EXPECT_EQ(port.bytesAvailable(), 0);
    ASSERT_TRUE(pumpUntil([&] { return port.bytesAvailable() >= 5; }));
    EXPECT_GE(t.elapsed(), 280);
    EXPECT_TRUE(port.readAll().startsWith("TRVL"));
    // Only one answer was delayed, so the next comes within 100 ms.
    EXPECT_EQ(exchange("5USB", 5, 100).left(4), "TRVL");
}

TEST_F(CardSimTest, wrongPrefixSpoilsIdentityAnswersOnly) {
    sim.setFault(Fault::WrongPrefix, 0, 1);
    // The parameter block comes through unchanged while the WrongPrefix fault is still armed. Only
    // the identity answer after it is spoiled, and the one after that is right again.
    EXPECT_EQ(exchange(bytes({'P', 'A', 'R', 'R', 0, 0})).mid(6), sim.parameterBlock());
    const QByteArray wrong = exchange("5USB", 5);
    EXPECT_GE(wrong.size(), 5);
    EXPECT_FALSE(wrong.startsWith("TRVL"));
    EXPECT_TRUE(exchange("5USB", 5).startsWith("TRVL"));
}

TEST_F(CardSimTest, framesAreRecordedWithTimeStamps) {
    // Each frame is recorded with its arrival time in ms on the simulator's clock, and
    // frameReceived fires once per frame.
    QSignalSpy spy(&sim, &CardSimulator::frameReceived);
    exchange("5USB", 5);
    QTest::qWait(100);
    exchange(bytes({'P', 'A', 'R', 'R', 0, 0}));
    const auto frames = sim.frames();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].bytes, "5USB");
    EXPECT_EQ(frames[1].bytes, bytes({'P', 'A', 'R', 'R', 0, 0}));
    // The 100 ms wait between the two requests must show between their time stamps.
    EXPECT_GE(frames[1].atMs - frames[0].atMs, 100);
    EXPECT_LE(frames[1].atMs, sim.elapsedMs());
    EXPECT_EQ(spy.count(), 2);

    sim.clearFrames();
    EXPECT_TRUE(sim.frames().isEmpty());
}

TEST_F(CardSimTest, bytesBeforeAFrameAreDroppedAndRecorded) {
    QSignalSpy spy(&sim, &CardSimulator::frameReceived);
    // "RD" begins two commands, "RDX" none: the card drops bytes until "5USB" starts a frame.
    EXPECT_TRUE(exchange(QByteArray("\x01zRDX5USB"), 5).startsWith("TRVL"));
    QByteArray dropped;
    for (const auto& f : sim.frames())
        if (f.dropped) dropped += f.bytes;
    // Dropped bytes are recorded as frames flagged dropped but do not emit frameReceived, so the
    // spy counts only 5USB.
    EXPECT_EQ(dropped, "\x01zRDX");
    ASSERT_FALSE(sim.frames().isEmpty());
    EXPECT_EQ(sim.frames().last().bytes, "5USB");
    EXPECT_FALSE(sim.frames().last().dropped);
    EXPECT_EQ(spy.count(), 1);
}

namespace {

// Scans every errorOccurred emission so far, since the port may report several errors before the
// one sought.
bool hasError(const QSignalSpy& spy, QSerialPort::SerialPortError error) {
    for (const auto& args : spy)
        if (args.at(0).value<QSerialPort::SerialPortError>() == error) return true;
    return false;
}

} // namespace

// A vanished card looks to the tool like an unplugged one: the device hangs up and its path is gone. A read
// of the hung-up device returns end of file, which the serial port reports as ReadError or ResourceError
// (it depends on the errno value left over from before); a write fails with ResourceError; a new open
// fails with DeviceNotFoundError.
TEST(CardSimVanish, theToolSeesALostDevice) {
    QTemporaryDir dir;
    const QString link = dir.filePath("card");
    CardSimulator sim;
    ASSERT_TRUE(sim.start(link)) << sim.errorString().toStdString();
    QSerialPort port(link);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    QSignalSpy errors(&port, &QSerialPort::errorOccurred);

    // Vanish with count 1 hangs up at the next frame, records that frame, stops the simulator and
    // removes the link, while devicePath() still names it.
    sim.setFault(Fault::Vanish, 0, 1);
    port.write("5USB");
    ASSERT_TRUE(pumpUntil([&] { return !sim.isRunning(); }));
    EXPECT_EQ(sim.frames().last().bytes, "5USB");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(sim.devicePath(), link);

    EXPECT_TRUE(pumpUntil([&] {
        return hasError(errors, QSerialPort::ReadError) || hasError(errors, QSerialPort::ResourceError);
    }));
    // The read error leaves the port open, so the write below goes through the same handle.
    EXPECT_TRUE(port.isOpen());
    // Clearing the spy keeps the earlier read error from satisfying the write check.
    errors.clear();
    port.write("PARR");
    EXPECT_TRUE(pumpUntil([&] { return hasError(errors, QSerialPort::ResourceError); }));
    port.close();
    EXPECT_FALSE(port.open(QIODevice::ReadWrite));
    EXPECT_EQ(port.error(), QSerialPort::DeviceNotFoundError);

    // The card comes back at the same link.
    ASSERT_TRUE(sim.start(link)) << sim.errorString().toStdString();
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.write("5USB");
    EXPECT_TRUE(pumpUntil([&] { return port.bytesAvailable() >= 5; }));
}

TEST(CardSimLink, replacesAnOldLinkButNoOtherFileAndRemovesItsOwn) {
    QTemporaryDir dir;
    const QString link = dir.filePath("card");
    // A dangling symlink at the link path gets replaced by start().
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), link));
    {
        CardSimulator sim;
        ASSERT_TRUE(sim.start(link)) << sim.errorString().toStdString();
        EXPECT_EQ(sim.devicePath(), link);
        // The link points to a pseudo-terminal under /dev/pts/.
        EXPECT_TRUE(QFileInfo(link).symLinkTarget().startsWith("/dev/pts/"));
        // stop() removes the link, and start() can create it again on the same simulator.
        sim.stop();
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        ASSERT_TRUE(sim.start(link));
    } // destruction removes it too
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    const QString file = dir.filePath("file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    CardSimulator sim;
    // A regular file at the path makes start() fail with an error text, and the file keeps its
    // four bytes.
    EXPECT_FALSE(sim.start(file));
    EXPECT_FALSE(sim.errorString().isEmpty());
    EXPECT_FALSE(sim.isRunning());
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(QFileInfo(file).size(), 4);
}

namespace {

QString programPath() {
    // The program is expected in the test-support build directory.
    return testsupport::buildDir() + "/trivelm-cardsim";
}

} // namespace

TEST(CardSimProgram, servesThroughItsLinkLogsEachFrameAndCleansUpOnTerm) {
    QTemporaryDir dir;
    const QString link = dir.filePath("card");
    const QString logPath = dir.filePath("frames.log");
    QProcess program;
    program.start(programPath(), {"--link", link, "--log", logPath, "--receiver", "--firmware", "3.1",
                                  "--mode", "800x600x60"});
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    // The program prints its link path as its first stdout line, so the port is opened only after
    // that line is read.
    while (!program.canReadLine())
        ASSERT_TRUE(program.waitForReadyRead(5000));
    EXPECT_EQ(QString::fromLocal8Bit(program.readLine()).trimmed(), link);

    QSerialPort port(link);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.write(bytes({'P', 'A', 'R', 'R', 0, 0}));
    QByteArray reply;
    while (reply.size() < 32 && port.waitForReadyRead(2000))
        reply += port.readAll();
    port.close();
    ASSERT_EQ(reply.size(), 32);
    const QByteArray block = reply.mid(6);
    // 195312 / 60.32 Hz = 3238 (0CA6h); 2 x 628 lines = 1256 (04E8h); receiver; firmware 3.1
    EXPECT_EQ(block.mid(14, 4), bytes({0x0C, 0xA6, 0x04, 0xE8}));
    // Bytes 21-24, numbered from 1: the receiver case earlier shows byte 22 as 1, and the
    // firmware-1 case shows bytes 23 and 24 as the firmware numbers.
    EXPECT_EQ(block.mid(20, 4), bytes({0, 1, 3, 1}));

    // On Unix terminate() sends SIGTERM. The program must exit normally with code 0 and remove its
    // link.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log has one line per frame: a number, then the frame's bytes in hex separated by spaces.
    // 50 41 52 52 is PARR.
    const QStringList lines = QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d+ 50 41 52 52 00 00$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
}

TEST(CardSimProgram, helpPrintsItsUsage) {
    QProcess program;
    program.start(programPath(), {"--help"});
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    // The help text must name each option the program accepts.
    for (const char* option : {"--link", "--receiver", "--dvi", "--firmware", "--mode", "--log"})
        EXPECT_TRUE(out.contains(QLatin1String(option))) << option;
}

TEST(CardSimProgram, refusesBadArgumentsWithExitCode2) {
    const QList<QStringList> cases{
        {"--mode", "1280x1024x61"}, {"--firmware", "2"}, {"--firmware", "2.300"}, {"--bogus"}, {"extra"},
    };
    // Each case, from an unknown mode to a stray positional argument, must exit with 2, write to
    // stderr and leave stdout empty.
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess program;
        program.start(programPath(), args);
        ASSERT_TRUE(program.waitForFinished(5000));
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_FALSE(program.readAllStandardError().isEmpty());
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    }
}

// SIGUSR2 hangs the card up at the next frame, an identity request too: the port that sent it sees a
// lost device, and the card is there again at once at its link, taking and logging what comes next.
TEST(CardSimProgram, hangsUpAtTheNextFrameOnSigusr2AndIsThereAgainAtOnce) {
    QTemporaryDir dir;
    const QString link = dir.filePath("card");
    const QString logPath = dir.filePath("frames.log");
    QProcess program;
    program.start(programPath(), {"--link", link, "--log", logPath});
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    // Returns an empty string if five seconds pass without a full line, so the ASSERT_EQ fails
    // instead of hanging.
    auto nextLine = [&program] {
        while (!program.canReadLine())
            if (!program.waitForReadyRead(5000)) return QString();
        return QString::fromLocal8Bit(program.readLine()).trimmed();
    };
    ASSERT_EQ(nextLine(), link);
    QSerialPort port(link);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    QSignalSpy errors(&port, &QSerialPort::errorOccurred);

    // The program acknowledges the signal with a "hanging up" line, and the test waits for that
    // line before it sends the frame that triggers the hang-up.
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGUSR2), 0);
    ASSERT_EQ(nextLine(), "hanging up");
    port.write("5USB");
    EXPECT_TRUE(pumpUntil([&] {
        return hasError(errors, QSerialPort::ReadError) || hasError(errors, QSerialPort::ResourceError);
    }));
    EXPECT_EQ(port.bytesAvailable(), 0) << "the card answered";
    port.close();

    // Opening is retried for up to 5 s until the link leads to a working device again.
    ASSERT_TRUE(pumpUntil([&] { return port.open(QIODevice::ReadWrite); }, 5000)) << "the card did not come back";
    port.write(bytes({'P', 'A', 'R', 'R', 0, 0}));
    EXPECT_TRUE(pumpUntil([&] { return port.bytesAvailable() >= 32; }, 5000)) << "the card did not answer";
    port.close();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts);
    // Both frames are logged: 5USB before the hang-up and PARR after it.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(" 35 55 53 42")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" 50 41 52 52 00 00")) << lines[1].toStdString();
}
