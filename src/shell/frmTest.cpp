/*
 * Draws the phase pattern window and turns mouse and key input into moves of it. Each double
 * click, release or Space goes through phaseBarStep, which reads AllBarsMode and PhaseBarState
 * from the shared shell state. The step's new state is stored first, and then its move is made:
 * stay, full screen, back to the stripe, or close through the window registry. Esc instead clears
 * AllBarsMode, closes every test bar and unchecks the menu item. Any close resets PhaseBarState to
 * 0.
 */
#include "frmTest.h"

#include "shell_state.h"
#include "twips.h"
#include "window_registry.h"
#include "window_roles.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace shell {

namespace {
constexpr int kClientWidth = 6765;
constexpr int kClientHeight = 900;
} // namespace

frmTest::frmTest(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QStringLiteral("Test"));
    setFocusPolicy(Qt::StrongFocus);
    resize(controls::twipsToPixels(QSize(kClientWidth, kClientHeight)));
}

void frmTest::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Drawn unscaled from the top-left corner at the resolution of the device painted on (the screen's
    // backing store): one device pixel per column on any screen.
    const qreal ratio = p.paintEngine()->paintDevice()->devicePixelRatioF();
    // Size in device pixels, rounded up so that no column is left unpainted. For example, 400×61
    // logical pixels at a ratio of 1.5 gives 600×92.
    const QSize device(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    // The pattern is cached in m_pattern and rebuilt only when the device size or the ratio
    // changes, such as on a resize or on a move to another screen.
    if (m_pattern.size() != device || m_pattern.devicePixelRatio() != ratio) {
        m_pattern = phasePattern(device);
        m_pattern.setDevicePixelRatio(ratio);
    }
    p.drawImage(QPointF(0, 0), m_pattern);
}

void frmTest::fullScreen() {
    // Any maximised or full-screen state is dropped first, so that the outer geometry set next is
    // not overridden by it.
    setWindowState(Qt::WindowNoState);
    const QRect screen = this->screen()->geometry();
    setOuterTop(this, screen.top());
    setOuterLeft(this, screen.left());
    setOuterHeight(this, screen.height());
    setOuterWidth(this, screen.width());
}

void frmTest::backToStripe() {
    const ShellState& st = shellState();
    setWindowState(Qt::WindowNoState);
    setOuterTop(this, controls::twipsToPixels(st.TestBarTop));
    // The larger of the current frame and the one remembered as a stripe is used. With an outer
    // height of 60 px, no frame now and 23 remembered, the client area gets 37 px. It never gets
    // less than 1.
    const int frame = std::max(frameGeometry().height() - height(), m_stripeFrame);
    resize(width(), std::max(1, controls::twipsToPixels(st.TestBarHeight) - frame));
}

void frmTest::apply(PhaseBarInput input) {
    ShellState& st = shellState();
    // A nonzero AllBarsMode counts as on; the step depends on it, on the stored state and on the
    // kind of input.
    const PhaseBarStep step = phaseBarStep(st.AllBarsMode != 0, st.PhaseBarState, input);
    st.PhaseBarState = step.state;
    switch (step.move) {
    case PhaseBarMove::Stay:
        break;
    case PhaseBarMove::FullScreen:
        fullScreen();
        break;
    case PhaseBarMove::BackToStripe:
        backToStripe();
        break;
    case PhaseBarMove::Close:
        windowRegistry().close(QString::fromLatin1(kName));
        break;
    }
}

void frmTest::escape() {
    shellState().AllBarsMode = 0;
    closeTestBars();
    checkMainMenuItem(SharedMenuItem::TestBars, false);
}

void frmTest::mousePressEvent(QMouseEvent* event) {
    // A press only accepts the event; moves happen on the release or the double click.
    event->accept();
}

void frmTest::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    apply(PhaseBarInput::DoubleClick);
}

void frmTest::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    apply(PhaseBarInput::Release);
}

void frmTest::keyReleaseEvent(QKeyEvent* event) {
    // Every key release is consumed here.
    event->accept();
    // Auto-repeated releases are ignored, so holding Space down gives one Release step.
    if (event->isAutoRepeat()) return;
    if (event->key() == Qt::Key_Escape)
        escape();
    else if (event->key() == Qt::Key_Space)
        apply(PhaseBarInput::Release);
}

void frmTest::closeEvent(QCloseEvent* event) {
    shellState().PhaseBarState = 0;
    QWidget::closeEvent(event);
}

} // namespace shell
