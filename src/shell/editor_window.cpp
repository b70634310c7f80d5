#include "editor_window.h"

#include "device_link.h"
#include "link_clock.h"
#include "settings_store.h"
#include "twips.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

namespace shell {

void restoreEditorWindowPosition(QWidget* window, const QString& section) {
    const auto stored = SettingsStore().windowPosition(section);
    if (!stored) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QSize screenTwips = controls::pixelsToTwips(screen->geometry().size());
    const QSize windowTwips = controls::pixelsToTwips(window->frameGeometry().size());
    const QPoint at = controls::pixelsToTwips(window->pos());
    const TwipsPosition p =
        restoreEditorPosition(stored, {at.x(), at.y()}, {screenTwips.width(), screenTwips.height()},
                              {windowTwips.width(), windowTwips.height()});
    window->move(controls::twipsToPixels(QPoint(p.left, p.top)));
}

void storeWindowPositionOf(QWidget* window, const QString& section) {
    const QPoint at = controls::pixelsToTwips(window->pos());
    SettingsStore().storeWindowPosition(section, {at.x(), at.y()});
}

bool showStatusOver(QLineEdit* txtMsg, QWidget* over, const QString& text, int ms) {
    QPointer<QLineEdit> box(txtMsg);
    txtMsg->setText(text);
    txtMsg->raise();
    txtMsg->move(over->x(), txtMsg->y());
    txtMsg->show();
    cardlink::waitWithoutUserInput(0);
    if (!box) return false;
    cardlink::pause(ms);
    if (!box) return false;
    box->hide();
    return true;
}

} // namespace shell
