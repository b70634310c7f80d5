#pragma once

// The monitor data as the monitor window reads, shows and prints it: reading one or two blocks
// from the card in whole chunks, the texts of the hexadecimal table, and the printed table.

#include "link_task.h"
#include "print_job.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QPrinter;

namespace cardlink {
class DeviceLink;
}

namespace service {

// What a reading of the card's monitor data brought.
struct MonitorDataRead {
    QByteArray data;       // the bytes of one or two whole blocks when complete
    bool complete = false; // every chunk came back whole
};

// Reads the first block chunk by chunk and, when it announces an extension, the second block. A
// chunk that comes back short or not at all ends the reading at once: nothing more is asked and
// the result is incomplete. The main loop's idle count starts again before, between and after the
// blocks. chunkRead is told the bytes read so far after every whole chunk. Awaited by an operation.
cardlink::LinkTask<MonitorDataRead> ReadMonitorData(cardlink::DeviceLink& link,
                                                    std::function<void(const QByteArray&)> chunkRead = {});

// The table's texts.
QString edidByteText(quint8 value);                 // two upper-case digits: "05", "C3"
QString edidRowAddressText(int row);                // data row from 1, no leading zero: "0", "10" ... "F0"
QString edidControlSumText(const QByteArray& data); // the last byte without leading zero; "XX" for none
// Data rows of the table: 16 for two blocks, else 8.
int edidDataRows(const QByteArray& data);
// Data rows of the blocks a reading that has brought these bytes reads: 16 once the first block
// announces a second, else 8.
int edidRowsToRead(const QByteArray& soFar);

// The printed table: lines of texts at horizontal positions in twips; an empty line has no items.
struct PrintItem {
    int leftTwips;
    QString text;
    bool operator==(const PrintItem&) const = default;
};
using PrintLine = QList<PrintItem>;
// Two empty lines, the title, an empty line, then one line per whole 16 bytes of data.
QList<PrintLine> edidPrintLines(const QByteArray& data);
// Prints the lines on one page, top-down from the printable area's top, for an operation's code (see
// shell::printNow).
shell::PrintResult printLines(QPrinter& printer, const QList<PrintLine>& lines);

} // namespace service
