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
#include <cstring>

namespace shell {

namespace {

const char* const kBarWindows[] = {frmTest::kName, frmTestC::kName, frmTestG::kName};

QScreen* screenOf(QWidget* window) {
    QScreen* screen = window != nullptr ? window->screen() : nullptr;
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

} // namespace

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

bool colorBarCloses(int state, ColorBarPlace place) {
    const auto shown = static_cast<ColorBarCode>(state);
    if (place == ColorBarPlace::BesideThePicture) return shown != ColorBarCode::ColorOver;
    return shown == ColorBarCode::ColorBeside || shown == ColorBarCode::GrayBeside;
}

QImage phasePattern(QSize devicePixels) {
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
constexpr int kFrameWaitStepMs = 10;

bool hasFrame(const QWidget* w) {
    return w->frameGeometry().height() > w->height();
}
} // namespace

bool isFrameless(const QWidget* window) {
    return window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

cardlink::Waited<void> showFramed(const QWidget* opener, std::initializer_list<QWidget*> windows) {
    for (QWidget* w : windows)
        w->show();
    cardlink::Waited<void> shown = cardlink::passPendingEventsWaiting();
    // Where the desktop frames windows (the opener has a frame), it frames new ones a little later.
    if (!shown.windowOpen() || opener == nullptr || !hasFrame(opener)) return std::move(shown).handOn();
    auto framed = [&] {
        return std::all_of(windows.begin(), windows.end(),
                           [](const QWidget* w) { return isFrameless(w) || hasFrame(w); });
    };
    QElapsedTimer waited;
    waited.start();
    while (!framed() && waited.elapsed() < kFrameWaitMs) {
        cardlink::Waited<void> step = cardlink::passPendingEventsWaiting(kFrameWaitStepMs);
        if (!step.windowOpen()) return std::move(step).handOn();
    }
    return std::move(shown).handOn();
}

void setOuterTop(QWidget* w, int top) {
    w->move(w->frameGeometry().x(), top);
}
void setOuterLeft(QWidget* w, int left) {
    w->move(left, w->frameGeometry().y());
}
void setOuterWidth(QWidget* w, int width) {
    w->resize(qMax(1, width - (w->frameGeometry().width() - w->width())), w->height());
}
void setOuterHeight(QWidget* w, int height) {
    w->resize(w->width(), qMax(1, height - (w->frameGeometry().height() - w->height())));
}

QWidget* testBarWindow(const char* name) {
    const bool made = !windowRegistry().isLoaded(QString::fromLatin1(name));
    const QPointer<QWidget> window = shellWindow(name);
    if (!made || window.isNull()) return window;
    // Form_Load.
    const WindowHold hold(window.data());
    if (std::strcmp(name, frmTest::kName) == 0) {
        if (!cardlink::passPendingEventsWaiting().windowOpen()) return nullptr;
    } else if (std::strcmp(name, frmTestC::kName) == 0 && cardlink::hasDeviceLink()) {
        if (!cardlink::pauseWaiting(1).windowOpen()) return nullptr;
    }
    return isOpen(window) ? window.data() : nullptr;
}

void closeTestBars() {
    for (const char* name : kBarWindows)
        windowRegistry().close(QString::fromLatin1(name));
}

void endAllTestBars() {
    ShellState& st = shellState();
    if (st.AllBarsMode == 0) return;
    closeTestBars();
    st.AllBarsMode = 0;
}

cardlink::Waited<void> toggleAllTestBars(QWidget* opener, QAction* item) {
    const WindowHold hold(opener);
    ShellState& st = shellState();
    if (st.AllBarsMode != 0) {
        st.AllBarsMode = 0;
        closeTestBars();
        if (item != nullptr) item->setChecked(false);
        return cardlink::Waited<void>("no wait (the bars closed)");
    }
    if (item != nullptr) item->setChecked(true);
    cardlink::Waited<void> passed = cardlink::passPendingEventsWaiting();
    if (!passed.windowOpen()) return std::move(passed).handOn();

    // Each bar is held from when it is made: a bar closed while the others load or while they wait for
    // their frames ends the stacked bars.
    auto* test = qobject_cast<frmTest*>(testBarWindow(frmTest::kName));
    const WindowHold testHold(test);
    auto* color = hold ? qobject_cast<frmTestC*>(testBarWindow(frmTestC::kName)) : nullptr;
    const WindowHold colorHold(color);
    auto* gray = hold ? qobject_cast<frmTestG*>(testBarWindow(frmTestG::kName)) : nullptr;
    const WindowHold grayHold(gray);
    // The bars load under their own holds: the opener's hold says whether it is still open.
    const auto allOpen = [&] { return hold && testHold && colorHold && grayHold; };
    const auto giveUp = [&](cardlink::Waited<void>&& last) {
        // Without the opener, its close has ended the bars already.
        if (hold) {
            st.AllBarsMode = 1;
            endAllTestBars();
            if (item != nullptr) item->setChecked(false);
        }
        return std::move(last).handOn();
    };
    if (!allOpen()) return giveUp(cardlink::Waited<void>("the test bars' openings"));
    QWidget* const bars[] = {test, color, gray};

    // Shown first: a window's frame, and so its outer size, is known once it is shown; they are
    // stacked by their frames.
    st.AllBarsMode = 1;
    cardlink::Waited<void> shown = showFramed(opener, {test, color, gray});
    if (!shown.windowOpen() || !allOpen()) return giveUp(std::move(shown));

    // Stacked at the bottom of the screen by frmTest's height, frmTest lowest, as wide as a maximised
    // window.
    const QRect screen = screenOf(opener)->geometry();
    const int h = test->frameGeometry().height();
    setOuterTop(test, screen.bottom() + 1 - h);
    setOuterTop(color, screen.bottom() + 1 - 2 * h);
    setOuterTop(gray, screen.bottom() + 1 - 3 * h);
    const int w = screenOf(opener)->availableGeometry().width();
    for (QWidget* bar : bars) {
        setOuterLeft(bar, screen.left());
        setOuterWidth(bar, w);
    }
    color->loadPicture(programFilePath(QString::fromLatin1(kColorBarsPicture)));
    gray->loadPicture(programFilePath(QString::fromLatin1(kGrayBarsPicture)));

    const QRect outer = test->frameGeometry();
    st.TestBarTop = controls::pixelsToTwips(outer.y());
    st.TestBarHeight = controls::pixelsToTwips(outer.height());
    test->rememberStripeFrame(outer.height() - test->height());
    test->raise();
    test->activateWindow();
    return std::move(shown).handOn();
}

} // namespace shell
