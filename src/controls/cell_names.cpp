#include "cell_names.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>

namespace controls {

namespace {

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
        nameAll();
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

    QString nameOf(int row, int column) const {
        const QTableWidgetItem* header = m_table->horizontalHeaderItem(column);
        const QString columnName = header == nullptr ? QString() : header->text().simplified();
        const QString text = textOf(m_table, row, column);
        if (column == m_rows.column && !text.isEmpty())
            return columnName.isEmpty() ? text : columnName + QStringLiteral(": ") + text;
        QStringList parts{rowName(row)};
        if (!columnName.isEmpty()) parts << columnName;
        parts.removeAll(QString());
        QString name = parts.join(QLatin1Char(' '));
        if (column != m_rows.column && !text.isEmpty()) name += QStringLiteral(": ") + text;
        return name;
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
};

} // namespace

void keepCellsNamed(QTableWidget* table, RowNames rows, int firstRow) {
    new CellNamer(table, rows, firstRow);
}

} // namespace controls
