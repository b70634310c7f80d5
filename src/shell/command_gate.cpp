#include "command_gate.h"

#include "busy_probe.h"
#include "device_link.h"
#include "dialogs.h"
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

// A start that could not run when it was asked for, kept to run in its turn: a command or value change
// that met the keep-alive or earlier kept starts, and a window's close (Command::Closes, the close box,
// Exit) that met an operation, a modal box or a handler of its window.
struct KeptStart {
    QPointer<QObject> context;
    QPointer<QObject> source; // the button, menu item or control (for a close: its window)
    Command kind;
    std::function<void()> run;
};

struct StartQueue {
    QList<KeptStart> starts;
    bool running = false; // runKeptStarts is on the stack
    bool posted = false;  // a run is posted to the event loop
};

StartQueue& startQueue() {
    static StartQueue queue;
    return queue;
}

// Whether anything but the queue itself stands in the way of a start of context's window: a modal box
// over another window, a wait or an exchange (the keep-alive's among them).
bool startBlocked(const QObject* context) {
    if (const QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
        const QWidget* window = windowOf(context);
        if (window == nullptr || (window != modal && !modal->isAncestorOf(window))) return true;
    }
    return cardlink::inputMeetsAWait() || cardlink::openWaitsRunning() ||
           (cardlink::hasDeviceLink() && cardlink::deviceLink().exchangeRunning());
}

// Whether a kept close may be carried out now: nothing is in the way, no wait runs (a box of the
// window's own may be open above one), no handler of the window is on the stack, and no modal window
// but the window itself is open.
bool closeMayRunNow(const QWidget* window) {
    if (startBlocked(window) || cardlink::waitRunning() || isHeld(window)) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return modal == nullptr || modal == window;
}

// Runs the kept starts in the order they came, each once. A kept start whose window has closed, whose
// source has gone, is hidden or disabled, or that comes after Exit is dropped; one that something is
// still in the way of waits, and so does everything after it, until runKeptStartsSoon is asked again.
void runKeptStarts() {
    StartQueue& queue = startQueue();
    queue.posted = false;
    if (queue.running) return;
    queue.running = true;
    while (!queue.starts.isEmpty()) {
        const KeptStart& next = queue.starts.first();
        QWidget* window = windowOf(next.context);
        const bool closes = next.kind == Command::Closes;
        const bool gone = !next.context || (window != nullptr && !isOpen(window)) ||
                          (!closes && (cardlink::state().ExitRequested || !sourceUsable(next.source)));
        if (!gone && (closes ? !closeMayRunNow(window) : startBlocked(next.context))) break;
        const KeptStart start = queue.starts.takeFirst();
        if (gone) continue;
        if (closes) {
            const cardlink::ProgramScope scope("a kept close carried out");
            start.run();
        } else {
            start.run();
        }
    }
    queue.running = false;
}

// Whether a start of context's window comes after kept starts: a kept command or value change (of any
// window), or a kept close of its window or of the main window (Exit). A start made while a kept start
// runs (in its boxes) is that one's own business; a close is kept or carried out on its own.
bool waitsItsTurn(const QObject* context) {
    const StartQueue& queue = startQueue();
    if (queue.running) return false;
    const QWidget* window = windowOf(context);
    return std::any_of(queue.starts.cbegin(), queue.starts.cend(), [&](const KeptStart& start) {
        const QWidget* closing = windowOf(start.context);
        return start.kind == Command::Runs || closing == window ||
               (closing != nullptr && closing == mainWindow());
    });
}

void keepStart(QObject* context, QObject* source, Command kind, std::function<void()> run) {
    startQueue().starts.append({context, source, kind, std::move(run)});
    runKeptStartsSoon();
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
        if (window == nullptr || (window != modal && !modal->isAncestorOf(window)))
            return StartAnswer::Refused;
    }
    if (cardlink::inputMeetsAWait()) return StartAnswer::Refused;
    // The keep-alive's waits hold no input back, and no handler's wait runs under them: what starts
    // meanwhile, and after it while earlier starts are still kept, waits for its turn.
    if (cardlink::openWaitsRunning() || (!closing && waitsItsTurn(context))) return StartAnswer::Queued;
    if (cardlink::hasDeviceLink() && cardlink::deviceLink().exchangeRunning()) return StartAnswer::Refused;
    return StartAnswer::Now;
}

bool keptStartsWaiting() {
    return !startQueue().starts.isEmpty();
}

void runKeptStartsSoon() {
    StartQueue& queue = startQueue();
    if (queue.posted || queue.starts.isEmpty()) return;
    queue.posted = true;
    QTimer::singleShot(0, qApp, runKeptStarts);
}

void keepCloseRequest(QWidget* window) {
    if (!isOpen(window)) return;
    for (const KeptStart& start : startQueue().starts)
        if (start.kind == Command::Closes && start.context == window) return;
    keepStart(window, window, Command::Closes, [window = QPointer<QWidget>(window)] {
        if (window) window->close();
    });
}

void keepCloseRequestsDuringWaits() {
    cardlink::setCloseRequestHook([](QObject* receiver) {
        if (auto* widget = qobject_cast<QWidget*>(receiver); widget != nullptr && widget->isWindow())
            keepCloseRequest(widget);
    });
}

HandlerRuns::HandlerRuns(const QObject* receiver) : m_frame(windowOf(receiver)) {}

namespace detail {

bool admitStart(QObject* context, QObject* source, Command kind, std::function<void()> later) {
    // What the user can neither see nor use starts nothing, not even a kept close, whoever asks.
    if (!sourceUsable(source)) return false;
    switch (startAnswer(context, kind == Command::Closes)) {
    case StartAnswer::Now:
        return true;
    case StartAnswer::Queued:
        keepStart(context, source, kind, std::move(later));
        return false;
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
    cardlink::setOpenWaitsEndedHook(runKeptStartsSoon);
}

} // namespace shell
