#pragma once

// What the register editors' windows share beyond their rows: the stored position, and the status
// text shown for a while over the pressed button.

#include <QRect>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace shell {

// Moves the window to the position stored under its section (key "Layout"), kept so that at least
// half of it stays on the screen. A value that is empty or no position leaves the window where it is.
void restoreEditorWindowPosition(QWidget* window, const QString& section);
// Stores the window's position under its section.
void storeWindowPositionOf(QWidget* window, const QString& section);

// Shows text in txtMsg over `over` (its left edge at the button's, its top as it is), lets it paint,
// waits ms on the link's clock without taking user input, and hides it again. False when the status
// box is gone afterwards (its window closed meanwhile).
bool showStatusOver(QLineEdit* txtMsg, QWidget* over, const QString& text, int ms);

// The File menu's Load and Read while their buttons are disabled.
inline constexpr char kMsgNoUsbConnection[] = "No USB connection";

// Runs the button's command when the button is enabled; otherwise says "No USB connection".
void clickOrSayNoConnection(QPushButton* button, const std::function<void()>& command, QWidget* parent);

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
// named as the designs name it. Where the face needs a wider address box, what stands right of it
// moves along.
EditorTopRow buildEditorTopRow(QWidget* client, const EditorTopRowDesign& design);

} // namespace shell
