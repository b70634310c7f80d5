#pragma once

// The printed tables of presets as text laid out on pages, and the printer they go to.
//
// A page is a list of lines; a line is a list of items, each printed at its own horizontal position
// in twips from the left edge of the printable area, or right after the item before it. Pages are
// landscape and hold up to 40 presets.

#include "link_task.h"
#include "preset_row.h"
#include "print_job.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QPrinter;
class QWidget;

namespace presets {

inline constexpr int kRowsPerPage = 40;
// The print position that means "right after the item before".
inline constexpr int kAfterPrevious = -1;

struct PrintItem {
    int x = kAfterPrevious; // twips
    QString text;
};
using PrintLine = QList<PrintItem>;
using PrintPage = QList<PrintLine>;

// The pages of one table: per page an empty line, the title with the page number, an empty line,
// the headings, an empty line and up to 40 preset lines. A row whose Mark is neither Null nor empty
// shows its digitiser values and " Marked as Deleted" in place of its transmitter values. A register
// column without a value prints as "-". No rows, no pages.
QList<PrintPage> presetTablePages(const QString& title, const QList<presetsdb::PresetRow>& rows);

// Whether the system has a printer at all.
bool printerInstalled();

// A landscape printer chosen in the printer dialog; nothing when the user cancels it. Awaited by an
// operation of parent's.
cardlink::LinkTask<std::unique_ptr<QPrinter>> choosePrinter(QWidget* parent);

// Prints the pages as one job, one sheet per page (see shell::printNow). A printer that fails ends the
// job (nothing more is sent).
shell::PrintResult printPages(QPrinter& printer, const QList<PrintPage>& pages);

} // namespace presets
