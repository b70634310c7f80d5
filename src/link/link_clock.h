#pragma once

// Every fixed pause of the card protocol and every reply timer goes through one clock object, so
// that tests can see the exact schedule and run it in less than real time.

#include <QList>
#include <QtGlobal>

#include <functional>

class QDeadlineTimer;
class QObject;

namespace cardlink {

// While one stands, a wait of the card protocol runs (a pause, a reply wait, one pass of pending
// events): the handler that called it is still on the stack. Windows repaint and timers fire, but no
// click or key re-enters the program: presses, double-clicks, wheel turns, key presses and pointer moves
// are dropped; mouse and key releases are kept and delivered once the last wait has ended, so that a
// value bar held by its arrow stops when the button is released during a step. A close request from a
// window's close box is turned away and handed to the close request hook. The wait's own loop excludes
// user input, so the platform keeps what arrives meanwhile queued; drain() takes it in through the wait
// (and drops it) before the wait ends, so that it is not replayed after the handler. A modal dialog
// opened inside a wait takes its input. What names the wait for the check that a hold answers for it
// (checkHeldWait, held_waits.h).
class InputDroppingWait {
public:
    // Whether the wait runs an event loop of its own (a pause, a reply wait), or none: a window's
    // operation, whose steps suspend it, holds input at its own level for its whole run.
    enum class Loop { Own, None };
    explicit InputDroppingWait(const char* what, Loop loop = Loop::Own);
    ~InputDroppingWait();
    InputDroppingWait(const InputDroppingWait&) = delete;
    InputDroppingWait& operator=(const InputDroppingWait&) = delete;

    // Processes pending events, held-back user input included, until none is left.
    void drain();
    // The flags the wait's own event loop runs with.
    int loopFlags() const;
};

// Whether a wait that drops input runs, that is, whether the code that sees it runs inside a handler's
// wait.
bool waitRunning();
// Whether the program is busy to the user: a wait runs and no box of an operation is up.
bool busyNow();

// Input whose receiver passes (a box an operation shows and waits for, with what lies in it) goes
// through while the operation holds input, until it is stopped; the pointer is no busy one meanwhile.
void letInputThrough(std::function<bool(const QObject* receiver)> passes);
void stopLettingInputThrough();
// What input goes through now (an operation started from a box takes it away for its own run and gives it
// back afterwards), and whether receiver's input goes through.
std::function<bool(const QObject* receiver)> inputLetThrough();
bool inputLetThrough(const QObject* receiver);
// How many waits are on the stack (0 outside them).
int waitDepth();

// Whether input that arrives now meets a wait: a wait runs, and no modal dialog opened inside it has
// a loop of its own. A window's command asks it before it starts, however it was started.
bool inputMeetsAWait();

// Told of a window's close request (its close box, or the window manager's close) that a wait has
// turned away, so that it can be carried out once the operation is over. Empty: the request is lost.
void setCloseRequestHook(std::function<void(QObject*)> kept);

// Told when waits start dropping user input (the first one begins) and when
// they stop (the last one has ended). A handler with several exchanges ends one wait and begins the next
// without returning to the event loop in between. Empty functions: nobody is told.
void setInputDroppingHooks(std::function<void()> began, std::function<void()> ended);

// Processes events (repaints, timers, serial data) for ms milliseconds under an InputDroppingWait: clicks and
// keys that arrive meanwhile are dropped, releases delivered after the wait. With ms <= 0 it processes
// pending events once.
void waitWithoutUserInput(int ms);

// The interval of the next timer on the way to a deadline: long timers fire a little late (about 1 ms per
// second), so it aims short of the deadline and closes the gap in shorter steps; 0 in its last
// millisecond. Every pause of the link steps this way, waited for or not.
int timerStepTowards(const QDeadlineTimer& deadline);

class LinkClock {
public:
    virtual ~LinkClock() = default;
    // A fixed pause of ms milliseconds, waited for here (a handler's exchange).
    virtual void pause(int ms) = 0;
    // The same pause taken by an exchange that does not wait for it here (the main loop's own): the
    // interval its timer is to run.
    virtual int pauseInterval(int ms) = 0;
    // The interval to give a reply timer of ms milliseconds.
    virtual int replyTimerInterval(int ms) = 0;
    // Whether a pause not waited for here may end once its interval has run out, msOver milliseconds
    // ago; otherwise it is asked again a millisecond later.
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
    void pause(int ms) override { waitWithoutUserInput(ms); }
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

    void pause(int ms) override;
    int pauseInterval(int ms) override;
    int replyTimerInterval(int ms) override;

    const QList<Event>& events() const { return m_events; }
    QList<int> pauses() const;
    void clear() { m_events.clear(); }

private:
    QList<Event> m_events;
};

} // namespace cardlink
