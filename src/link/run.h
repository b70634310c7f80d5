#pragma once

// A run: coroutine code whose waits suspend it (a pause, a reply wait, a pass of events, a box), resumed
// from the program's event loop once the wait is over, so that no loop is nested for it. A window's
// operation is one (shell/operation.h), and so is the main loop's card work.
//
// The code of a run runs as its own (runAsOwn): its start, and each resume. While it does, Run::current()
// names it, and a wait made there suspends the coroutine and tells the run (suspend), whose resumeLater
// then resumes it. A run may wait at steps inside each other (its own code awaits an exchange, whose
// steps wait in turn); a resume meant for a step it no longer waits at (a run ended meanwhile, its
// coroutine destroyed where it stood) finds nothing to resume. A wait made by code outside every run ends
// the program: such code belongs to a run.
//
// A run may end at a step of its own code (goesOn): there, once the step is over, its coroutine is
// ended (endsHere) instead of resumed. A window's operation ends so once its window has closed. The
// steps inside a card exchange resume unchecked: an exchange that has begun is carried to its end.

#include "link_task.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>

class QString;

namespace cardlink {

// What an exception that ended a run says of itself.
QString describeException(const std::exception_ptr& error);

class Run : public QObject {
public:
    explicit Run(QObject* parent = nullptr) : QObject(parent) {}
    ~Run() override;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The run whose code runs now; none outside every run.
    static Run* current();

    // Runs code as the run's own: its waits suspend.
    void runAsOwn(const std::function<void()>& code);

    // A step of the run suspends: the number to resume it by.
    quint64 suspend();
    // Whether the run waits at a step.
    bool suspended() const { return !m_waitingAt.isEmpty(); }
    // The step is over: the run's coroutine is resumed from the event loop at handle, when the run still
    // waits at that step then.
    enum class Resume {
        Always,     // a step inside an exchange
        UnlessEnds, // a step of the run's own code: the run ends there when it does not go on
    };
    void resumeLater(std::coroutine_handle<> handle, quint64 step, Resume how = Resume::Always);
    // The step went (its coroutine was destroyed where it waited): no resume is meant for it any more.
    void stepGone(quint64 step);

protected:
    // Whether the run goes on at a step of its own code; by default, always.
    virtual bool goesOn() const { return true; }
    // Ends the run where it waits (a step of its own code, where it does not go on).
    virtual void endsHere() {}

public:
    // Told as the run's own code is about to wait at a step of its own (Awaited).
    virtual void beforeOwnStep() {}
    // Whether the connection the run started in has ended (connection.h): its exchanges send nothing more.
    virtual bool connectionEnded() const { return false; }

private:
    quint64 m_steps = 0;          // the steps it has suspended at so far
    QList<quint64> m_waitingAt;   // the steps it waits at, by their numbers
};

// What a run's own code awaits of work that goes on apart from its code (a card procedure, a pause, a
// box): the run waits at a step of its own until that work has ended, and there goes on or ends
// (goesOn). Awaited outside every run, it ends the program: such code belongs to a run.
template <typename T> class [[nodiscard]] Awaited {
public:
    explicit Awaited(LinkTask<T> task) : m_task(std::move(task)) {}
    Awaited(Awaited&&) noexcept = default;
    Awaited(const Awaited&) = delete;
    Awaited& operator=(const Awaited&) = delete;
    ~Awaited() {
        if (m_step != 0 && m_run) m_run->stepGone(m_step);
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        m_run = Run::current();
        if (m_run == nullptr) qFatal("A card call, pause or box was awaited by code outside every run.");
        m_run->beforeOwnStep();
        m_step = m_run->suspend();
        m_task.whenEnded([run = m_run, awaiting, step = m_step] {
            run->resumeLater(awaiting, step, Run::Resume::UnlessEnds);
        });
    }
    T await_resume() {
        m_step = 0;
        return m_task.result();
    }

private:
    LinkTask<T> m_task;
    QPointer<Run> m_run;
    quint64 m_step = 0;
};

} // namespace cardlink
