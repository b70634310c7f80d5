/*
 * Shows a frameless stripe whose picture label imPicT sits at the top left. The label keeps its
 * designed height and is widened to the window's width on every resize. Each mouse release is
 * classed as on the picture or beside it. colorBarCloses, given ColorBarState, then decides
 * whether the window closes through the registry. Closing resets ColorBarState to 0.
 */
#include "frmTestC.h"

#include "shell_state.h"
#include "twips.h"
#include "window_registry.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace shell {

namespace {
constexpr int kClientWidth = 6930;
constexpr int kClientHeight = 900;
constexpr int kPictureWidth = 2970;
constexpr int kPictureHeight = 1275;
} // namespace

frmTestC::frmTestC(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QStringLiteral("Test Color"));
    resize(controls::twipsToPixels(QSize(kClientWidth, kClientHeight)));
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("imPicT"));
    m_picture->setScaledContents(true);
    m_picture->setAccessibleName(QStringLiteral("Color Bars")); // the picture it shows
    m_picture->setGeometry(controls::twipsToPixels(QRect(0, 0, kPictureWidth, kPictureHeight)));
    // The filter lets the window see clicks that land on the label itself.
    m_picture->installEventFilter(this);
}

void frmTestC::loadPicture(const QString& path) {
    m_picture->setPixmap(QPixmap(path));
}

void frmTestC::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_picture->resize(width(), m_picture->height());
}

void frmTestC::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void frmTestC::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // This checks the window coordinates of the release against the label's geometry in the same
    // coordinates; releases over the label are caught by eventFilter first.
    const bool onPicture = m_picture->geometry().contains(event->position().toPoint());
    released(onPicture ? ColorBarPlace::OnThePicture : ColorBarPlace::BesideThePicture);
}

bool frmTestC::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_picture) {
        // A press on the picture is swallowed, and its release is decided here as OnThePicture.
        // Returning true keeps the event from reaching the window, so one release gives one
        // decision.
        if (event->type() == QEvent::MouseButtonPress) return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            released(ColorBarPlace::OnThePicture);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmTestC::released(ColorBarPlace place) {
    if (colorBarCloses(shellState().ColorBarState, place)) windowRegistry().close(QString::fromLatin1(kName));
}

void frmTestC::closeEvent(QCloseEvent* event) {
    shellState().ColorBarState = 0;
    QWidget::closeEvent(event);
}

} // namespace shell
