/*
 * Marks windows with a dynamic property. On first use it installs an accessibility factory that
 * reports each marked widget as a QAccessibleWidget with the Window role and returns null for
 * every other object.
 */
#include "accessible_windows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace shell {

namespace {

constexpr char kShownAsFrame[] = "trivelmShownAsFrame";

// A window not marked goes on to Qt's own answer.
QAccessibleInterface* frameFactory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->property(kShownAsFrame).toBool()) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void showAsFrame(QWidget* window) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(frameFactory);
    }
    // The factory is installed once, however many windows are marked; the mark itself is read at
    // each factory call.
    window->setProperty(kShownAsFrame, true);
}

} // namespace shell
