#include "command_gate.h"

#include "busy_probe.h"
#include "device_link.h"
#include "held_waits.h"
#include "link_clock.h"
#include "module_state.h"
#include "window_hold.h"

#include <QApplication>
#include <QList>
#include <QTimer>
#include <QWidget>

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

bool sourceEnabled(const QObject* source) {
    if (const auto* action = qobject_cast<const QAction*>(source)) return action->isEnabled();
    if (source != nullptr && source->isWidgetType()) return static_cast<const QWidget*>(source)->isEnabled();
    return source != nullptr;
}

// Runs the starts kept during the keep-alive, in the order they came, each once and each asking the
// rule again: one whose window has closed, or whose button or menu item the keep-alive's outcome
// disabled, is dropped; one that meets a modal box left open by the one before it is dropped too.
void runKeptStarts() {
    QList<KeptStart> due;
    due.swap(keptStarts());
    for (const KeptStart& start : due) {
        if (!start.context || !start.source || !sourceEnabled(start.source)) continue;
        if (QWidget* window = windowOf(start.context); window != nullptr && !isOpen(window)) continue;
        if (detail::admitStart(start.context, start.source, start.kind, start.runHandler)) start.runHandler();
    }
}

// Told when the keep-alive has ended: the kept starts run once the main loop's pass has returned.
void keepAliveEnded() {
    if (keptStarts().isEmpty()) return;
    QTimer::singleShot(0, qApp, runKeptStarts);
}

} // namespace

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

} // namespace detail

void connectStartRule() {
    controls::setBusyProbe([](const QObject* control) { return startAnswer(control) != StartAnswer::Now; });
    cardlink::setInputKeepingEndedHook(keepAliveEnded);
}

} // namespace shell
