/*
 * Builds and fits register editor grids: makeRegisterGrid makes the table with twip-sized columns
 * and rows and the header row, nameCells hands it to the cell namer, setCellText and valueCellOf
 * fill cells, and applyBitLooks sets up each bit-field row. fitTextColumns and fitTabsToGrids
 * start from the widths already set and only widen, so they come after the grid is filled.
 */
#include "register_grid.h"

#include "accessible_controls.h"
#include "cell_names.h"
#include "colors.h"
#include "twips.h"
#include "ucBitsField.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

namespace controls {

namespace {
constexpr int kCellMargin = 50; // twips
} // namespace

QTableWidget* makeRegisterGrid(QWidget* parent, int rows, const std::array<int, 4>& columnWidths,
                               int rowHeight, QPoint at) {
    installAccessibleControls(); // before the cells' containers are made
    auto* grid = new QTableWidget(rows, static_cast<int>(kGridHeaders.size()), parent);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    // Tab leaves a box or combo in a cell for the next control, as in any other window; the grid
    // itself has no cells to step through.
    grid->setTabKeyNavigation(false);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed and normal cells alike on the button face (painted: a palette of the grid's own would
    // reach every control in its cells).
    setBackColor(grid->viewport(), syscolor::ButtonFace);

    int width = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        // columnWidths has one entry per header, since the column count is taken from
        // kGridHeaders.
        grid->setColumnWidth(c, twipsToPixels(columnWidths[static_cast<size_t>(c)]));
        width += grid->columnWidth(c);
    }
    const int height = twipsToPixels(rowHeight);
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowHeight(r, height);
    putHeaderRow(grid);
    const int frameWidth = 2 * grid->frameWidth();
    // Adding the frame on both sides shows every cell with the scroll bars off: four 100-px
    // columns and a 1-px frame give a width of 402.
    grid->setGeometry(at.x(), at.y(), width + frameWidth, height * grid->rowCount() + frameWidth);
    return grid;
}

void putHeaderRow(QTableWidget* grid) {
    QStringList headers;
    for (const char* text : kGridHeaders)
        headers << QString::fromLatin1(text);
    for (int c = 0; c < headers.size(); ++c) {
        auto* header = new QTableWidgetItem(headers[c]);
        header->setTextAlignment(Qt::AlignCenter);
        grid->setItem(0, c, header);
    }
    grid->setHorizontalHeaderLabels(headers);
}

void nameCells(QTableWidget* grid) {
    // Rows are named by column 1 (Name) with no prefix, a blank name reads "Unused", cells under
    // controls get items to carry their names, and row 0 is left to its headers.
    keepCellsNamed(grid, {1, nullptr, "Unused", true}, 1);
}

void setCellText(QTableWidget* grid, int row, int column, const QString& text) {
    QTableWidgetItem* cell = grid->item(row, column);
    if (cell == nullptr) {
        cell = new QTableWidgetItem;
        grid->setItem(row, column, cell);
    }
    cell->setText(text);
}

void applyBitLooks(ucBitsField* row, const char* looks, bool readouts) {
    for (int bit = 0; bit < 8; ++bit) {
        // For "HHHEEERR", bits 0 and 1 are read-only, bits 2 to 4 editable and bits 5 to 7 hidden;
        // looks must hold at least 8 characters.
        const char look = looks[7 - bit];
        row->setBitIndex(bit);
        row->setBitVisible(look != kBitHidden);
        if (look == kBitHidden) continue;
        // Only 'E' enables a box; 'F', 'R' and any other character leave it shown but disabled.
        row->setBitEnable(look == kBitEditable);
        if (look == kBitReadOnly) row->setBitRead(true);
    }
    row->setBitIndex(0);
    if (!readouts) row->setFSum_Visible(false);
}

QWidget* valueCellOf(ucBitsField* row) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(twipsToPixels(kCellMargin), 0, 0, 0);
    layout->addWidget(row, 0, Qt::AlignVCenter);
    // The stretch keeps the row at its own width against the left margin.
    layout->addStretch(1);
    return cell;
}

void fitTextColumns(QTableWidget* grid) {
    const QFontMetrics metrics(grid->font());
    // E.g. a focus-frame margin of 2 adds 10 px to each text's width.
    const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 6;
    int width = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        int needed = grid->columnWidth(c);
        for (int r = 0; r < grid->rowCount(); ++r)
            if (const QTableWidgetItem* item = grid->item(r, c))
                needed = std::max(needed, metrics.horizontalAdvance(item->text()) + margin);
        grid->setColumnWidth(c, needed);
        width += needed;
    }
    // The height is kept; only the width follows the columns.
    grid->resize(width + 2 * grid->frameWidth(), grid->height());
}

void fitTabsToGrids(QTabWidget* tabs, int margin) {
    int widest = 0;
    for (int i = 0; i < tabs->count(); ++i)
        for (const QTableWidget* grid :
             tabs->widget(i)->findChildren<QTableWidget*>(Qt::FindDirectChildrenOnly))
            widest = std::max(widest, grid->geometry().right() + 1);
    const int needed = widest + margin + 2 * tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The strip only grows, never shrinks.
    if (needed > tabs->width()) tabs->resize(needed, tabs->height());
}

} // namespace controls
