#pragma once

// Every fixed pause of the card protocol and every reply timer goes through one clock object, so
// that tests can see the exact schedule and run it in less than real time.

#include <QList>

namespace cardlink {

// Processes events (repaints, timers, serial data) for ms milliseconds without taking user input;
// queued clicks and keys are delivered afterwards. With ms <= 0 it processes pending events once.
void waitWithoutUserInput(int ms);

class LinkClock {
public:
    virtual ~LinkClock() = default;
    // A fixed pause of ms milliseconds.
    virtual void pause(int ms) = 0;
    // The interval to give a reply timer of ms milliseconds.
    virtual int replyTimerInterval(int ms) = 0;
};

// Real time.
class RealClock : public LinkClock {
public:
    void pause(int ms) override { waitWithoutUserInput(ms); }
    int replyTimerInterval(int ms) override { return ms; }
};

// Records every pause and reply timer. Pauses are scaled by pauseScale (0: no waiting, pending
// events are still processed once) and reply timers by timerScale.
class RecordingClock : public LinkClock {
public:
    enum class Kind { Pause, ReplyTimer };
    struct Event {
        Kind kind;
        int ms;
        bool operator==(const Event&) const = default;
    };

    double pauseScale = 0.0;
    double timerScale = 1.0;

    void pause(int ms) override;
    int replyTimerInterval(int ms) override;

    const QList<Event>& events() const { return m_events; }
    QList<int> pauses() const;
    void clear() { m_events.clear(); }

private:
    QList<Event> m_events;
};

} // namespace cardlink
