#pragma once

// What every register editor's tab is made of: a grid with the columns "Address", "Name",
// "Value" and "Control", and in each Value cell a bit-field row whose bits are shown, clickable or
// marked read-only as the row's looks say.

#include <QPoint>
#include <QString>

#include <array>

class QTabWidget;
class QTableWidget;
class QWidget;
class ucBitsField;

namespace controls {

// The looks of one bit box in a looks string (bits 7 down to 0).
inline constexpr char kBitEditable = 'E'; // shown, the user may toggle it
inline constexpr char kBitFixed = 'F';    // shown, not clickable
inline constexpr char kBitReadOnly = 'R'; // shown, not clickable, marked read-only
inline constexpr char kBitHidden = 'H';   // not part of the row: gray, blank, disabled

inline constexpr std::array<const char*, 4> kGridHeaders{"Address", "Name", "Value", "Control"};

// A grid of `rows` rows (the header row included) with the column widths and row height in twips:
// no headers of its own shown, no editing, selection or focus, fixed and normal cells on the button
// face, the headers in row 0 (putHeaderRow), sized to its cells and placed at `at` (pixels) in its
// parent.
QTableWidget* makeRegisterGrid(QWidget* parent, int rows, const std::array<int, 4>& columnWidths,
                               int rowHeight, QPoint at = {});

// Puts kGridHeaders centred into row 0 of a grid whose own header is hidden, and gives the same texts
// to that hidden header: a screen reader announces a cell's column by the header's texts, which would
// otherwise be the column numbers.
void putHeaderRow(QTableWidget* grid);

// Names every cell below the header row on the accessibility bus by its row's name, its column's
// header and the text it shows ("VCO Range Address: 03", "IBOOST Value", "Unused Value" in a row that
// holds no register), and keeps the names true as the texts change (cell_names.h); a screen reader
// would otherwise announce a cell by its text alone, or with no name where it shows none.
void nameCells(QTableWidget* grid);

// Puts `text` into a cell, made where there is none.
void setCellText(QTableWidget* grid, int row, int column, const QString& text);

// Widens the columns whose texts (the headers and names) this platform's font makes wider than the
// design's widths, and the grid with them, so that no text is cut short.
void fitTextColumns(QTableWidget* grid);

// Widens the tab strip so that the widest grid of its pages fits, with `margin` pixels right of it
// besides the strip's own frame (the pages are laid out only when shown).
void fitTabsToGrids(QTabWidget* tabs, int margin);

// Gives the bits of a row their looks (8 characters, bit 7 first) and shows or hides the read-outs.
void applyBitLooks(ucBitsField* row, const char* looks, bool readouts);

// A Value cell holding the row 50 twips in from the cell's left edge.
QWidget* valueCellOf(ucBitsField* row);

} // namespace controls
