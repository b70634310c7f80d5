/*
 * Builds the progress window at a fixed size, with a bar that shows no text and a title bar
 * without a close box, centred on the primary screen. Free functions reach the one instance by its
 * name. showWaitWindow gets it through shellWindow and raises it; waitWindow only finds a loaded
 * one; closeWaitWindow closes it through the registry.
 */
#include "frmWait.h"

#include "shell_windows.h"
#include "twips.h"
#include "window_registry.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

namespace shell {

namespace {
constexpr int kClientWidth = 5535;
constexpr int kClientHeight = 570;
// The bar's range as designed; a caller that counts other steps sets its own maximum.
constexpr int kDesignMaximum = 32;
} // namespace

frmWait::frmWait(QWidget* parent) : QDialog(parent), m_progBar(new QProgressBar(this)) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QStringLiteral("Please, Wait"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(controls::twipsToPixels(QSize(kClientWidth, kClientHeight)));
    m_progBar->setObjectName(QStringLiteral("ProgBar"));
    m_progBar->setGeometry(controls::twipsToPixels(QRect(120, 120, 5295, 375)));
    m_progBar->setRange(0, kDesignMaximum);
    m_progBar->setValue(0);
    m_progBar->setTextVisible(false);

    // Form_Load: centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
}

frmWait* showWaitWindow() {
    auto* wait = qobject_cast<frmWait*>(shellWindow(frmWait::kName));
    // The result is null when shellWindow gives nothing or gives a window of another type.
    if (wait == nullptr) return nullptr;
    wait->show();
    wait->raise();
    return wait;
}

frmWait* waitWindow() {
    return windowRegistry().findAs<frmWait>(QString::fromLatin1(frmWait::kName));
}

void closeWaitWindow() {
    windowRegistry().close(QString::fromLatin1(frmWait::kName));
}

} // namespace shell
