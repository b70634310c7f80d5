#include "cell_names.h"

#include "accessible_controls.h"
#include "text_combo_box.h"
#include "ucScrollChange.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>

namespace controls {

namespace {

// Marks a name this namer gave a control, which it may give again as the row's name changes; a name the
// window gave stays.
constexpr char kNamedAsCell[] = "trivelmNamedAsCell";

QString textOf(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* cell = table->item(row, column);
    return cell == nullptr ? QString() : cell->text().simplified();
}

// Names the cells of one table and keeps their names true; it lives as long as its table.
class CellNamer : public QObject {
public:
    CellNamer(QTableWidget* table, RowNames rows, int firstRow)
        : QObject(table), m_table(table), m_rows(rows), m_firstRow(firstRow) {
        QAbstractItemModel* model = table->model();
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    if (roles.size() == 1 && roles.front() == Qt::AccessibleTextRole) return;
                    changed(topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column());
                });
        connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { nameAll(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { nameAll(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { nameAll(); });
        connect(model, &QAbstractItemModel::columnsInserted, this, [this] { nameAll(); });
        // A control placed in a cell later is named once it stands there.
        table->viewport()->installEventFilter(this);
        nameAll();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && !m_controlsDue) {
            m_controlsDue = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_controlsDue = false;
                    if (liveTable() != nullptr) nameControls(m_firstRow, m_table->rowCount() - 1);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void nameAll() {
        if (liveTable() != nullptr) changed(0, m_table->rowCount() - 1, 0, m_table->columnCount() - 1);
    }

    // The table, or none once it is being destroyed: its model's last signals come then.
    QTableWidget* liveTable() const { return qobject_cast<QTableWidget*>(parent()); }

    // A change of a row's name renames the whole row.
    void changed(int firstRow, int lastRow, int firstColumn, int lastColumn) {
        if (m_naming || liveTable() == nullptr) return;
        const QScopedValueRollback naming(m_naming, true);
        if (firstColumn <= m_rows.column && m_rows.column <= lastColumn) {
            firstColumn = 0;
            lastColumn = m_table->columnCount() - 1;
        }
        for (int r = std::max(firstRow, m_firstRow); r <= lastRow; ++r)
            for (int c = firstColumn; c <= lastColumn; ++c)
                name(r, c);
        nameControls(std::max(firstRow, m_firstRow), lastRow);
    }

    // The controls in a cell are named by its row and its column ("VCO Range Control"); the cell itself
    // adds what they show.
    void nameControls(int firstRow, int lastRow) {
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = 0; c < m_table->columnCount(); ++c)
                if (QWidget* content = m_table->cellWidget(r, c); content != nullptr)
                    nameControlsIn(content, cellName(r, c));
    }

    static void nameControlsIn(QWidget* parent, const QString& name) {
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QLabel*>(w) != nullptr) continue; // a caption is named by its text
            const QMetaObject* kind = w->metaObject();
            if (kind == &QWidget::staticMetaObject || kind == &QFrame::staticMetaObject) {
                nameControlsIn(w, name);
                continue;
            }
            if (!w->accessibleName().isEmpty() && !w->property(kNamedAsCell).toBool()) continue;
            w->setProperty(kNamedAsCell, true);
            if (auto* combo = qobject_cast<TextComboBox*>(w))
                combo->nameByContents(name);
            else if (w->accessibleName() != name)
                w->setAccessibleName(name);
            if (auto* bar = qobject_cast<ucScrollChange*>(w)) bar->nameArrows(name);
        }
    }

    void name(int row, int column) {
        QTableWidgetItem* cell = m_table->item(row, column);
        if (cell == nullptr) {
            if (!m_rows.cellsUnderControls) return;
            cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled);
            m_table->setItem(row, column, cell);
        }
        const QString name = nameOf(row, column);
        if (cell->data(Qt::AccessibleTextRole).toString() != name) cell->setData(Qt::AccessibleTextRole, name);
    }

    QString columnName(int column) const {
        const QTableWidgetItem* header = m_table->horizontalHeaderItem(column);
        return header == nullptr ? QString() : header->text().simplified();
    }

    QString nameOf(int row, int column) const {
        const QString text = textOf(m_table, row, column);
        if (column == m_rows.column && !text.isEmpty())
            return columnName(column).isEmpty() ? text : columnName(column) + QStringLiteral(": ") + text;
        QString name = cellName(row, column);
        if (column != m_rows.column && !text.isEmpty()) name += QStringLiteral(": ") + text;
        return name;
    }

    // The cell's row and column, without what it shows.
    QString cellName(int row, int column) const {
        QStringList parts{rowName(row), columnName(column)};
        parts.removeAll(QString());
        return parts.join(QLatin1Char(' '));
    }

    QString rowName(int row) const {
        const QString text = textOf(m_table, row, m_rows.column);
        if (text.isEmpty()) return QString::fromLatin1(m_rows.blank);
        if (m_rows.prefix == nullptr) return text;
        return QString::fromLatin1(m_rows.prefix) + QLatin1Char(' ') + text;
    }

    QTableWidget* m_table;
    RowNames m_rows;
    int m_firstRow;
    bool m_naming = false;
    bool m_controlsDue = false;
};

} // namespace

void keepCellsNamed(QTableWidget* table, RowNames rows, int firstRow) {
    installAccessibleControls();
    new CellNamer(table, rows, firstRow);
}

} // namespace controls
