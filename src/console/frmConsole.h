#pragma once

// The display adjustment console: nine value bars that adjust the picture of the running resolution
// live on the card (digitiser phase and PLL divisor, the colour offsets, brightness, contrast, and
// the transmitter's picture position), Save into the customer presets and the card memory, Default
// from the factory presets, and the test-bar pictures beside the console. Without a card, or when
// the opener asks for it, it runs in DEMO mode: the bars move and nothing is sent.
//
// The console's fields (live flag, the registers it read, the changed flags) outlive its window:
// closing destroys the controls, the next opening starts with design controls and the fields as
// they were left; only Save clears the changed flags.

#include "console_logic.h"
#include "operation.h"
#include "window_names.h"
#include "window_roles.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ucScrollChange;

namespace controls {
class ClickableLabel;
}

namespace console {

// Message texts.
inline constexpr char kTitle[] = "Adjustment Interface";
inline constexpr char kMsgVideoNotValid[] = "Video signal is not valid!";
inline constexpr char kMsgSaveQuestion[] = "Are you sure to change Settings of %1 in the Card Memory?";
inline constexpr char kTitleSave[] = "Save Settings to Card Memory";
inline constexpr char kMsgDefaultQuestion[] = "You are about to change Settings of %1? ";
inline constexpr char kTitleDefault[] = "Default Settings";
inline constexpr char kMsgNoCurrentData[] = "Unable to change Settings. No data of current resolution.";
inline constexpr char kMsgNoDefaultData[] = "Unable to change Settings. No data of default resolution.";
inline constexpr char kMsgDefaultDone[] = "Settings are changed. To save these Settings click button 'Save'";
inline constexpr char kMsgBadStoredValue[] =
    "Unable to change Settings. The value of %1 stored for %2 is not a whole number from 0 to 255.";
inline constexpr char kMsgNoCardValues[] =
    "Unable to change Settings. The registers of the card could not be read when the console opened.";
inline constexpr char kTipShow[] = "Click on it to show 'TEST BAR'";
inline constexpr char kTipClose[] = "Click on it to close 'TEST BAR'";

// The console's fields.
struct ConsoleFields {
    int Active = 0;        // 1: live, the bars write to the card
    QByteArray TxRegsRead; // transmitter registers from 32h as the load read them
    int ROffset = 0, GOffset = 0, BOffset = 0;
    int OffsetAverage = 0;
    int RGain = 0, GGain = 0, BGain = 0;
    int GainAverage = 0;
    int Reg33Upper = 0;
    // Changed flags, one per bar that writes registers, by Bar.
    std::array<int, 8> Changed{};

    int& changed(Bar bar) { return Changed[static_cast<std::size_t>(bar)]; }
};
ConsoleFields& consoleFields();
// Back to the start-of-program values (for tests).
void resetConsoleFields();

class frmConsole : public QWidget, public shell::FollowsConnect, public shell::ReloadsFromCard {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::Console;

    // Builds the controls in their design state. The load is Form_Load.
    explicit frmConsole(QWidget* parent = nullptr);
    ~frmConsole() override;

    // The load: mode, resolution name, the bars' ranges and positions from the presets and the card,
    // the laser serial number and the stored position. It is the console's opening read (the registry
    // runs it before the console joins it and shows it; a first opening shows itself during its last
    // read), and runs again on an open console. An operation of the console's: a load that closes the
    // window leaves it closed (shell::isOpen).
    shell::Op Form_Load();
    // Connect found a card, or a preset was loaded: the console loads again.
    shell::Op cardConnected() override { return Form_Load(); }
    shell::Op reloadFromCard() override { return Form_Load(); }

    void cmdClose_Click();
    shell::Op cmdSave_Click();
    shell::Op cmdDefault_Click();

    shell::Op picSharp_Click();
    shell::Op impicColor_Click() { return barPictureClicked(false); }
    shell::Op impicGray_Click() { return barPictureClicked(true); }

    // The bars' step handlers.
    shell::Op ucScrlCoarse_StepLeft() { return step(Bar::Coarse); }
    shell::Op ucScrlCoarse_StepRight() { return step(Bar::Coarse); }
    shell::Op ucScrlPhase_StepLeft() { return step(Bar::Phase); }
    shell::Op ucScrlPhase_StepRight() { return step(Bar::Phase); }
    shell::Op ucScrlR_StepLeft() { return step(Bar::R); }
    shell::Op ucScrlR_StepRight() { return step(Bar::R); }
    shell::Op ucScrlG_StepLeft() { return step(Bar::G); }
    shell::Op ucScrlG_StepRight() { return step(Bar::G); }
    shell::Op ucScrlB_StepLeft() { return step(Bar::B); }
    shell::Op ucScrlB_StepRight() { return step(Bar::B); }
    shell::Op ucScrlContrast_StepLeft() { return step(Bar::Contrast); }
    shell::Op ucScrlContrast_StepRight() { return step(Bar::Contrast); }
    shell::Op ucScrlHPoz_StepLeft() { return step(Bar::HPoz); }
    shell::Op ucScrlHPoz_StepRight() { return step(Bar::HPoz); }
    shell::Op ucScrlVPoz_StepLeft() { return step(Bar::VPoz); }
    shell::Op ucScrlVPoz_StepRight() { return step(Bar::VPoz); }
    shell::Op ucScrlBrite_StepLeft() { return brightnessStep(-1); }
    shell::Op ucScrlBrite_StepRight() { return brightnessStep(+1); }

    ucScrollChange* bar(Bar bar) const;
    ucScrollChange* brightnessBar() const { return ucScrlBrite; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    ucScrollChange* addBar(QWidget* frame, const char* name, const char* labelName, const char* caption,
                           int row, int max, quint32 colour);
    controls::ClickableLabel* addPicture(QWidget* frame, const char* name, const char* labelName,
                                         const char* caption, const QImage& image, int top,
                                         shell::Op (frmConsole::*click)());
    void enterDemoMode();
    void setDefaultWindow();
    // The card's part of the load: the bars from the digitiser's and transmitter's registers, then the
    // laser serial number and, when every read succeeded, the stored position. A first opening shows
    // while the serial number is read.
    cardlink::LinkTask<void> readPositions();
    void placeDigitiserBars(const QByteArray& regs);
    void placeTransmitterBars(const QByteArray& regs);
    void restorePosition();
    void Form_QueryUnload();
    void Form_Unload();

    cardlink::LinkTask<void> step(Bar bar);
    cardlink::LinkTask<void> brightnessStep(int d);
    // Writes a bar's registers while the console is live, each write awaited.
    cardlink::LinkTask<void> writeBar(Bar bar, int reg33Upper);
    // Saves the moved bars' values into the customer preset of that name and writes its record to the
    // card; answers what went wrong (empty: nothing).
    cardlink::LinkTask<QString> saveChanges(QString name);
    BarReading reading(Bar bar) const;
    void setButtonsEnabled(bool enabled);

    // Test-bar placement.
    // Shows a test-pattern window at top, full width, with the stripe's height when one is given.
    cardlink::LinkTask<void> placeBarWindow(QPointer<QWidget> window, int top, std::optional<int> height);
    // A window's height with its frame.
    int outerHeight(const QWidget* window) const;
    cardlink::LinkTask<void> openColorBars(bool gray);
    // A click on the colour picture (gray false) or the gray picture: opens the bar window, switches
    // it to this picture's bars, or closes it.
    shell::Op barPictureClicked(bool gray);

    ucScrollChange* ucScrlCoarse = nullptr;
    ucScrollChange* ucScrlPhase = nullptr;
    ucScrollChange* ucScrlR = nullptr;
    ucScrollChange* ucScrlG = nullptr;
    ucScrollChange* ucScrlB = nullptr;
    ucScrollChange* ucScrlBrite = nullptr;
    ucScrollChange* ucScrlContrast = nullptr;
    ucScrollChange* ucScrlVPoz = nullptr;
    ucScrollChange* ucScrlHPoz = nullptr;
    QGroupBox* frPhase = nullptr;
    QGroupBox* frColor = nullptr;
    QGroupBox* frCustomer = nullptr;
    QLabel* lblRez = nullptr;
    QLineEdit* txtSerial = nullptr;
    QLineEdit* txtCardSN = nullptr;
    controls::ClickableLabel* picSharp = nullptr;
    controls::ClickableLabel* impicColor = nullptr;
    controls::ClickableLabel* impicGray = nullptr;
    QPushButton* cmdDefault = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;
    // Default was disabled by a load that could not read the card (not by DEMO mode).
    bool m_defaultHeld = false;
};

} // namespace console
