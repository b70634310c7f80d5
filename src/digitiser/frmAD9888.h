#pragma once

// The register editor of the card's digitiser: the chip's registers 00H-19H on four tabs, one row
// (an element of the bit-field array ucBitsField1) per register or bit field, with the row's
// companion controls beside it. Read fills the rows from the chip, Load writes registers 01H-17H as
// one block and checks them by reading back, and "Load Register On Change" sends every edit at once.
//
// The rows themselves are described by kRows (register_rows.h); the image, block and check sum are
// the functions of register_image.h. This window wires controls to them.
//
// Editing leans on the change events of the companions: setting a bar's position or a combo's or
// text box's text by program runs that control's handler at once, and only when the value changes; a
// bar's handler, which may write to the card, is awaited where the position is set (setPosition). The
// row handler refreshes companions this way, and the contrast and brightness bars keep each other in
// step through it.

#include "register_editor.h"
#include "register_image.h"
#include "window_names.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class HScrollBar;
class QAction;
class QLineEdit;
class QTableWidget;
class TextComboBox;

namespace digitiser {

// Status texts shown over the pressed button, and the message of a failed Load.
using shell::kStatusFailure;
using shell::kStatusReadOk;
inline constexpr char kStatusLoadOk[] = "OK";
inline constexpr char kMsgLoadFailure[] = "Failure";

// The File menu's Load and Read while their buttons are disabled.
using shell::kMsgNoUsbConnection;

// How long a status text stays, and the pause before Read gives its buttons back (ms).
inline constexpr int kStatusShownMs = 2000;
inline constexpr int kReadSettleMs = 100;
// While "Load Register On Change" is ticked the master contrast bar takes at most one change per
// this many ms.
inline constexpr int kContrastStepGapMs = 100;

// tmrWait: once started it runs for kContrastStepGapMs and then calls its handler, which stops it.
// The window runs it on a QTimer; a test puts in one it fires by hand. Timers run on during the
// link's pauses, so the window starts it when a step's writes are done: its time cannot run out
// inside the step it guards, and clicks that queued up meanwhile are dropped.
class WaitTimer {
public:
    virtual ~WaitTimer() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Set by the window: what runs when the time is up.
    std::function<void()> timeout;
};

// The window's own tmrWait, on a QTimer.
std::unique_ptr<WaitTimer> makeWaitTimer();

class frmAD9888 : public shell::RegisterEditor {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::Digitiser;
    // The settings section of the window's position.
    static constexpr char kLayoutSection[] = "frm9888";

    // Loads the window: builds the four tabs with every row at 0, enables Read and Load when a card
    // is connected, restores the stored position and starts with "Load Register On Change" unticked.
    // It talks to the card only in readChipOnOpening().
    explicit frmAD9888(QWidget* parent = nullptr);
    ~frmAD9888() override;

    // The opening read (readChipOnOpening) runs once the registry has shown the window
    // (digitiser_windows.cpp); a read that brings no complete image shows "Failure" and leaves the
    // rows at 0.

    // Spreads a register image (26 bytes, 00H-19H) over the rows, refreshes every row's companions
    // and shows the check sum, without writing to the card. An image shorter than 26 bytes changes
    // nothing and gives false.
    cardlink::LinkTask<bool> showImage(QByteArray image) override;
    // The row handler: keeps a row's companions, its whole-register row and (while "Load Register On
    // Change" is ticked) the chip in line with the row's value. Runs for a click on a bit box of
    // element Index and for refreshes after rows were set by program.
    shell::Op ucBitsField1_ClickBit(int Index) override;

    // MinGain/MaxGain from the gain rows, MinOffset/MaxOffset from the offset rows.
    void CheckContr();
    void CheckBri();

    // Handlers.
    shell::Op cmdLoad_Click() override;
    // Save As: the rows as a preset of both preset tables.
    shell::Op cmdSave_Click() override;

    // Puts in the timer behind tmrWait (the window starts with one on a QTimer).
    void setWaitTimer(std::unique_ptr<WaitTimer> timer);

    // What the single-register dialog asks of the editor. The value the editor shows for register
    // reg, or none where the dialog leaves the editor's rows alone (rlreg_logic.h).
    std::optional<int> shownRegister(int reg) const;
    // The chip holds value in register reg now: the register's rows take it, then every row brings
    // its companions into line. Nothing is written to the card, also while "Load Register On Change"
    // is ticked, and the box keeps its say. Awaited by an operation of the dialog's.
    cardlink::LinkTask<void> followRegister(int reg, int value);

    RowValues rowValues() const;
    // Registers 01H-17H as the rows hold them now.
    QByteArray DigitizerLoadBlock() const;

protected:
    void closing() override;

private:
    void LoadFr1();
    void LoadFr2();
    void LoadFr3();
    void LoadFr4();
    QTableWidget* buildGrid(int tab);
    void buildRow(QTableWidget* grid, int k);
    HScrollBar* makeBar(const char* name);

    // Wires the companions, the menus and tmrWait to their handlers once everything is built.
    void connectHandlers();
    void buildMenus();

    // The register value bars: each moves its row (and its read-out) and writes the register.
    shell::Op HScrlPLL_Change();
    shell::Op valueBarMoved(int bar);
    // The colour gain and offset bars (colour 0 red, 1 green, 2 blue); change says whether the
    // event is a Change (else a Scroll).
    shell::Op gainBarMoved(int colour, bool change);
    shell::Op offsetBarMoved(int colour, bool change);
    // The master bars.
    shell::Op HScrlContrast_Change();
    shell::Op HScrlContrast_Scroll();
    shell::Op HScrlBritnes_Change();
    shell::Op HScrlBritnes_Scroll();
    // What the master bars share, over a description of the bar.
    struct MasterBar;
    MasterBar contrastBar();
    MasterBar brightnessBar();
    enum class MasterEvent { Change, Scroll };
    // How far the bar moved from its reference. Nothing on its first event after a colour bar moved
    // it: that event only takes the new position.
    cardlink::LinkTask<std::optional<int>> distanceMoved(MasterBar m);
    // A click that moved the bar too far: it goes to the largest or smallest value (true).
    cardlink::LinkTask<bool> jumped(MasterBar m, int d);
    // Steps the three rows by d and shows them. A change of direction re-reads the extremes; on a
    // Change a dirty row set first moves the bar to the largest or smallest value. A bar that stands
    // still steps only when stepsWhenStill.
    cardlink::LinkTask<void> stepMaster(MasterBar m, int d, MasterEvent event, bool stepsWhenStill);
    // Moves the three rows by d when each may move, else nothing; false when one may not.
    bool stepRows(const MasterBar& m, int d, bool up);
    // The read-outs and colour bars follow the three rows.
    cardlink::LinkTask<void> showRows(MasterBar m);
    void takeExtremes(const std::array<int, 3>& rows, int& smallest, int& largest) const;
    void tmrWait_Timer();

    void cbo03_1_Change();
    shell::Op cbo03_1_Click();
    void cbo03_2_Change();
    shell::Op cbo03_2_Click();
    void cbo15_2_Change();
    shell::Op cbo15_2_Click();
    void txtPLLc_Change();

    shell::Op mnuLRReg_Click();
    shell::Op mnuTestBars_Click();

    // The companions follow row k, each bar it sets awaited.
    cardlink::LinkTask<void> refreshCompanions(int k, int v);
    // Puts value into row k when it lies in 0 to 255; otherwise the row keeps its value (false).
    bool putInRange(int k, int value);
    int& lastGain(int colour);
    int& lastOffset(int colour);

    // The companions in the Control column. The ones the handlers name: the PLL divisor's bar and
    // typed box, the combos of 03H and 15H, and the master contrast and brightness bars.
    HScrollBar* HScrlPLL = nullptr;
    QLineEdit* txtPLLc = nullptr;
    TextComboBox* cbo03_1 = nullptr;
    TextComboBox* cbo03_2 = nullptr;
    TextComboBox* cbo15_2 = nullptr;
    HScrollBar* HScrlContrast = nullptr;
    HScrollBar* HScrlBritnes = nullptr;
    // The ones of each row, by row (none where the row has none): the bar it drives (kRows' control),
    // and the box that shows its description or its value beside its bar.
    std::array<HScrollBar*, kRowCount> m_rowBars{};
    std::array<QLineEdit*, kRowCount> m_rowBoxes{};

    QAction* mnuTestBars = nullptr;
    std::unique_ptr<WaitTimer> tmrWait;

    // A master contrast step that passed the gate is running (its own nested events are dropped).
    bool m_contrastStepRunning = false;

    // Contrast and brightness state: the reference positions of the colour and master bars, the
    // extremes of the three gains and offsets, and the flags of the bars' stepping.
    int LastRedGain = 0;
    int LastGreenGain = 0;
    int LastBlueGain = 0;
    int LastRedOffset = 0;
    int LastGreenOffset = 0;
    int LastBlueOffset = 0;
    int LastContrast = 0;
    int LastBrightness = 0;
    int MaxGain = 0;
    int MinGain = 0;
    int MaxOffset = 0;
    int MinOffset = 0;
    int ContrastDir = 0;
    int BrightDir = 0;
    bool ContrastReady = false;
    bool BrightReady = false;
    bool GainsDirty = false;
    bool OffsetsDirty = false;
};

} // namespace digitiser
