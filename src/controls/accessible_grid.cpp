/*
 * Gives a QTableWidget its own accessibility tree. accessibleTablePart makes an AccessibleTable
 * for a table, and an AccessibleBareWidget for a plain QWidget sitting in a table's viewport. The
 * table lists its children flat: one header per column, then for each row its header followed by
 * its cells, and it works out row and column back from a child index. A cell holding a bare
 * container is that container's own interface; other cells and all headers are made, registered
 * and cached in m_made. Everything recomputes state, rect and name from the table on each call.
 */
#include "accessible_grid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace controls {

namespace {

// The table whose viewport holds w, or none.
QTableWidget* tableAround(const QWidget* w) {
    // A cell widget's parent is the table's viewport, whose parent is the table; a window has no
    // such parent, so it stops here. The final check rejects a widget two levels below a table but
    // not in its viewport, such as a child of one of its header views.
    if (w == nullptr || w->isWindow()) return nullptr;
    QWidget* viewport = w->parentWidget();
    if (viewport == nullptr) return nullptr;
    auto* table = qobject_cast<QTableWidget*>(viewport->parentWidget());
    return table != nullptr && table->viewport() == viewport ? table : nullptr;
}

// A cell's table, row and column; a default one, with no table, means the widget stands in no
// cell.
struct CellPlace {
    QTableWidget* table = nullptr;
    int row = -1;
    int column = -1;
    bool valid() const { return table != nullptr; }
};

// Where a widget stands as a cell's widget, or nowhere.
CellPlace placeOf(QWidget* w) {
    QTableWidget* table = tableAround(w);
    if (table == nullptr) return {};
    // geometry() is in viewport coordinates, the same indexAt expects, so the cell under the
    // widget's centre is tried first; a widget whose centre lies in another cell falls to the full
    // scan below, which costs rows × columns lookups.
    const QModelIndex at = table->indexAt(w->geometry().center());
    if (at.isValid() && table->cellWidget(at.row(), at.column()) == w) return {table, at.row(), at.column()};
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->cellWidget(r, c) == w) return {table, r, c};
    // A widget in the viewport that no cell holds, such as one a window placed there itself,
    // stands nowhere.
    return {};
}

// Whether an object takes part in what its cell shows: one hidden on its own (a row's read-outs) does
// not, one on a tab not shown yet does.
bool shows(QAccessibleInterface* object) {
    // isHidden is true only for a widget hidden itself, not for one whose ancestor is hidden,
    // which keeps controls on an unshown tab counted; objects with no widget fall back to their
    // invisible state.
    if (object->object() != nullptr && object->object()->isWidgetType())
        return !static_cast<const QWidget*>(object->object())->isHidden();
    return !object->state().invisible;
}

// The name is the item's AccessibleTextRole, else its simplified text, then what the cell widget
// shows is added. With no item text they are joined by ": ", otherwise by ", ". Role "Chip
// Revision Value", no text and a widget showing "32, 20h" give "Chip Revision Value: 32, 20h";
// text "VCO" and a widget showing "2" give "VCO, 2". With no widget or nothing shown, the name
// alone is returned.
QString nameOfCell(QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    const QString text = item == nullptr ? QString() : item->text().simplified();
    QString name = item == nullptr ? QString() : item->data(Qt::AccessibleTextRole).toString();
    if (name.isEmpty()) name = text;
    QWidget* w = table->cellWidget(row, column);
    const QString shown = w == nullptr ? QString() : shownBy(QAccessible::queryAccessibleInterface(w));
    if (shown.isEmpty()) return name;
    if (name.isEmpty()) return shown;
    return name + (text.isEmpty() ? QStringLiteral(": ") : QStringLiteral(", ")) + shown;
}

// visualRect is in viewport coordinates, while the bus wants screen coordinates, so its corner is
// mapped through the viewport.
QRect cellRect(const QTableWidget* table, int row, int column) {
    const QRect r = table->visualRect(table->model()->index(row, column));
    return QRect(table->viewport()->mapToGlobal(r.topLeft()), r.size());
}

// What a cell adds to its widget's or its table's state.
void addCellState(QAccessible::State& s, const QTableWidget* table, int row, int column) {
    // Invisible when the table is not visible or the row or column is hidden; offscreen when the
    // cell lies wholly outside the viewport, as when scrolled away, though it may still count as
    // visible.
    if (!table->isVisible() || table->isRowHidden(row) || table->isColumnHidden(column)) s.invisible = true;
    if (!table->viewport()->rect().intersects(table->visualRect(table->model()->index(row, column))))
        s.offscreen = true;
    if (!table->isEnabled()) s.disabled = true;
    // Selection state is reported only when the table allows selection at all.
    if (table->selectionMode() != QAbstractItemView::NoSelection) {
        s.selectable = true;
        s.selected = table->selectionModel()->isSelected(table->model()->index(row, column));
    }
    if (const QTableWidgetItem* item = table->item(row, column); item != nullptr) {
        if (item->flags() & Qt::ItemIsUserCheckable) {
            s.checkable = true;
            s.checked = item->checkState() == Qt::Checked;
        }
        // The editable flag alone is not enough: with NoEditTriggers no editor can be opened, so
        // the cell is not reported editable.
        if ((item->flags() & Qt::ItemIsEditable) &&
            table->editTriggers() != QAbstractItemView::NoEditTriggers)
            s.editable = true;
    }
}

// A column's or a row's header of a table, from its header's text (shown or not: a register grid's
// headers stand in its first row, and its hidden header carries the same texts for the bus).
class AccessibleHeaderCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    AccessibleHeaderCell(QTableWidget* table, Qt::Orientation orientation, int section)
        : m_table(table), m_orientation(orientation), m_section(section) {}

    // Holds no QObject, so it judges its own validity: the table must still exist (the QPointer
    // clears when it is deleted) and the section must be within the current column or row count;
    // the table remakes the header once this turns false.
    bool isValid() const override {
        if (m_table == nullptr) return false;
        return m_section < (m_orientation == Qt::Horizontal ? m_table->columnCount() : m_table->rowCount());
    }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_table); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        // Taken from the model's header data, so the text is the same whether the header view is
        // shown or hidden.
        return m_table->model()->headerData(m_section, m_orientation).toString().simplified();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Placed by the header view's section position and size, mapped from the header's viewport to
    // the screen.
    QRect rect() const override {
        const QHeaderView* h = header();
        const int at = h->sectionViewportPosition(m_section), size = h->sectionSize(m_section);
        const QRect r = m_orientation == Qt::Horizontal ? QRect(at, 0, size, h->height())
                                                        : QRect(0, at, h->width(), size);
        return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return m_orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        // Only the header view's and the table's visibility count; a section scrolled out of view
        // is not marked offscreen.
        if (header()->isHidden() || !m_table->isVisible()) s.invisible = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                    : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_orientation == Qt::Horizontal ? m_section : -1; }
    int rowIndex() const override { return m_orientation == Qt::Vertical ? m_section : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QHeaderView* header() const {
        return m_orientation == Qt::Horizontal ? m_table->horizontalHeader() : m_table->verticalHeader();
    }

    QPointer<QTableWidget> m_table;
    Qt::Orientation m_orientation;
    int m_section;
};

// What a cell answers as a cell, wherever it stands: its place and its header.
class CellAnswers : public QAccessibleTableCellInterface {
public:
    bool isSelected() const override {
        const CellPlace p = place();
        return p.valid() && p.table->selectionModel()->isSelected(p.table->model()->index(p.row, p.column));
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        const CellPlace p = place();
        return p.valid() ? header(p.table, p.column) : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        const CellPlace p = place();
        // The row's header is the table's child at columns + row × (columns + 1): with 3 columns,
        // row 2's header is child 3 + 2 × 4 = 11.
        return p.valid() ? header(p.table, p.table->columnCount() + p.row * (p.table->columnCount() + 1))
                         : QList<QAccessibleInterface*>{};
    }
    int columnIndex() const override { return place().column; }
    int rowIndex() const override { return place().row; }
    int columnExtent() const override {
        const CellPlace p = place();
        return p.valid() ? p.table->columnSpan(p.row, p.column) : 1;
    }
    int rowExtent() const override {
        const CellPlace p = place();
        return p.valid() ? p.table->rowSpan(p.row, p.column) : 1;
    }
    QAccessibleInterface* table() const override {
        const CellPlace p = place();
        return p.valid() ? QAccessible::queryAccessibleInterface(p.table) : nullptr;
    }

protected:
    // Each answer asks place() afresh, so it follows the cell wherever it now stands; with no
    // place the answers are no headers, index -1, extent 1 and no table.
    virtual CellPlace place() const = 0;

private:
    // The table's child at index: a header (see AccessibleTable).
    static QList<QAccessibleInterface*> header(QTableWidget* table, int index) {
        // Headers are asked of the table's interface by child index, so they are the very objects
        // the table caches and hands out as its children.
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(table);
        QAccessibleInterface* cell = grid == nullptr ? nullptr : grid->child(index);
        return cell == nullptr ? QList<QAccessibleInterface*>{} : QList<QAccessibleInterface*>{cell};
    }
};

// A cell without a widget of its own (or with one that is not a bare container, shown as its one
// child).
class AccessibleCell : public QAccessibleInterface, public CellAnswers {
public:
    AccessibleCell(QTableWidget* table, int row, int column) : m_table(table), m_row(row), m_column(column) {}

    // Rows and columns can be removed under it; once the table is gone or its row or column is
    // past the count, it is invalid and every answer below is empty.
    bool isValid() const override {
        return m_table != nullptr && m_row < m_table->rowCount() && m_column < m_table->columnCount();
    }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_table); }
    QAccessibleInterface* child(int index) const override {
        // The cell's only possible child is its cell widget, at index 0; a widget reaches here
        // when the table did not answer it as the cell itself (see AccessibleTable::child).
        QWidget* w = index == 0 && isValid() ? m_table->cellWidget(m_row, m_column) : nullptr;
        return w == nullptr ? nullptr : QAccessible::queryAccessibleInterface(w);
    }
    // The bool converts to 0 or 1.
    int childCount() const override { return isValid() && m_table->cellWidget(m_row, m_column) != nullptr; }
    int indexOfChild(const QAccessibleInterface* c) const override {
        return c != nullptr && childCount() == 1 && c->object() == m_table->cellWidget(m_row, m_column) ? 0
                                                                                                        : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* c = child(0);
        return c != nullptr && c->rect().contains(x, y) ? c : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return nameOfCell(m_table, m_row, m_column);
        if (t == QAccessible::Description) {
            const QTableWidgetItem* item = m_table->item(m_row, m_column);
            return item == nullptr ? QString() : item->data(Qt::AccessibleDescriptionRole).toString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? cellRect(m_table, m_row, m_column) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (isValid()) addCellState(s, m_table, m_row, m_column);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                    : nullptr;
    }

protected:
    // An invalid cell reports no place, so the CellAnswers give their empty answers.
    CellPlace place() const override { return isValid() ? CellPlace{m_table, m_row, m_column} : CellPlace{}; }

private:
    QPointer<QTableWidget> m_table;
    int m_row;
    int m_column;
};

// A bare widget. Placed in a table's cell (the container a window puts the cell's controls in), it is
// that cell: its controls are the cell's children and name it as their parent. Anywhere else it
// answers as Qt does for a bare widget.
class AccessibleBareWidget : public QAccessibleWidget, public CellAnswers {
public:
    explicit AccessibleBareWidget(QWidget* w) : QAccessibleWidget(w) {}

    // In a cell the container gives the table as its parent, matching the table listing it as a
    // child, so walking up from a control goes control, cell, table.
    QAccessibleInterface* parent() const override {
        const CellPlace p = place();
        return p.valid() ? QAccessible::queryAccessibleInterface(p.table) : QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override {
        const CellPlace p = place();
        // A name set on the widget wins, else the cell's name. nameOfCell reads this same widget
        // through shownBy, which asks it for its Value text and children but never its Name (its
        // role is Cell, not StaticText), so this does not recurse.
        if (p.valid() && t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return nameOfCell(p.table, p.row, p.column);
        return QAccessibleWidget::text(t);
    }
    QAccessible::Role role() const override {
        return place().valid() ? QAccessible::Cell : QAccessibleWidget::role();
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const CellPlace p = place(); p.valid()) addCellState(s, p.table, p.row, p.column);
        return s;
    }
    // Outside a cell it does not claim the table cell interface, so it answers as a plain widget.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return place().valid() ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
        return QAccessibleWidget::interface_cast(t);
    }

protected:
    // Worked out from the widget on each call, so moving the container to another cell or out of
    // the table changes every answer at once.
    CellPlace place() const override { return placeOf(widget()); }
};

// A table: its column headers, then each row: its header, then its cells.
class AccessibleTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit AccessibleTable(QTableWidget* table) : QAccessibleWidget(table, QAccessible::Table) {}
    // Cells and headers made here were registered with QAccessible; deleting their ids when the
    // table's interface goes removes them as well.
    ~AccessibleTable() override {
        for (QAccessible::Id id : std::as_const(m_made))
            QAccessible::deleteAccessibleInterface(id);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // With 3 columns and 2 rows: 3 + 2 × 4 = 11 children.
    int childCount() const override { return columns() + rows() * (columns() + 1); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // With 3 columns, index 9 gives row (9 − 3) / 4 = 1 and column (9 − 3) % 4 − 1 = 1; index
        // 7 gives column −1, row 1's header; an index below 3 is a column header with row −1.
        const int row = index < columns() ? -1 : (index - columns()) / (columns() + 1);
        const int column = index < columns() ? index : (index - columns()) % (columns() + 1) - 1;
        if (row >= 0 && column >= 0) {
            QWidget* w = grid()->cellWidget(row, column);
            // A cell holding a bare container is answered by that container's own interface,
            // provided it reports this same place; otherwise a cell is made here, holding the
            // widget as its child.
            if (auto* bare = w == nullptr ? nullptr
                                          : dynamic_cast<AccessibleBareWidget*>(
                                                QAccessible::queryAccessibleInterface(w));
                bare != nullptr && bare->rowIndex() == row && bare->columnIndex() == column)
                return bare;
        }
        // A cached cell is reused while valid; a stale one is deleted and a new one made for the
        // same index.
        if (const auto made = m_made.constFind(index); made != m_made.constEnd()) {
            if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*made);
                cell != nullptr && cell->isValid())
                return cell;
            QAccessible::deleteAccessibleInterface(*made);
            m_made.remove(index);
        }
        QAccessibleInterface* cell = nullptr;
        if (row < 0)
            cell = new AccessibleHeaderCell(grid(), Qt::Horizontal, column);
        else if (column < 0)
            cell = new AccessibleHeaderCell(grid(), Qt::Vertical, row);
        else
            cell = new AccessibleCell(grid(), row, column);
        // Registering hands the interface to QAccessible and returns its id, which is kept so the
        // same index returns the same object and is deleted later.
        m_made.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        if (c == nullptr) return -1;
        // Children are matched by their table cell answers, not by pointer, so both a bare
        // container and a made cell are found; anything belonging to another table gives -1.
        QAccessibleTableCellInterface* cell = const_cast<QAccessibleInterface*>(c)->tableCellInterface();
        if (cell == nullptr || cell->table() == nullptr || cell->table()->object() != grid()) return -1;
        // A column header has row -1 and stands at its column's index; a row header has column -1,
        // which indexOf turns into its row's header slot.
        if (cell->rowIndex() < 0) return cell->columnIndex();
        return indexOf(cell->rowIndex(), cell->columnIndex());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Only the cell area is hit-tested: a point on a header or outside the viewport gives no
        // child.
        const QPoint at = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = grid()->indexAt(at);
        if (!grid()->viewport()->rect().contains(at) || !index.isValid()) return nullptr;
        return cellAt(index.row(), index.column());
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= rows() || column < 0 || column >= columns()) return nullptr;
        return child(indexOf(row, column));
    }
    int selectedCellCount() const override { return int(selection()->selectedIndexes().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : selection()->selectedIndexes())
            cells << cellAt(index.row(), index.column());
        return cells;
    }
    QString columnDescription(int column) const override {
        return grid()->model()->headerData(column, Qt::Horizontal).toString();
    }
    QString rowDescription(int row) const override {
        return grid()->model()->headerData(row, Qt::Vertical).toString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return columns(); }
    int rowCount() const override { return rows(); }
    QList<int> selectedColumns() const override {
        QList<int> columns;
        for (const QModelIndex& index : selection()->selectedColumns())
            columns << index.column();
        return columns;
    }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex& index : selection()->selectedRows())
            rows << index.row();
        return rows;
    }
    // The empty parent index asks about the table's top-level items.
    bool isColumnSelected(int column) const override { return selection()->isColumnSelected(column, {}); }
    bool isRowSelected(int row) const override { return selection()->isRowSelected(row, {}); }
    bool selectRow(int row) override { return select(row, -1, QItemSelectionModel::Select); }
    bool selectColumn(int column) override { return select(-1, column, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return select(row, -1, QItemSelectionModel::Deselect); }
    bool unselectColumn(int column) override { return select(-1, column, QItemSelectionModel::Deselect); }

    // The cells are asked of the table each time; those made here go when their place has gone.
    void modelChange(QAccessibleTableModelChangeEvent*) override {
        for (auto it = m_made.begin(); it != m_made.end();) {
            // Only invalid entries go; a cell whose row and column still exist stays cached under
            // its index.
            QAccessibleInterface* cell = QAccessible::accessibleInterface(*it);
            if (cell != nullptr && cell->isValid()) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(*it);
            it = m_made.erase(it);
        }
    }

private:
    QTableWidget* grid() const { return static_cast<QTableWidget*>(widget()); }
    int rows() const { return grid()->rowCount(); }
    int columns() const { return grid()->columnCount(); }
    // A cell's index among the children (column -1: the row's header).
    int indexOf(int row, int column) const { return columns() + row * (columns() + 1) + 1 + column; }
    QItemSelectionModel* selection() const { return grid()->selectionModel(); }

    // A row is selected through its column-0 index with the Rows flag, a column through its row-0
    // index with Columns; std::max raises the -1 passed for the other coordinate to 0. Gives false
    // when the table allows no selection or the row or column is past the end.
    bool select(int row, int column, QItemSelectionModel::SelectionFlag how) {
        if (grid()->selectionMode() == QAbstractItemView::NoSelection) return false;
        if (row >= rows() || column >= columns()) return false;
        const QModelIndex index = grid()->model()->index(std::max(row, 0), std::max(column, 0));
        selection()->select(index,
                            how | (row >= 0 ? QItemSelectionModel::Rows : QItemSelectionModel::Columns));
        return true;
    }

    // Child index of a made cell or header to its QAccessible id; mutable because the const
    // child() fills it.
    mutable QHash<int, QAccessible::Id> m_made;
};

} // namespace

// Tried in order: a non-empty Value text, the value interface's current value, a static text's
// name, else what the children show. Empty readings are dropped and a reading equal to the one
// just before is kept once, joined by ", ": children reading "32", "32", "20h" give "32, 20h". A
// hidden object, and so all below it, shows nothing.
QString shownBy(QAccessibleInterface* object) {
    if (object == nullptr || !shows(object)) return {};
    if (const QString value = object->text(QAccessible::Value); !value.isEmpty()) return value.simplified();
    if (QAccessibleValueInterface* value = object->valueInterface()) return value->currentValue().toString();
    if (object->role() == QAccessible::StaticText) return object->text(QAccessible::Name).simplified();
    QStringList parts;
    for (int i = 0; i < object->childCount(); ++i) {
        const QString part = shownBy(object->child(i));
        if (!part.isEmpty() && (parts.isEmpty() || parts.last() != part)) parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

QAccessibleInterface* accessibleTablePart(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("QTableWidget"))
        return new AccessibleTable(static_cast<QTableWidget*>(object));
    // Only a container in a table's viewport: any other bare widget keeps Qt's answer.
    if (className == QLatin1String("QWidget") && object->metaObject() == &QWidget::staticMetaObject &&
        tableAround(static_cast<QWidget*>(object)) != nullptr)
        return new AccessibleBareWidget(static_cast<QWidget*>(object));
    // A null answer leaves the object to Qt's other factories and its own answer.
    return nullptr;
}

} // namespace controls
