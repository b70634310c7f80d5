#include "link_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace cardlink {

void waitWithoutUserInput(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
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
