#pragma once

// The frame both register editors (the digitiser's and the transmitter's) are built on: the controls
// above the tabs, the File menu, the bit-field rows and their tabs, the opening read, Read, the box
// "Load Register On Change" and its writes, the stored position and the selector the editor's
// commands go to. An editor adds its tabs' rows and companions, its Load, its Save As and its own menus.
//
// A command that talks to the card is an operation of the editor's (operation.h), and so is every value
// handler of the rows and their companions that writes to the card: a value the editor's own code sets
// is awaited where it is set (setPosition), so that the handlers' writes reach the card in the order the
// values were set. showImage fills the rows so.

#include "editor_window.h"
#include "operation.h"
#include "run.h"
#include "window_roles.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPoint>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>

class HScrollBar;
class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class ucBitsField;
class ucBitsFieldArray;

namespace cardlink {
struct RegisterChip;
}

namespace shell {

// Where the editors differ in what they share.
struct RegisterEditorDesign {
    const char* name;          // the window's name
    const char* caption;       // its title
    const char* layoutSection; // the settings section of its position
    // The chip: its selector, its two reads and the image they make.
    const cardlink::RegisterChip& chip;
    EditorTopRowDesign topRow;
    const char* tabToolTip;

    // How long Read's status text stays, and the pause before Read gives its buttons back (ms).
    int readStatusMs;
    int readSettleMs;

    // Whether Read and Load keep edits that arrive meanwhile from the card ("Load Register On
    // Change" held off while they run and given back afterwards), or leave the box's say as it is.
    bool readAndLoadHoldWrites;
    // Whether an opening read that brings no image says "Failure" over Read, or stays silent.
    bool openingReadReportsFailure;
    // Whether Load turns the File menu's Load and Read off too while it runs.
    bool loadDisablesFileMenu;
};

// What the editors' Read says over the Read button.
inline constexpr char kStatusReadOk[] = "Read OK";
inline constexpr char kStatusFailure[] = "Failure";

class RegisterEditor : public QMainWindow, public FollowsConnect, public TakesRegisterImage {
    Q_OBJECT
public:
    // The opening read, run once; the registry runs it once it has shown the window (each editor
    // registers it as its opening, window_registry.h). When a card is connected the chip's registers
    // fill the rows; an incomplete read leaves them as they are.
    Op readChipOnOpening();
    // Connect found a card: Load and Read work again.
    Op cardConnected() override;

    // The row handler: runs for a click on a bit box of element Index and for refreshes after rows were
    // set by program.
    virtual Op ucBitsField1_ClickBit(int Index) = 0;

    // Spreads a register image over the rows and their companions, awaiting each handler that runs
    // (see the editors).
    cardlink::LinkTask<bool> showImage(QByteArray image) override = 0;

    // Handlers.
    Op cmdRead_Click();
    virtual Op cmdLoad_Click() = 0;
    virtual Op cmdSave_Click() = 0;
    // "Load Register On Change": edits go to the card at once exactly while the box is ticked.
    virtual void ChkChange_Click();

    bool LoadOnChange() const { return m_loadOnChange; }
    ucBitsField* row(int k) const;

protected:
    // Builds the window's frame: its face, the rows' array, the controls above the tabs, the File
    // menu, Read and Load enabled when a card is connected. The editor then builds its tabs and calls
    // finishLayout().
    RegisterEditor(const RegisterEditorDesign& design, QWidget* parent);
    ~RegisterEditor() override;

    // Fits the window around its tabs (the strip wide enough for the widest grid and `tabsMargin`
    // pixels right of it), puts it where it was stored, unticks the box and points the commands at the
    // chip.
    void finishLayout(int tabsMargin);

    int rowValue(int k) const;
    // The values of rows 0 to N-1.
    template <std::size_t N> std::array<int, N> rowValuesOf() const {
        std::array<int, N> values{};
        for (int k = 0; k < static_cast<int>(N); ++k)
            values[k] = rowValue(k);
        return values;
    }

    // A register tab: its frame and grid, and the grid's rows built by buildRow(grid, element).
    QTableWidget* addTab(const RegisterTab& tab, QPoint gridAt,
                         const std::function<void(QTableWidget*, int)>& buildRow);
    // Element k of the rows in its grid row: its bits with their looks in the Value cell, the address
    // and the name in theirs.
    ucBitsField* addRowCells(QTableWidget* grid, int gridRow, int k, const char* address, const char* name,
                             const char* bits, bool readouts);
    // A value bar from 0 to max, at 0.
    HScrollBar* addBar(const char* name, int max, int step, int heightTwips);

    // Registers as the two reads bring them, or nothing when either reply is incomplete. Unless
    // `always`, an incomplete first reply asks no second.
    cardlink::LinkTask<std::optional<QByteArray>> readRegisterImage(bool always = false);
    // Writes the register while "Load Register On Change" is ticked; without it, it ends at once.
    cardlink::LinkTask<void> writeOnChange(int reg, int value);
    // Sets a bar's position by program: its Change handler starts at once when the position changes
    // (also while the user holds the thumb), and the caller awaits it there.
    cardlink::Awaited<void> setPosition(HScrollBar* bar, int value);
    void setCardControlsEnabled(bool enabled);
    cardlink::LinkTask<void> showStatus(QString text, QPushButton* over, int ms);

    // Load's first and last steps: Read and Load off (and the File menu's Load and Read where the
    // design says so) with the caption "Loading", then all back. beginLoad gives the box's say, which
    // endLoad restores where Read and Load hold writes.
    bool beginLoad();
    void endLoad(bool loadOnChange);

    // What the editor does besides the common closing steps.
    virtual void closing() {}

    // Names a control (the tests find it by that name); the editor keeps what its handlers use as
    // members.
    template <typename T> T* add(T* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }

    void closeEvent(QCloseEvent* event) override;

    const RegisterEditorDesign& m_design;
    ucBitsFieldArray* m_rows = nullptr;
    QWidget* m_client = nullptr;
    QTabWidget* TabStrip1 = nullptr;
    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdRead = nullptr;
    QPushButton* cmdSave = nullptr;
    QCheckBox* ChkChange = nullptr;
    QLineEdit* txtMsg = nullptr;
    QLineEdit* txtChSum = nullptr;
    QAction* mnuLoad = nullptr;
    QAction* mnuRead = nullptr;
    bool m_loadOnChange = false;

private:
    Op mnuLoad_Click();
    Op mnuRead_Click();
    Op mnuClose_Click();

    bool m_openingReadDone = false;
};

} // namespace shell
