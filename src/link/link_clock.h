#pragma once

// Every fixed pause of the card protocol and every reply timer goes through one clock object, so
// that tests can see the exact schedule and run it in less than real time.

#include <QList>
#include <QtGlobal>

#include <functional>

class QDeadlineTimer;
class QObject;

namespace cardlink {

// While one stands, the program holds user input: a window's operation holds it for its whole run, and the
// main loop's work for its loss path (its box and the second after it). Windows repaint and timers fire,
// but no click or key re-enters the program: presses, double-clicks, wheel turns, key presses and pointer
// moves are dropped; mouse and key releases are kept and delivered once the last hold has ended, so that
// a value bar held by its arrow stops when the button is released during a step. A close request from a
// window's close box is turned away and handed to the close request hook. Input to a box the operation
// awaits goes through (letInputThrough).
class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

// Whether input is held now.
bool inputHeld();
// Whether the program is busy to the user: input is held and no box of an operation is up.
bool busyNow();

// Input whose receiver passes (a box an operation shows and waits for, with what lies in it) goes
// through while input is held, until it is stopped; the pointer is no busy one meanwhile.
void letInputThrough(std::function<bool(const QObject* receiver)> passes);
void stopLettingInputThrough();
// What input goes through now (an operation started from a box takes it away for its own run and gives it
// back afterwards), and whether receiver's input goes through.
std::function<bool(const QObject* receiver)> inputLetThrough();
bool inputLetThrough(const QObject* receiver);

// Told of a window's close request (its close box, or the window manager's close) that a hold has
// turned away, so that it can be carried out once the operation is over. Empty: the request is lost.
void setCloseRequestHook(std::function<void(QObject*)> kept);

// Told when input starts being held (the first hold begins) and when it stops (the last one has ended).
// Empty functions: nobody is told.
void setInputDroppingHooks(std::function<void()> began, std::function<void()> ended);

// The interval of the next timer on the way to a deadline: long timers fire a little late (about 1 ms per
// second), so it aims short of the deadline and closes the gap in shorter steps; 0 in its last
// millisecond. Every pause of the link steps this way, waited for or not.
int timerStepTowards(const QDeadlineTimer& deadline);

class LinkClock {
public:
    virtual ~LinkClock() = default;
    // A fixed pause of ms milliseconds: the interval its timer is to run.
    virtual int pauseInterval(int ms) = 0;
    // The interval to give a reply timer of ms milliseconds.
    virtual int replyTimerInterval(int ms) = 0;
    // Whether a pause may end once its interval has run out, msOver milliseconds ago; otherwise it is
    // asked again a millisecond later.
    virtual bool pauseMayEnd(qint64 msOver) {
        Q_UNUSED(msOver);
        return true;
    }
    // Told as such a pause ends.
    virtual void pauseEnded() {}
};

// Real time.
class RealClock : public LinkClock {
public:
    int pauseInterval(int ms) override { return ms; }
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

    int pauseInterval(int ms) override;
    int replyTimerInterval(int ms) override;

    const QList<Event>& events() const { return m_events; }
    QList<int> pauses() const;
    void clear() { m_events.clear(); }

private:
    QList<Event> m_events;
};

} // namespace cardlink
