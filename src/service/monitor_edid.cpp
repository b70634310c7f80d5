/*
 * Reads the card's monitor data block by block into one buffer, turns its bytes into the texts of
 * the hexadecimal table, and lays out and prints that table. ReadMonitorData drives readBlock for
 * block 0 and, when announced, block 1; edidPrintLines builds the lines that printLines paints.
 */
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

// Reads the chunks of one block (0 or 1) onto the end of *data: false when a chunk came back short.
cardlink::LinkTask<bool> readBlock(cardlink::DeviceLink& link, int block, QByteArray* data,
                                   std::function<void(const QByteArray&)> chunkRead) {
    // The plan for block + 1 blocks is taken and the chunks of earlier blocks are dropped, so
    // block 1 reads only its own chunks.
    const QList<cardlink::EdidChunk> chunks =
        cardlink::edidChunkPlan(block + 1).mid(block * static_cast<int>(cardlink::EdidChunks.size()));
    for (const cardlink::EdidChunk& chunk : chunks) {
        const std::optional<QByteArray> bytes = co_await cardlink::ReadEdidChunk(link, chunk);
        // A failed chunk returns before anything of it is appended; the bytes of earlier chunks
        // stay in *data.
        if (!bytes) co_return false;
        *data += *bytes;
        if (chunkRead) chunkRead(*data);
    }
    co_return true;
}

} // namespace

cardlink::LinkTask<MonitorDataRead> ReadMonitorData(cardlink::DeviceLink& link,
                                                    std::function<void(const QByteArray&)> chunkRead) {
    MonitorDataRead result;
    link.setIdleTicks(0);
    if (!co_await readBlock(link, 0, &result.data, chunkRead)) co_return result;
    link.setIdleTicks(0);
    // Decided from the first block as read; if the second block fails, the result keeps what was
    // read but stays incomplete.
    if (cardlink::announcesExtensionBlock(result.data)) {
        if (!co_await readBlock(link, 1, &result.data, chunkRead)) co_return result;
        link.setIdleTicks(0);
    }
    result.complete = true;
    co_return result;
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
    // Judged by the bytes held, so any data beyond one block shows two blocks' rows.
    return data.size() > cardlink::kEdidBlockSize ? 2 * cardlink::kEdidBlockSize / kBytesPerRow
                                                  : cardlink::kEdidBlockSize / kBytesPerRow;
}

int edidRowsToRead(const QByteArray& soFar) {
    // Judged by the announcement instead, so the rows to expect are known before any byte of the
    // second block arrives.
    return cardlink::announcesExtensionBlock(soFar) ? 2 * cardlink::kEdidBlockSize / kBytesPerRow
                                                    : cardlink::kEdidBlockSize / kBytesPerRow;
}

QList<PrintLine> edidPrintLines(const QByteArray& data) {
    QList<PrintLine> lines{{}, {}, {{kTitleLeft, QString::fromLatin1(kPrintTitle)}}, {}};
    for (int k = 0; k < data.size() / kBytesPerRow; ++k) {
        // The first row is written "00", where hexNoLeadingZero alone would give "0"; later rows
        // read "10", "20" and so on.
        const QString address = k == 0 ? QStringLiteral("00") : hexNoLeadingZero(k * kBytesPerRow);
        PrintLine line{{kAddressLeft, address + QStringLiteral(":   ")}};
        for (int c = 1; c <= kBytesPerRow; ++c) {
            QString cell = edidByteText(static_cast<quint8>(data.at(k * kBytesPerRow + c - 1)));
            if (c < kBytesPerRow) cell += QStringLiteral("  ");
            // Byte 1 lands at 1900 twips and byte 16 at 7900; every byte but the last gets two
            // blanks after it.
            line.append({kFirstByteLeft + kByteStep * c, cell});
        }
        lines.append(line);
    }
    return lines;
}

shell::PrintResult printLines(QPrinter& printer, const QList<PrintLine>& lines) {
    // A twip is 1/1440 inch, so at 600 dpi a left edge of 1900 twips lands at dot 792 (791.67
    // rounded).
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
