// A monitor data file as File Import reads it and writes it into the card, and as the monitor window
// shows and prints monitor data: a file is taken exactly when it holds one or two whole blocks, its
// bytes go to the card once each, in whole chunks, and the table and printed lines show every byte.

#include "device_link.h"
#include "fuzz_support.h"
#include "link_clock.h"
#include "module_state.h"
#include "monitor_data.h"
#include "monitor_edid.h"
#include "operation.h"
#include "shell_state.h"
#include "window_hold.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace {

QByteArray block(int seed, int extensions) {
    QByteArray b(cardlink::kEdidBlockSize, '\0');
    const char header[] = {0, '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', 0};
    b.replace(0, 8, QByteArray(header, 8));
    for (int i = 8; i < cardlink::kEdidBlockSize - 2; ++i)
        b[i] = static_cast<char>(seed + i * 13);
    b[cardlink::kEdidExtensionCountIndex] = static_cast<char>(extensions);
    return b;
}

QList<QByteArray> seeds() {
    return {block(1, 0),           block(2, 1) + block(3, 0), block(4, 1),
            block(5, 0).left(127), block(6, 0) + "x",         QByteArray()};
}

const QString& filePath() {
    static QTemporaryDir dir;
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("Monitor.bin"));
    return path;
}

// The writing as the import's operation awaits it.
shell::Op writeInto(cardlink::DeviceLink* link, QByteArray bytes, cardlink::MonitorWriteSteps steps,
                    cardlink::MonitorWriteEnding* ending) {
    *ending = co_await cardlink::WriteMonitorData(*link, bytes, steps);
}

} // namespace

// Widgets: the writing runs as an operation of a window's.
FUZZ_INITIALISE(Widgets, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(filePath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const cardlink::MonitorFile read = cardlink::ReadMonitorFile(filePath());
    const bool whole = bytes.size() == 128 || bytes.size() == 256;
    FUZZ_CHECK(read.status ==
               (whole ? cardlink::MonitorFile::Status::Read : cardlink::MonitorFile::Status::NotValid));
    FUZZ_CHECK(cardlink::isMonitorFileSize(bytes.size()) == whole);

    // The monitor window's table and printed lines, for whatever data it holds.
    const int rows = service::edidDataRows(bytes);
    FUZZ_CHECK(rows == (bytes.size() > 128 ? 16 : 8));
    const QString sum = service::edidControlSumText(bytes);
    FUZZ_CHECK(!sum.isEmpty() && sum.size() <= 2);
    const QList<service::PrintLine> lines = service::edidPrintLines(bytes);
    FUZZ_CHECK(lines.size() == 4 + bytes.size() / 16);
    for (int k = 4; k < lines.size(); ++k) {
        FUZZ_CHECK(lines[k].size() == 17);
        for (int c = 1; c <= 16; ++c)
            FUZZ_CHECK(lines[k][c].text.trimmed() ==
                       service::edidByteText(static_cast<quint8>(bytes.at((k - 4) * 16 + c - 1))));
    }
    if (!whole) return 0;
    FUZZ_CHECK(read.bytes == bytes);

    // Import: the file's bytes go to the card chunk by chunk, each byte once.
    shell::resetState();
    fuzz::ScriptedTransport transport({});
    cardlink::RecordingClock clock;
    clock.timerScale = 0;
    cardlink::DeviceLink link(transport, clock);
    int chunks = 0;
    cardlink::MonitorWriteSteps steps;
    steps.beforeChunk = [&](int k) {
        FUZZ_CHECK(k == ++chunks);
        return true;
    };
    steps.writeFailed = [] { return false; };
    cardlink::MonitorWriteEnding ending = cardlink::MonitorWriteEnding::Stopped;
    {
        QWidget importer;
        fuzz::runOperation(&importer, [&] { return writeInto(&link, read.bytes, steps, &ending); });
    }
    FUZZ_CHECK(ending == cardlink::MonitorWriteEnding::Written);
    QByteArray sent;
    for (const QByteArray& frame : transport.frames()) {
        FUZZ_CHECK(frame.startsWith("WRM2") && frame.size() > 6);
        FUZZ_CHECK(static_cast<quint8>(frame[4]) == sent.size());
        sent += frame.mid(6);
    }
    FUZZ_CHECK(sent == bytes);
    FUZZ_CHECK(chunks == transport.frames().size());
    return 0;
}
