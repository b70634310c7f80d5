#pragma once

// What the register editor windows share: the status box shown over the control a status is about,
// the stored position the window opens at, the controls above the tabs and the File menu's Load and
// Read without a card.

#include "link_task.h"

#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace shell {

// Shows text in the window's hidden status box, brought to the front with its left edge under the
// left edge of `over` (its top stays), draws it at once, pauses ms on the link's clock and hides it
// again. The window may close meanwhile; the box is then left alone. Awaited by an operation of the
// window's.
cardlink::LinkTask<void> showStatusOver(QLineEdit* box, QString text, const QWidget* over, int ms);

// Moves an editor window to the position stored under section (key "Layout"): negatives become 0 and
// at least half of the window stays on the screen. Nothing stored: the window stays where it is.
void placeEditorWindow(QWidget* window, const QString& section);
// Stores the window's position under its section.
void storeWindowPositionOf(QWidget* window, const QString& section);

// The File menu's Load and Read while their buttons are disabled.
inline constexpr char kMsgNoUsbConnection[] = "No USB connection";

// Runs the button's command when the button is enabled; otherwise says "No USB connection". Awaited by
// an operation.
cardlink::LinkTask<void> clickOrSayNoConnection(QPushButton* button, std::function<cardlink::LinkTask<void>()> command,
                                                QWidget* parent);

// Where an editor's design puts the controls above its tabs, in twips.
struct EditorTopRowDesign {
    const char* devAddrText; // the chip's bus address bits
    QRect lblDevAddr;
    QRect txtDevAddr;
    QRect lblChSum;
    QRect txtChSum;
    QRect cmdSave;
    QRect cmdLoad;
    QRect cmdRead;
    QPoint chkChange;
    QRect txtMsg;
    QRect tabStrip;
};

// The controls above the tabs that the editor's code uses.
struct EditorTopRow {
    QLineEdit* txtChSum = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdRead = nullptr;
    QCheckBox* ChkChange = nullptr;
    QTabWidget* TabStrip1 = nullptr;
    QLineEdit* txtMsg = nullptr;
};

// Builds the device address, the check sum ("00", light grey), Save As (with its tool tip), Load,
// Read, "Load Register On Change" (clear), the tab strip and the hidden status text (light cyan), each
// under the object name the editors' code and the tests find it by. Where the face needs a wider
// address box, what stands right of it moves along.
EditorTopRow buildEditorTopRow(QWidget* client, const EditorTopRowDesign& design);

// A register tab of an editor: the object names of its frame and grid, the tab's caption,
// the rows it shows, and the grid's size (column widths and row height in twips).
struct RegisterTab {
    const char* frame;
    const char* grid;
    const char* caption;
    int firstRow;
    int lastRow;
    int gridRows; // the header row included
    std::array<int, 4> columnWidths;
    int rowHeight;
};

// The tab that shows row k (-1: none), and the row's grid row there (row 0 of a grid holds the
// headers).
template <std::size_t N> constexpr int tabOfRow(const std::array<RegisterTab, N>& tabs, int k) {
    for (int t = 0; t < static_cast<int>(N); ++t)
        if (k >= tabs[t].firstRow && k <= tabs[t].lastRow) return t;
    return -1;
}
template <std::size_t N> constexpr int gridRowOfRow(const std::array<RegisterTab, N>& tabs, int k) {
    return k - tabs[tabOfRow(tabs, k)].firstRow + 1;
}

// A Control cell: the widgets side by side, `lead` twips in from the cell's left edge, or at its right
// end (150 twips in from it) when lead is negative. A widget with a fixed width keeps it, the others
// share the rest; the cell's own text shows through where no widget stands.
inline constexpr int kCellMargin = 50;
QWidget* controlCell(std::initializer_list<QWidget*> widgets, int lead = kCellMargin);

} // namespace shell
