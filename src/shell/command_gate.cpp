#include "command_gate.h"

#include "busy_probe.h"
#include "device_link.h"
#include "held_waits.h"
#include "link_clock.h"
#include "module_state.h"
#include "ucBitsField.h"
#include "window_hold.h"

#include <QApplication>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace shell {

namespace {

QWidget* windowOf(const QObject* context) {
    if (context == nullptr || !context->isWidgetType()) return nullptr;
    return static_cast<const QWidget*>(context)->window();
}

// Where a running handler's own code runs: the event loop level and the number of waits on the stack
// when it started. An event that reaches the program inside one of its waits or boxes runs deeper.
using Frame = cardlink::NestingLevel;

QList<Frame>& runningHandlers() {
    static QList<Frame> frames;
    return frames;
}

// A start that met the keep-alive, run once the keep-alive has ended.
struct KeptStart {
    QPointer<QObject> context;
    QPointer<QObject> source;
    Command kind;
    std::function<void()> runHandler;
};

QList<KeptStart>& keptStarts() {
    static QList<KeptStart> kept;
    return kept;
}

// Runs the starts kept during the keep-alive, in the order they came, each once and each asking the
// rule again: one whose window has closed, or whose button or menu item the keep-alive's outcome
// disabled, is dropped; one that meets a modal box left open by the one before it is dropped too.
void runKeptStarts() {
    QList<KeptStart> due;
    due.swap(keptStarts());
    for (const KeptStart& start : due) {
        if (!start.context || !start.source || !sourceUsable(start.source)) continue;
        if (QWidget* window = windowOf(start.context); window != nullptr && !isOpen(window)) continue;
        if (detail::admitStart(start.context, start.source, start.kind, start.runHandler)) start.runHandler();
    }
}

// Told when the keep-alive has ended: the kept starts run once the main loop's pass has returned.
void keepAliveEnded() {
    if (keptStarts().isEmpty()) return;
    QTimer::singleShot(0, qApp, runKeptStarts);
}

bool widgetUsable(const QWidget* widget) {
    // Shown is shown with every widget it lies in, its window too; enabled likewise.
    return widget->isEnabled() && widget->isVisible();
}

bool actionUsable(const QAction* action) {
    if (!action->isEnabled() || !action->isVisible()) return false;
    const QList<QObject*> places = action->associatedObjects();
    return std::any_of(places.cbegin(), places.cend(), [action](const QObject* place) {
        // An item of a menu that is open, or that its own item in a menu bar or menu opens.
        if (const auto* menu = qobject_cast<const QMenu*>(place))
            return menu->isVisible() || (menu->menuAction() != action && actionUsable(menu->menuAction()));
        // An item of a menu bar (one the desktop shows for its window, too), a tool bar's button, or a
        // window's own shortcut.
        if (const auto* bar = qobject_cast<const QMenuBar*>(place); bar != nullptr && bar->isNativeMenuBar())
            return bar->isEnabled() && bar->window()->isVisible();
        return place->isWidgetType() && widgetUsable(static_cast<const QWidget*>(place));
    });
}

} // namespace

bool sourceUsable(const QObject* source) {
    if (source == nullptr) return false;
    if (const auto* action = qobject_cast<const QAction*>(source)) return actionUsable(action);
    if (source->isWidgetType()) return widgetUsable(static_cast<const QWidget*>(source));
    // Of no window's own (a timer, a control array): what it lies in.
    for (const QObject* up = source->parent(); up != nullptr; up = up->parent())
        if (up->isWidgetType()) return widgetUsable(static_cast<const QWidget*>(up));
    return true;
}

StartAnswer startAnswer(const QObject* context, bool closing) {
    if (cardlink::state().ExitRequested && !closing) return StartAnswer::Refused;
    // A modal box takes the program's starts for itself, those of its own window aside.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
        const QWidget* window = windowOf(context);
        if (window == nullptr || (window != modal && !modal->isAncestorOf(window))) return StartAnswer::Refused;
    }
    if (cardlink::inputHeldNow()) return StartAnswer::Refused;
    // The keep-alive's waits keep input rather than drop it: no handler's wait runs under it.
    if (cardlink::keepingInput()) return StartAnswer::AfterKeepAlive;
    if (cardlink::hasDeviceLink() && cardlink::deviceLink().exchangeRunning()) return StartAnswer::Refused;
    return StartAnswer::Now;
}

HandlerRuns::HandlerRuns(const QObject* receiver) : m_level(windowOf(receiver)) {
    runningHandlers().append(cardlink::currentNestingLevel());
}

HandlerRuns::~HandlerRuns() {
    runningHandlers().removeLast();
}

bool insideRunningHandler() {
    const QList<Frame>& frames = runningHandlers();
    return !frames.isEmpty() && frames.last() == cardlink::currentNestingLevel();
}

namespace detail {

bool admitStart(QObject* context, QObject* source, Command kind, std::function<void()> later) {
    // What the user can neither see nor use starts nothing, not even a kept close, whoever asks.
    if (!sourceUsable(source)) return false;
    switch (startAnswer(context)) {
    case StartAnswer::Now:
        return true;
    case StartAnswer::AfterKeepAlive:
        if (kind == Command::Runs) {
            keptStarts().append({context, source, kind, std::move(later)});
            return false;
        }
        break;
    case StartAnswer::Refused:
        break;
    }
    if (kind == Command::Closes) {
        if (QWidget* window = windowOf(context)) keepCloseRequest(window);
    }
    return false;
}

QObject* changedControl(ucBitsFieldArray* array, int index) {
    return array->at(index);
}

} // namespace detail

void connectStartRule() {
    controls::setBusyProbe([](const QObject* control) { return startAnswer(control) != StartAnswer::Now; });
    cardlink::setInputKeepingEndedHook(keepAliveEnded);
}

} // namespace shell
