#pragma once

// A run: coroutine code whose waits suspend it (a pause, a reply wait, a pass of events), resumed from
// the program's event loop once the wait is over, so that no loop is nested for it. The main loop's card
// work is one.
//
// The code of a run runs as its own (runAsOwn): its start, and each resume. While it does, Run::current()
// names it, and a wait made there suspends the coroutine and tells the run (suspend), whose resumeLater
// then resumes it. A run waits at one step at a time; a resume meant for a step it no longer waits at (a
// run ended meanwhile, its coroutine destroyed where it stood) finds nothing to resume. Code outside
// every run (a window's handler, for now) waits where it stands.

#include <QObject>

#include <coroutine>
#include <functional>

namespace cardlink {

class Run : public QObject {
public:
    explicit Run(QObject* parent = nullptr) : QObject(parent) {}
    ~Run() override;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The run whose code runs now; none outside every run, or where its code waits where it stands.
    static Run* current();

    // Runs code as the run's own: its waits suspend.
    void runAsOwn(const std::function<void()>& code);

    // A step of the run suspends: the number to resume it by.
    quint64 suspend();
    // Whether the run waits at a step.
    bool suspended() const { return m_suspendedAt != 0; }
    // The step is over: the run's coroutine is resumed from the event loop at handle, when the run still
    // waits at that step then.
    void resumeLater(std::coroutine_handle<> handle, quint64 step);
    // The step went (its coroutine was destroyed where it waited): no resume is meant for it any more.
    void stepGone(quint64 step);

    // While one stands, the code on the stack is no run's own: its waits wait where they stand.
    class Outside {
    public:
        Outside();
        ~Outside();
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;

    private:
        Run* m_before;
    };

protected:
    // What the run's own code runs inside (a scope of the program's around it); by default, nothing.
    virtual void around(const std::function<void()>& code) { code(); }

private:
    quint64 m_steps = 0;       // the steps it has suspended at so far
    quint64 m_suspendedAt = 0; // the step it waits at, by its number (0: none)
};

} // namespace cardlink
