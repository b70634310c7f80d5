#include "monitor_edid.h"

#include "device_link.h"
#include "module_state.h"
#include "monitor_data.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace service {

namespace {

constexpr int kBytesPerRow = 16;
constexpr int kTitleLeft = 1000;
constexpr int kAddressLeft = 1300;
constexpr int kFirstByteLeft = 1500; // byte c (from 1) of a line lies at this + 400 x c
constexpr int kByteStep = 400;
constexpr char kPrintTitle[] = "    Raw EDID   ";
constexpr int kPrintPointSize = 10;

QString hexNoLeadingZero(int value) {
    return QString::number(value, 16).toUpper();
}

// Reads the chunks of one block (0 or 1) onto the end of data: the last read's answer, false when a
// chunk came back short.
cardlink::Waited<bool> readBlock(cardlink::DeviceLink& link, int block, QByteArray& data,
                                 const std::function<void(const QByteArray&)>& chunkRead) {
    const QList<cardlink::EdidChunk> chunks =
        cardlink::edidChunkPlan(block + 1).mid(block * static_cast<int>(cardlink::EdidChunks.size()));
    for (qsizetype k = 0; k < chunks.size(); ++k) {
        cardlink::Waited<std::optional<QByteArray>> bytes = cardlink::ReadEdidChunk(link, chunks.at(k));
        const bool whole = bytes.windowOpen() && *bytes;
        if (whole) {
            data += **bytes;
            if (chunkRead) chunkRead(data);
        }
        if (!whole || k + 1 == chunks.size())
            return std::move(bytes).map([whole](const std::optional<QByteArray>&) { return whole; });
    }
    return cardlink::Waited<bool>("no chunk to read", true);
}

} // namespace

cardlink::Waited<MonitorDataRead> ReadMonitorData(cardlink::DeviceLink& link,
                                                  const std::function<void(const QByteArray&)>& chunkRead) {
    MonitorDataRead result;
    const auto read = [&result](bool) { return result; };
    link.setIdleTicks(0);
    cardlink::Waited<bool> first = readBlock(link, 0, result.data, chunkRead);
    if (!first.windowOpen() || !*first) return std::move(first).map(read);
    link.setIdleTicks(0);
    if (!cardlink::announcesExtensionBlock(result.data)) {
        result.complete = true;
        return std::move(first).map(read);
    }
    cardlink::Waited<bool> second = readBlock(link, 1, result.data, chunkRead);
    if (!second.windowOpen() || !*second) return std::move(second).map(read);
    link.setIdleTicks(0);
    result.complete = true;
    return std::move(second).map(read);
}

QString edidByteText(quint8 value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString edidRowAddressText(int row) {
    return hexNoLeadingZero((row - 1) * kBytesPerRow);
}

QString edidControlSumText(const QByteArray& data) {
    if (data.isEmpty()) return QStringLiteral("XX");
    return hexNoLeadingZero(static_cast<quint8>(data.back()));
}

int edidDataRows(const QByteArray& data) {
    return data.size() > cardlink::kEdidBlockSize ? 2 * cardlink::kEdidBlockSize / kBytesPerRow
                                                  : cardlink::kEdidBlockSize / kBytesPerRow;
}

int edidRowsToRead(const QByteArray& soFar) {
    return cardlink::announcesExtensionBlock(soFar) ? 2 * cardlink::kEdidBlockSize / kBytesPerRow
                                                    : cardlink::kEdidBlockSize / kBytesPerRow;
}

QList<PrintLine> edidPrintLines(const QByteArray& data) {
    QList<PrintLine> lines{{}, {}, {{kTitleLeft, QString::fromLatin1(kPrintTitle)}}, {}};
    for (int k = 0; k < data.size() / kBytesPerRow; ++k) {
        const QString address = k == 0 ? QStringLiteral("00") : hexNoLeadingZero(k * kBytesPerRow);
        PrintLine line{{kAddressLeft, address + QStringLiteral(":   ")}};
        for (int c = 1; c <= kBytesPerRow; ++c) {
            QString cell = edidByteText(static_cast<quint8>(data.at(k * kBytesPerRow + c - 1)));
            if (c < kBytesPerRow) cell += QStringLiteral("  ");
            line.append({kFirstByteLeft + kByteStep * c, cell});
        }
        lines.append(line);
    }
    return lines;
}

shell::PrintResult printLines(QPrinter& printer, const QList<PrintLine>& lines) {
    const double dotsPerTwip = printer.resolution() / 1440.0;
    return shell::printNow(printer, [&](QPainter& painter, QPagedPaintDevice& device) {
        QFont font = painter.font();
        font.setPointSize(kPrintPointSize);
        painter.setFont(font);
        const QFontMetrics metrics(font, &device);
        int top = 0;
        for (const PrintLine& line : lines) {
            for (const PrintItem& item : line)
                painter.drawText(qRound(item.leftTwips * dotsPerTwip), top + metrics.ascent(), item.text);
            top += metrics.lineSpacing();
        }
        return true;
    });
}

} // namespace service
