#include "command_gate.h"

#include "device_link.h"
#include "link_clock.h"
#include "module_state.h"
#include "window_hold.h"

#include <QApplication>
#include <QWidget>

namespace shell {

namespace {

QWidget* windowOf(const QObject* context) {
    if (context == nullptr || !context->isWidgetType()) return nullptr;
    return static_cast<const QWidget*>(context)->window();
}

} // namespace

bool commandMayStart(const QObject* context) {
    if (cardlink::state().ExitRequested) return false;
    // A modal box takes the program's commands for itself, the commands of its own window aside.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
        const QWidget* window = windowOf(context);
        if (window == nullptr || (window != modal && !modal->isAncestorOf(window))) return false;
    }
    if (cardlink::inputHeldNow()) return false;
    return !cardlink::hasDeviceLink() || !cardlink::deviceLink().exchangeRunning();
}

namespace detail {

bool admitCommand(QObject* context, Command kind) {
    if (commandMayStart(context)) return true;
    if (kind == Command::Closes) {
        if (QWidget* window = windowOf(context)) keepCloseRequest(window);
    }
    return false;
}

} // namespace detail

} // namespace shell
