#include "command_gate.h"

#include "busy_probe.h"
#include "device_link.h"
#include "dialogs.h"
#include "link_clock.h"
#include "module_state.h"
#include "ucBitsField.h"
#include "window_hold.h"

#include <QApplication>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace shell {

namespace {

QWidget* windowOf(const QObject* context) {
    if (context == nullptr || !context->isWidgetType()) return nullptr;
    return static_cast<const QWidget*>(context)->window();
}

// The index of the signal that starts a command, kept on its source so that it goes with it.
constexpr char kCommandSignal[] = "trivelmCommandSignal";

CommandWatch& commandWatch() {
    static CommandWatch watch;
    return watch;
}

// The windows whose close requests are kept, in the order the requests came, and whether a run of them
// is posted to the event loop.
struct KeptCloses {
    QList<QPointer<QWidget>> windows;
    bool running = false;
    bool posted = false;
};

KeptCloses& keptCloses() {
    static KeptCloses kept;
    return kept;
}

// Whether a modal box is open over context's window (nullptr: over any window).
bool modalOver(const QObject* context) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return false;
    const QWidget* window = windowOf(context);
    return window == nullptr || (window != modal && !modal->isAncestorOf(window));
}

// Whether a kept close may be carried out now: no operation runs (a box of the window's own may be open
// over one), nothing keeps the window, and no modal window but the window itself is open.
bool closeMayRunNow(const QWidget* window) {
    if (cardlink::inputHeld() || isHeld(window)) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return modal == nullptr || modal == window;
}

// Carries out the kept closes in the order they came, each once; one whose window has closed meanwhile
// is dropped. One that something is still in the way of waits, and so does everything after it, until
// runKeptClosesSoon is asked again.
void runKeptCloses() {
    KeptCloses& kept = keptCloses();
    kept.posted = false;
    if (kept.running) return;
    kept.running = true;
    while (!kept.windows.isEmpty()) {
        QWidget* window = kept.windows.first();
        const bool gone = window == nullptr || !isOpen(window);
        if (!gone && !closeMayRunNow(window)) break;
        kept.windows.removeFirst();
        if (gone) continue;
        window->close();
    }
    kept.running = false;
}

bool widgetUsable(const QWidget* widget) {
    // Shown is shown with every widget it lies in, its window too; enabled likewise.
    return widget->isEnabled() && widget->isVisible();
}

bool actionUsable(const QAction* action) {
    // A hidden item is not enabled either.
    if (!action->isEnabled()) return false;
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
    // Every other source is a control or a window.
    return source->isWidgetType() && widgetUsable(static_cast<const QWidget*>(source));
}

StartAnswer startAnswer(const QObject* context, bool closing) {
    if (cardlink::state().ExitRequested && !closing) return StartAnswer::Refused;
    // A modal box takes the program's starts for itself, those of its own window aside. Input held for an
    // operation is dropped, and so is a start made past it (a screen reader's press); but for a start in a
    // box an operation waits for (its dialog's own commands).
    if (modalOver(context)) return StartAnswer::Refused;
    if (cardlink::inputHeld() && !cardlink::inputLetThrough(windowOf(context))) return StartAnswer::Refused;
    return StartAnswer::Now;
}

void runKeptClosesSoon() {
    KeptCloses& kept = keptCloses();
    if (kept.posted || kept.windows.isEmpty()) return;
    kept.posted = true;
    QTimer::singleShot(0, qApp, runKeptCloses);
}

void keepCloseRequest(QWidget* window) {
    if (!isOpen(window) || keptCloses().windows.contains(window)) return;
    keptCloses().windows.append(window);
    runKeptClosesSoon();
}

void keepCloseRequestsDuringOperations() {
    cardlink::setCloseRequestHook([](QObject* receiver) {
        if (auto* widget = qobject_cast<QWidget*>(receiver); widget != nullptr && widget->isWindow())
            keepCloseRequest(widget);
    });
}

QList<CommandSource> commandsOf(const QWidget* window) {
    QList<CommandSource> commands;
    if (window == nullptr) return commands;
    for (QObject* o : window->findChildren<QObject*>()) {
        const QVariant signal = o->property(kCommandSignal);
        if (signal.isValid()) commands.append({o, o->metaObject()->method(signal.toInt())});
    }
    return commands;
}

CommandWatch setCommandWatch(CommandWatch watch) {
    return std::exchange(commandWatch(), std::move(watch));
}

namespace {
// The handlers that are no operation on the stack.
int g_handlersRunning = 0;
} // namespace

HandlerRuns::HandlerRuns(const QObject* /*receiver*/) {
    ++g_handlersRunning;
}

HandlerRuns::~HandlerRuns() {
    --g_handlersRunning;
}

bool insideRunningHandler() {
    return g_handlersRunning > 0 || Operation::current() != nullptr;
}

namespace detail {

void keepCommand(QObject* source, const QMetaMethod& signal) {
    source->setProperty(kCommandSignal, signal.methodIndex());
}

void commandStarts(const QObject* context, const QObject* source) {
    if (const CommandWatch& watch = commandWatch()) watch(windowOf(context), source);
}

bool admitStart(QObject* context, QObject* source, Command kind) {
    // What the user can neither see nor use starts nothing, not even a kept close, whoever asks.
    if (!sourceUsable(source)) return false;
    if (startAnswer(context, kind == Command::Closes) == StartAnswer::Now) return true;
    if (kind == Command::Closes) {
        if (QWidget* window = windowOf(context)) keepCloseRequest(window);
    }
    return false;
}

QWidget* startsIn(QObject* context) {
    return windowOf(context);
}

QObject* changedControl(ucBitsFieldArray* array, int index) {
    return array->at(index);
}

} // namespace detail

void connectStartRule() {
    controls::setBusyProbe([](const QObject* control) { return startAnswer(control) != StartAnswer::Now; });
}

} // namespace shell
