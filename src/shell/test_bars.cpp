/*
 * Drives the test-pattern bars. Pure rules decide how the phase bar moves and when the colour bar
 * closes. Helpers build the phase pattern and place windows by their outer frame. Coroutines load
 * a bar, show windows and wait for their frames, and toggle the stacked bars. That toggle keeps
 * ShellState's AllBarsMode and the bar's top and height in step with the three windows.
 */
#include "test_bars.h"

#include "device_link.h"
#include "frmTest.h"
#include "frmTestC.h"
#include "frmTestG.h"
#include "link_clock.h"
#include "shell_state.h"
#include "shell_windows.h"
#include "twips.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cstring>

namespace shell {

namespace {

// The three windows the stacked mode opens and closeTestBars closes together.
const char* const kBarWindows[] = {frmTest::kName, frmTestC::kName, frmTestG::kName};

// A null window, or one with no screen, falls back to the primary screen.
QScreen* screenOf(QWidget* window) {
    QScreen* screen = window != nullptr ? window->screen() : nullptr;
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

} // namespace

// In all-bars mode the state alternates between InStripe and StripeFullScreen whatever the input.
// Otherwise a double click always goes full screen. Any other input steps the cycle: BesideConsole
// becomes FullScreen, FullScreen becomes CloseNext, and CloseNext (or any other code) closes and
// resets to None. None and OverConsole stay unchanged.
PhaseBarStep phaseBarStep(bool allBarsMode, int state, PhaseBarInput input) {
    using Code = PhaseBarCode;
    const auto step = [](PhaseBarMove move, Code next) { return PhaseBarStep{move, code(next)}; };
    if (allBarsMode) {
        if (state == code(Code::InStripe)) return step(PhaseBarMove::FullScreen, Code::StripeFullScreen);
        return step(PhaseBarMove::BackToStripe, Code::InStripe);
    }
    if (input == PhaseBarInput::DoubleClick) return step(PhaseBarMove::FullScreen, Code::FullScreen);
    switch (static_cast<Code>(state)) {
    case Code::None:
    case Code::OverConsole:
        return {PhaseBarMove::Stay, state};
    case Code::BesideConsole:
        return step(PhaseBarMove::Stay, Code::FullScreen);
    case Code::FullScreen:
        return step(PhaseBarMove::Stay, Code::CloseNext);
    default:
        return step(PhaseBarMove::Close, Code::None);
    }
}

// Beside the picture, every state but ColorOver closes the bar; elsewhere only ColorBeside and
// GrayBeside do.
bool colorBarCloses(int state, ColorBarPlace place) {
    const auto shown = static_cast<ColorBarCode>(state);
    if (place == ColorBarPlace::BesideThePicture) return shown != ColorBarCode::ColorOver;
    return shown == ColorBarCode::ColorBeside || shown == ColorBarCode::GrayBeside;
}

QImage phasePattern(QSize devicePixels) {
    // An empty size becomes 1x1, so scanLine(0) always exists. The first row alternates white on
    // even columns and black on odd ones, and is copied to every row, giving one-pixel vertical
    // stripes.
    QImage image(devicePixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    auto* first = reinterpret_cast<QRgb*>(image.scanLine(0));
    for (int x = 0; x < image.width(); ++x)
        first[x] = x % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    const auto rowBytes = static_cast<size_t>(image.width()) * sizeof(QRgb);
    for (int y = 1; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), first, rowBytes);
    return image;
}

QString programFilePath(const QString& fileName) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

namespace {
// How long the stacking waits for the desktop to frame the bars, and in which steps.
constexpr int kFrameWaitMs = 1000;
// A wait of 1000 ms in 10 ms steps gives at most about 100 event passes.
constexpr int kFrameWaitStepMs = 10;

// A frame that is taller than the client area means the desktop has added a title bar or border.
bool hasFrame(const QWidget* w) {
    return w->frameGeometry().height() > w->height();
}
} // namespace

bool isFrameless(const QWidget* window) {
    return window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Waits only when the opener itself is framed. It stops once each window is closed, frameless or
// framed, or after kFrameWaitMs.
cardlink::LinkTask<void> showFramed(const QWidget* opener, std::vector<QPointer<QWidget>> windows) {
    for (QWidget* w : windows)
        if (w != nullptr) w->show();
    co_await cardlink::passPendingEvents();
    // Where the desktop frames windows (the opener has a frame), it frames new ones a little later.
    if (opener == nullptr || !hasFrame(opener)) co_return;
    auto framed = [&] {
        return std::all_of(windows.begin(), windows.end(), [](const QPointer<QWidget>& w) {
            return !isOpen(w) || isFrameless(w) || hasFrame(w);
        });
    };
    QElapsedTimer waited;
    waited.start();
    while (!framed() && waited.elapsed() < kFrameWaitMs)
        co_await cardlink::passPendingEvents(kFrameWaitStepMs);
}

void setOuterTop(QWidget* w, int top) {
    w->move(w->frameGeometry().x(), top);
}
void setOuterLeft(QWidget* w, int left) {
    w->move(left, w->frameGeometry().y());
}
void setOuterWidth(QWidget* w, int width) {
    // resize() takes the client size, so the frame's extra width is subtracted. For example, a
    // frame 10 px wider than the client and a wanted outer width of 1920 give 1910. The result is
    // kept at least 1.
    w->resize(qMax(1, width - (w->frameGeometry().width() - w->width())), w->height());
}
void setOuterHeight(QWidget* w, int height) {
    w->resize(w->width(), qMax(1, height - (w->frameGeometry().height() - w->height())));
}

// A window that is already loaded is returned at once. A new frmTest gets one event pass, and a
// new frmTestC gets a pause when a device link exists. The result is null if the window closed
// during that wait.
cardlink::LinkTask<QWidget*> testBarWindow(const char* name) {
    const bool made = !windowRegistry().isLoaded(QString::fromLatin1(name));
    const QPointer<QWidget> window = shellWindow(name);
    if (!made || window.isNull()) co_return window.data();
    // Form_Load.
    if (std::strcmp(name, frmTest::kName) == 0)
        co_await cardlink::passPendingEvents();
    else if (std::strcmp(name, frmTestC::kName) == 0 && cardlink::hasDeviceLink())
        co_await cardlink::pause(1);
    co_return isOpen(window) ? window.data() : nullptr;
}

void closeTestBars() {
    for (const char* name : kBarWindows)
        windowRegistry().close(QString::fromLatin1(name));
}

void endAllTestBars() {
    ShellState& st = shellState();
    // Does nothing unless the stacked mode is on.
    if (st.AllBarsMode == 0) return;
    closeTestBars();
    st.AllBarsMode = 0;
}

cardlink::LinkTask<void> toggleAllTestBars(QWidget* opener, QAction* item) {
    ShellState& st = shellState();
    if (st.AllBarsMode != 0) {
        st.AllBarsMode = 0;
        closeTestBars();
        if (item != nullptr) item->setChecked(false);
        co_return;
    }
    // The menu item is checked before the bars load; giveUp unchecks it if loading fails.
    if (item != nullptr) item->setChecked(true);
    co_await cardlink::passPendingEvents();

    // Each bar is watched from when it is made: a bar closed while the others load or while they wait
    // for their frames ends the stacked bars. (The opener's close ends them, and this with them.)
    const QPointer<frmTest> test = qobject_cast<frmTest*>(co_await testBarWindow(frmTest::kName));
    const QPointer<frmTestC> color = qobject_cast<frmTestC*>(co_await testBarWindow(frmTestC::kName));
    const QPointer<frmTestG> gray = qobject_cast<frmTestG*>(co_await testBarWindow(frmTestG::kName));
    const auto allOpen = [&] { return isOpen(test) && isOpen(color) && isOpen(gray); };
    const auto giveUp = [&] {
        // AllBarsMode is set to 1 first so endAllTestBars does not return early and closes the
        // bars, then resets it to 0.
        st.AllBarsMode = 1;
        endAllTestBars();
        if (item != nullptr) item->setChecked(false);
    };
    if (!allOpen()) {
        giveUp();
        co_return;
    }
    const std::array<QWidget*, 3> bars{test, color, gray};

    // Shown first: a window's frame, and so its outer size, is known once it is shown; they are
    // stacked by their frames.
    st.AllBarsMode = 1;
    std::vector<QPointer<QWidget>> shown{test.data(), color.data(), gray.data()};
    co_await showFramed(opener, std::move(shown));
    if (!allOpen()) {
        giveUp();
        co_return;
    }

    // Stacked at the bottom of the screen by frmTest's height, frmTest lowest, as wide as a maximised
    // window.
    const QRect screen = screenOf(opener)->geometry();
    // All three bars are stacked by frmTest's outer height. For example, a screen whose bottom is
    // 1079 and h = 30 put frmTest at 1050, the colour bar at 1020 and the gray bar at 990.
    const int h = test->frameGeometry().height();
    setOuterTop(test, screen.bottom() + 1 - h);
    setOuterTop(color, screen.bottom() + 1 - 2 * h);
    setOuterTop(gray, screen.bottom() + 1 - 3 * h);
    // The width comes from the available geometry, which leaves out the desktop's panels, while
    // left and top use the full geometry.
    const int w = screenOf(opener)->availableGeometry().width();
    for (QWidget* bar : bars) {
        setOuterLeft(bar, screen.left());
        setOuterWidth(bar, w);
    }
    color->loadPicture(programFilePath(QString::fromLatin1(kColorBarsPicture)));
    gray->loadPicture(programFilePath(QString::fromLatin1(kGrayBarsPicture)));

    const QRect outer = test->frameGeometry();
    // The outer top and height are kept in twips for the other windows. frmTest is given the
    // frame's extra height.
    st.TestBarTop = controls::pixelsToTwips(outer.y());
    st.TestBarHeight = controls::pixelsToTwips(outer.height());
    test->rememberStripeFrame(outer.height() - test->height());
    test->raise();
    test->activateWindow();
}

} // namespace shell
