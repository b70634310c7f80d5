#pragma once

// How a table shows on the accessibility bus. Qt's own answer for a table lists its cells but not the
// controls placed in them (QTableWidget::setCellWidget): a screen reader found none of a register
// grid's bit boxes, value boxes, bars or combo boxes. Here a table lists its column headers and its
// cells, row by row; a cell holding a widget is that widget (a bare container) on the bus, so the
// controls inside are the cell's children and name the cell as their parent. A cell is named as its
// table's namer says (cell_names.h), and where it shows no text of its own, by what its controls show
// ("Chip Revision Value: 32, 20h", "VCO Range Control: 2").

class QAccessibleInterface;
class QObject;
class QString;

namespace controls {

// The interface of a table, or of a bare widget (one that may be placed in a cell); none for anything
// else. Part of the controls' accessibility factory (accessible_controls.h).
QAccessibleInterface* accessibleTablePart(const QString& className, QObject* object);

// What an object shows, as a screen reader reads it: a box's or combo box's text, a bar's value, a
// caption's text, a bit field's value; for a container, what the objects inside show, in order.
QString shownBy(QAccessibleInterface* object);

} // namespace controls
