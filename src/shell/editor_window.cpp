#include "editor_window.h"

#include "device_link.h"
#include "settings_store.h"
#include "twips.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

namespace shell {

void showStatusOver(QLineEdit* box, const QString& text, const QWidget* over, int ms) {
    QPointer<QLineEdit> self(box);
    box->setText(text);
    box->raise();
    box->move(over->x(), box->y());
    box->show();
    cardlink::waitWithoutUserInput(0);
    if (!self) return;
    cardlink::pause(ms);
    if (!self) return;
    box->hide();
}

void placeEditorWindow(QWidget* window, const QString& section) {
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

} // namespace shell
