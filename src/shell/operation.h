#pragma once

// A window's operation: what one of its commands or value changes does, written as one coroutine (Op)
// that awaits its card calls, pauses and boxes. The start rule starts it (command_gate.h); it runs free,
// resumed from the program's event loop, so no loop is nested for it.
//
// While it runs:
// - input to the program's windows is held (link_clock.h): presses, keys and wheel turns are dropped,
//   releases are delivered once it has ended; input to a box it waits for goes through. The pointer
//   shows busy after 0.3 s, but over its box;
// - nothing else starts (startAnswer refuses), and a close request made with a window's close box is
//   kept and carried out once it has ended;
// - its window lives, closed or not. A close the program makes (a lost link closes the windows, Exit)
//   closes it at once; the operation then ends at its next step of its own, where its coroutine is
//   destroyed instead of resumed. An exchange it has begun is carried to its end first.
//
// Its card calls send nothing more once the connection it started in has ended (connection.h). An
// exception that ends it is reported as a fault of the program.
//
// A value its code sets whose change handler is an operation too (a bar whose handler writes to the
// card) is a part of it: that handler's coroutine starts at once, and the code awaits it where it set
// the value (co_await setting(...)) before it goes on. A part left unawaited ends the program at the
// operation's next step: two parts of one operation would talk to the card at once.

#include "link_task.h"
#include "run.h"
#include "window_hold.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace cardlink {
class InputHold;
}

namespace shell {

// What a handler that is an operation returns.
using Op = cardlink::LinkTask<void>;

class Operation : public cardlink::Run {
public:
    ~Operation() override;

    // Starts make's coroutine as an operation of window's, as the start rule does at an idle moment: it
    // runs free, resumed from the program's event loop. Answers it, until it is deleted once it has ended.
    static QPointer<Operation> start(QWidget* window, const std::function<Op()>& make);
    // Starts make's coroutine as an operation of window's, running free over the operation whose code
    // runs now, which awaits its end: for an operation that opens a window and waits for that window's
    // opening (window_registry.h).
    static cardlink::Awaited<void> over(QWidget* window, std::function<Op()> make);
    // The operation running free now, or none.
    static Operation* running();
    // The operation whose own code runs now, or none.
    static Operation* current();
    // Runs then once no operation runs over run (one started from a box that run waits for): at once
    // when none does, or when run is no operation.
    static void whenOnTop(cardlink::Run* run, std::function<void()> then);
    // Takes the coroutine of a value handler that the operation's code has set off (see above).
    void takePart(const std::function<Op()>& make);
    // Awaits the parts taken since the last such wait, in the order they started.
    cardlink::Awaited<void> parts();
    // For the tests: told of each operation started, once its first steps have run; a test's hook
    // handles events until it has ended, so that a click returns once its operation has ended. Answers
    // the hook it replaces.
    static std::function<void(Operation*)> setStartHook(std::function<void(Operation*)> hook);

    QWidget* window() const { return m_window.data(); }
    // Whether it has ended, and then is called as it ends (at once when it has).
    bool over() const { return m_over; }
    void whenOver(std::function<void()> then);

    void beforeOwnStep() override;
    bool connectionEnded() const override;

protected:
    bool goesOn() const override;
    void endsHere() override;

private:
    explicit Operation(QWidget* window);
    // Starts make's coroutine as an operation of window's that runs free, resumed from the program's
    // event loop; answers it (deleted once it has ended).
    static Operation* startFree(QWidget* window, const std::function<Op()>& make);
    // Waits, suspended, until the operation has ended.
    class Ends;
    static cardlink::LinkTask<void> endOf(QPointer<Operation> op);
    void takeInputFromABoxBeneath();
    // Runs make as the operation's own code, up to its first step.
    void begin(const std::function<Op()>& make);
    // The coroutine has ended (returned, thrown or been destroyed where it stood).
    void ended();

    QPointer<QWidget> m_window;
    std::optional<WindowHold> m_keep; // the window kept until the operation has ended
    quint64 m_connection;
    std::unique_ptr<cardlink::InputHold> m_input; // input held for the whole run
    std::function<bool(const QObject*)> m_boxBeneath;     // what a box beneath let through before it
    std::list<std::function<Op()>> m_makers; // the handlers whose coroutines run, kept where they stand
    Op m_task;
    std::vector<Op> m_parts; // taken, not yet awaited
    bool m_over = false;
    std::function<void()> m_told; // the operation that awaits it, told once it has ended
    std::vector<std::function<void()>> m_whenOver;
    std::vector<std::function<void()>> m_whenOnTop; // waiting for the operations over this one to end
};

// Runs set (code that sets a value) and awaits the work its change handlers set off: for an operation's
// code only.
cardlink::Awaited<void> setting(const std::function<void()>& set);

} // namespace shell
