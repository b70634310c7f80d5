#pragma once

// The test-pattern windows' shared rules: how frmTest and frmTestC react to the user in each state of
// the test-bar module variables, where the windows go, and the stacked bars that the "&Test Bars"
// menu items of the main window and of the digitiser editor open and close.

#include "link_task.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <vector>

class QAction;
class QWidget;

namespace shell {

// The codes of the test bars' state, which ShellState keeps as numbers (PhaseBarState, ColorBarState):
// the console writes them as it places a bar, the bar windows read them to react to the user.
// PhaseBarState: where frmTest stands. Opened alone by the console, beside it (above or below) or as a
// stripe over it, then full screen; in the stacked bars, in its stripe or full screen.
enum class PhaseBarCode : int {
    None = 0,
    BesideConsole = 1,
    FullScreen = 2,
    CloseNext = 3, // the next Space or click closes it
    OverConsole = 5,
    InStripe = 0,
    StripeFullScreen = 1,
};
// ColorBarState: which bars frmTestC shows, and where the console placed them.
enum class ColorBarCode : int {
    None = 0,
    ColorBeside = 1,
    ColorOver = 5,
    GrayBeside = 11,
    GrayOver = 15,
};
// A code as ShellState keeps it.
constexpr int code(PhaseBarCode c) {
    return static_cast<int>(c);
}
constexpr int code(ColorBarCode c) {
    return static_cast<int>(c);
}

// frmTest: a double click, or the release of the Space key or of a mouse button.
enum class PhaseBarInput { DoubleClick, Release };
enum class PhaseBarMove { Stay, FullScreen, BackToStripe, Close };
struct PhaseBarStep {
    PhaseBarMove move;
    int state; // the new PhaseBarState
    bool operator==(const PhaseBarStep&) const = default;
};
PhaseBarStep phaseBarStep(bool allBarsMode, int phaseBarState, PhaseBarInput input);

// frmTestC: whether a mouse-button release closes it, over its picture or beside it.
enum class ColorBarPlace { BesideThePicture, OnThePicture };
bool colorBarCloses(int colorBarState, ColorBarPlace place);

// The phase pattern over devicePixels: every row the same, even columns (from 0 at the left) white,
// odd columns black, one device pixel each.
QImage phasePattern(QSize devicePixels);

// A picture file in the program's folder.
QString programFilePath(const QString& fileName);
inline constexpr char kColorBarsPicture[] = "colorC.bmp";
inline constexpr char kGrayBarsPicture[] = "colorG.bmp";

// "&Test Bars": when the stacked bars stand (AllBarsMode not 0), closes them and unchecks item;
// otherwise checks item and opens frmTest, frmTestC (colour bars) and frmTestG (gray bars) as
// full-width stripes at the bottom of the opener's screen, frmTest lowest, and keeps frmTest's
// stripe in TestBarTop and TestBarHeight. item may be none. Awaited by an operation of the opener's.
cardlink::LinkTask<void> toggleAllTestBars(QWidget* opener, QAction* item);

// The bar window of that name (frmTest::kName, frmTestC::kName or frmTestG::kName), made when it is not
// loaded. A new one loads here, as its opener asks for it (no constructor waits): frmTest passes the
// pending events once, frmTestC pauses 1 ms on the link's clock. None when it closed meanwhile. Awaited
// by an operation of the opener's.
cardlink::LinkTask<QWidget*> testBarWindow(const char* name);

// Closes whichever of the three windows is open.
void closeTestBars();
// Ends the stacked bars when they stand: closes the three windows and sets AllBarsMode to 0 (an
// opener does this when it closes).
void endAllTestBars();

// Whether a window is drawn without a frame (the bar windows).
bool isFrameless(const QWidget* window);
// Shows the windows. Where the desktop frames windows (the opener has a frame), it frames new ones a
// little later: this waits (up to a second) until each of them that is not frameless has its frame,
// so that it can be placed by its outer measures. A window closed meanwhile is waited for no longer.
// Awaited by an operation of the opener's.
cardlink::LinkTask<void> showFramed(const QWidget* opener, std::vector<QPointer<QWidget>> windows);

// Outer geometry (frame included), the way the windows are placed.
void setOuterTop(QWidget* window, int top);
void setOuterLeft(QWidget* window, int left);
void setOuterWidth(QWidget* window, int width);
void setOuterHeight(QWidget* window, int height);

} // namespace shell
