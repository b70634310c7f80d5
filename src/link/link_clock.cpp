#include "link_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace cardlink {

void waitWithoutUserInput(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Long timers fire a little late (about 1 ms per second): aim short of the deadline, then close
    // the gap with shorter steps and, for the last fraction of a millisecond, single event passes.
    for (;;) {
        const qint64 leftNs = deadline.remainingTimeNSecs();
        if (leftNs <= 0) break;
        const qint64 leftMs = leftNs / 1000000;
        const qint64 step = leftMs > 4 ? leftMs - leftMs / 500 - 2 : leftMs;
        if (step <= 0) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            continue;
        }
        timer.start(static_cast<int>(step));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void RecordingClock::pause(int ms) {
    m_events.append({Kind::Pause, ms});
    waitWithoutUserInput(static_cast<int>(ms * pauseScale));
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
