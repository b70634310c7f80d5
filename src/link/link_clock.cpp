#include "link_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace cardlink {

namespace {

std::function<void(QObject*)> g_closeRequestKept;

// Sees every event of the application while input is held.
class InputFilter : public QObject {
public:
    // The holds standing now.
    int holds = 0;
    // What an operation's box lets through.
    std::function<bool(const QObject*)> through;

    // The releases kept during the holds, delivered when the last one has ended.
    void deliverReleases() {
        std::vector<Release> releases;
        releases.swap(m_releases);
        for (Release& r : releases)
            if (r.receiver) QCoreApplication::postEvent(r.receiver, r.event.release());
    }


protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // A box an operation waits for takes its input as usual.
        if (holds == 0 || letThrough(receiver)) return false;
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

std::function<void()> g_droppingBegan, g_droppingEnded;

} // namespace

InputHold::InputHold() {
    InputFilter* filter = inputFilter();
    if (filter == nullptr) return;
    if (filter->holds++ > 0) return;
    QCoreApplication::instance()->installEventFilter(filter);
    if (g_droppingBegan) g_droppingBegan();
}

InputHold::~InputHold() {
    if (!g_filter || g_filter->holds == 0) return;
    if (--g_filter->holds > 0) return;
    QCoreApplication::instance()->removeEventFilter(g_filter);
    // Posted, they reach their windows once the program has returned to the event loop (a later hold
    // keeps them again).
    g_filter->deliverReleases();
    if (g_droppingEnded) g_droppingEnded();
}

void setInputDroppingHooks(std::function<void()> began, std::function<void()> ended) {
    g_droppingBegan = std::move(began);
    g_droppingEnded = std::move(ended);
}

bool inputHeld() {
    return g_filter && g_filter->holds > 0;
}

bool busyNow() {
    return inputHeld() && !g_filter->through;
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

void setCloseRequestHook(std::function<void(QObject*)> kept) {
    g_closeRequestKept = std::move(kept);
}

int timerStepTowards(const QDeadlineTimer& deadline) {
    const qint64 leftMs = std::max<qint64>(deadline.remainingTimeNSecs() / 1000000, 0);
    return static_cast<int>(leftMs > 4 ? leftMs - leftMs / 500 - 2 : leftMs);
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
