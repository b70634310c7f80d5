#pragma once

// How the cells of a table are named on the accessibility bus. A screen reader announces a cell by its
// name alone, and Qt names a cell by the text it shows, so that a cell showing "1" or "FF" tells
// nothing of where it stands, and an empty one (a cell under a control) tells nothing at all. Each
// cell is named instead by its row and its column, with the text it shows: "Chip Revision Address:
// 00", "IBOOST Value", "Temperature °C: 26". The names follow the texts as they change.

class QTableWidget;

namespace controls {

// What names a table's rows: the text of one of its columns (the register's name, the address),
// with a word before it where that text alone is a number ("Address 10"), and a name for a row whose
// column is blank.
struct RowNames {
    int column = 0;
    const char* prefix = nullptr;
    const char* blank = nullptr;
    // Cells without a text of their own (under a control) are given one to carry their name.
    bool cellsUnderControls = false;
};

// Names every cell from firstRow on (the rows above hold headers and are named by them) and keeps the
// names true as the cells' texts, the rows and the headers change. A cell of the naming column is named
// by its column and its text ("Name: Chip Revision"), any other by its row, its column (its header's
// text, none where the table has no headers) and its text where it shows one.
void keepCellsNamed(QTableWidget* table, RowNames rows, int firstRow = 0);

} // namespace controls
