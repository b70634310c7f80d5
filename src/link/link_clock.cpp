#include "link_clock.h"

#include "held_waits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace cardlink {

namespace {

std::function<void(QObject*)> g_closeRequestKept;

// Sees every event of the application while a wait runs.
class InputFilter : public QObject {
public:
    // The deepest event loop level at which each running wait drops input, innermost last.
    QList<int> levels;
    // What an operation's box lets through.
    std::function<bool(const QObject*)> through;
    // Input taken in (dropped or kept) so far.
    int taken = 0;

    // Whether input arriving now meets a wait rather than a modal dialog's loop opened inside one.
    bool droppingNow() const {
        return !levels.isEmpty() && QThread::currentThread()->loopLevel() <= levels.last();
    }

    // The releases kept during the waits, delivered when the last one has ended.
    void deliverReleases() {
        std::vector<Release> releases;
        releases.swap(m_releases);
        for (Release& r : releases)
            if (r.receiver) QCoreApplication::postEvent(r.receiver, r.event.release());
    }


protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // A modal dialog's own loop inside the wait takes its input as usual, and so does a box an
        // operation waits for.
        if (!droppingNow() || letThrough(receiver)) return false;
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
            m_releases.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
            break;
        case QEvent::ShortcutOverride:
            // Taken by the focus: the key runs no shortcut (and its press is dropped next).
            event->accept();
            break;
        case QEvent::Close:
            if (!keepClose(receiver, event)) return false;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::Gesture:
        case QEvent::NativeGesture:
            break;
        default:
            return false;
        }
        ++taken;
        return true;
    }

private:
    bool letThrough(const QObject* receiver) const { return through && through(receiver); }

    // Only the close box's request is kept: its window passes it on to the window's widget as a
    // spontaneous event. The program's own closes reach the widget as plain events and go on.
    static bool keepClose(QObject* receiver, QEvent* event) {
        if (event->type() != QEvent::Close || !event->spontaneous() || !receiver->isWidgetType())
            return false;
        event->ignore();
        if (g_closeRequestKept) g_closeRequestKept(receiver);
        return true;
    }

    struct Release {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::vector<Release> m_releases;
};

QPointer<InputFilter> g_filter;

InputFilter* inputFilter() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return nullptr;
    if (!g_filter) g_filter = new InputFilter; // lives with the application
    if (g_filter->parent() != app) g_filter->setParent(app);
    return g_filter;
}

// Passes of pending events that take in no input before a drain ends, and passes at most: the platform
// reads held-back input from its own queue in one pass and delivers it in the next.
constexpr int kQuietDrainPasses = 2;
constexpr int kMaxDrainPasses = 16;

std::function<void()> g_droppingBegan, g_droppingEnded;

// A pass of an event loop of its own, ended by a zero timer: the X11 platform hands over the input it
// kept back from a wait's loop only in a pass that may wait, not in one of processEvents().
void eventLoopPass(QEventLoop::ProcessEventsFlags flags) {
    QEventLoop pass;
    QTimer::singleShot(0, &pass, &QEventLoop::quit);
    pass.exec(flags);
}

} // namespace

InputDroppingWait::InputDroppingWait(const char* what, Loop loop) {
    if (what != nullptr) checkHeldWait(what);
    InputFilter* filter = inputFilter();
    if (filter == nullptr) return;
    const bool first = filter->levels.isEmpty();
    filter->levels.append(QThread::currentThread()->loopLevel() + (loop == Loop::Own ? 1 : 0));
    if (!first) return;
    QCoreApplication::instance()->installEventFilter(filter);
    if (g_droppingBegan) g_droppingBegan();
}

InputDroppingWait::~InputDroppingWait() {
    if (!g_filter || g_filter->levels.isEmpty()) return;
    g_filter->levels.removeLast();
    if (!g_filter->levels.isEmpty()) return;
    QCoreApplication::instance()->removeEventFilter(g_filter);
    // Posted, they reach their windows once the handler has returned to the event loop (a later wait
    // of the same handler keeps them again).
    g_filter->deliverReleases();
    if (g_droppingEnded) g_droppingEnded();
}

int InputDroppingWait::loopFlags() const {
    return QEventLoop::ExcludeUserInputEvents;
}

void InputDroppingWait::drain() {
    if (!g_filter) {
        // Nothing is held back: one pass runs what is pending.
        eventLoopPass(QEventLoop::ProcessEventsFlags(loopFlags()));
        return;
    }
    for (int passes = 0, quiet = 0; quiet < kQuietDrainPasses && passes < kMaxDrainPasses; ++passes) {
        const int before = g_filter->taken;
        // What the platform kept back from the wait's loop would otherwise reach the windows after the
        // wait, as fresh input.
        eventLoopPass(QEventLoop::AllEvents);
        quiet = g_filter->taken == before ? quiet + 1 : 0;
    }
}

void setInputDroppingHooks(std::function<void()> began, std::function<void()> ended) {
    g_droppingBegan = std::move(began);
    g_droppingEnded = std::move(ended);
}

bool waitRunning() {
    return g_filter && !g_filter->levels.isEmpty();
}

bool busyNow() {
    return waitRunning() && !g_filter->through;
}

void letInputThrough(std::function<bool(const QObject*)> passes) {
    InputFilter* filter = inputFilter();
    if (filter == nullptr) return;
    filter->through = std::move(passes);
    // The pointer is no busy one over a box.
    if (g_droppingEnded) g_droppingEnded();
}

void stopLettingInputThrough() {
    if (!g_filter) return;
    g_filter->through = nullptr;
    if (busyNow() && g_droppingBegan) g_droppingBegan();
}

std::function<bool(const QObject*)> inputLetThrough() {
    return g_filter ? g_filter->through : nullptr;
}

bool inputLetThrough(const QObject* receiver) {
    return g_filter && g_filter->through && receiver != nullptr && g_filter->through(receiver);
}

int waitDepth() {
    return g_filter ? static_cast<int>(g_filter->levels.size()) : 0;
}

bool inputMeetsAWait() {
    return g_filter && g_filter->droppingNow();
}

void setCloseRequestHook(std::function<void(QObject*)> kept) {
    g_closeRequestKept = std::move(kept);
}

void waitWithoutUserInput(int ms) {
    InputDroppingWait wait("a pause");
    if (ms <= 0) {
        wait.drain();
        return;
    }
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The last fraction of a millisecond passes in single event passes.
    while (deadline.remainingTimeNSecs() > 0) {
        const int step = timerStepTowards(deadline);
        const auto flags = QEventLoop::ProcessEventsFlags(wait.loopFlags());
        if (step <= 0) {
            QCoreApplication::processEvents(flags);
            continue;
        }
        timer.start(step);
        loop.exec(flags);
    }
    wait.drain();
}

int timerStepTowards(const QDeadlineTimer& deadline) {
    const qint64 leftMs = std::max<qint64>(deadline.remainingTimeNSecs() / 1000000, 0);
    return static_cast<int>(leftMs > 4 ? leftMs - leftMs / 500 - 2 : leftMs);
}

void RecordingClock::pause(int ms) {
    m_events.append({Kind::Pause, ms});
    waitWithoutUserInput(static_cast<int>(ms * pauseScale));
}

int RecordingClock::pauseInterval(int ms) {
    m_events.append({Kind::Pause, ms});
    return static_cast<int>(ms * pauseScale);
}

int RecordingClock::replyTimerInterval(int ms) {
    m_events.append({Kind::ReplyTimer, ms});
    return static_cast<int>(ms * timerScale);
}

QList<int> RecordingClock::pauses() const {
    QList<int> result;
    for (const Event& e : m_events)
        if (e.kind == Kind::Pause) result.append(e.ms);
    return result;
}

} // namespace cardlink
