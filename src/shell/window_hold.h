#pragma once

// How a window outlives the handlers of it that are still running.
//
// Every card call of a handler waits in a nested event loop where timers and posted calls run (the main
// loop's own work waits in none: it suspends between its steps), so a window can be closed while one of
// its handlers is still on the stack (the link's error paths close every window,
// and Exit closes them all). The rule, written once here:
//
// - A handler that talks to the card or waits on a box holds its window (WindowHold) for as long as
//   it runs.
// - A held window can be closed: its close handler runs (once, however often the window is closed
//   afterwards) and it leaves the registry. It is deleted only when the last hold on it ends.
// - Each card call, box or wait answers whether the window is still open (waited.h); the handler asks
//   the answer before it goes on, and stops when the window is closed.
// - While a modal window runs, no other window is deleted either: beneath it waits the handler that
//   opened it, and a box of a window goes with its window.
// - A close request the user makes while a wait runs, a modal box is open or the window is held is
//   kept, and carried out once the operation is over.
//
// The registry keeps every window it tracks this way (keepWindow); a hold keeps any window it is
// taken on.
//
// How the rule is checked. Each wait checks as it begins that a hold answers for it (held_waits.h):
// every card procedure, every pause and reply wait, every box (also one answered ahead or skipped
// because the program ends), and every modal window however it is shown (modal_watch.h). A hold
// answers only for the code at the nesting level where it was taken, and only where a start admitted
// by the rule (command_gate.h) or the registry's opening of a window runs there, so a handler that an
// event starts inside another handler's wait or under its box needs its own; a command or value handler
// (onCommand, onValueChange) needs a hold on its own window, taken by its own code, not only one on a
// window it opens or one its value handlers take. The program's own parts that wait without a window
// stand in a named ProgramScope: start-up, the main loop's service and a kept close carried out. A wait
// that nothing answers for is logged (trivelm.holds, once per place) and goes on as before; in the tests
// it fails the test that made it. runModalWaiting takes the hold it runs for, so that a modal window is run
// only by code that holds one. Each wait answers a Waited (waited.h), which the code asks before it goes
// on (the compiler refuses one left unlooked-at; the run reports one destroyed or used unasked), and a
// wait that begins once the window whose hold answers for it has closed, or while a window is being
// made, is reported too. A modal window shown without the box functions (dialogs.h, runModalWaiting, the name
// input box) is reported as well: its answer would go unasked.

#include "held_waits.h"
#include "waited.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QDialog;

#include <optional>

namespace shell {

// Puts the window under the rule above: its close handler runs once, and its deletion waits for its
// holds and for any modal window.
void keepWindow(QWidget* window);

// Whether the window exists and is neither closed nor retired.
bool isOpen(const QWidget* window);

// Closes the window for good: it counts as closed even when its close handler refused, and it is
// deleted as soon as the rule above allows.
void retireWindow(QWidget* window);

// Whether a handler holds the window now.
bool isHeld(const QWidget* window);

// Emits closed() when a kept window closes or is retired (once per window).
class WindowKeeper : public QObject {
    Q_OBJECT
signals:
    void closed(QWidget* window);

private:
    friend WindowKeeper& windowKeeper();
    WindowKeeper() = default;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
WindowKeeper& windowKeeper();

class WindowHoldBase {
public:
    // Whether the hold answers for the waits of the code at its level, or only keeps the window (an
    // operation keeps its window for its whole run; its code holds it again at each step).
    enum class Answers { AtItsLevel, Not };
    explicit WindowHoldBase(QWidget* window, Answers answers = Answers::AtItsLevel);
    ~WindowHoldBase();
    WindowHoldBase(const WindowHoldBase&) = delete;
    WindowHoldBase& operator=(const WindowHoldBase&) = delete;

    // Whether the window is still open (see the free isOpen).
    bool isOpen() const { return shell::isOpen(m_window.data()); }
    explicit operator bool() const { return isOpen(); }

protected:
    QPointer<QWidget> m_window;
    bool m_held = false;

private:
    // Answers for the waits of the code at the level where the hold was taken (held_waits.h).
    std::optional<cardlink::HeldLevel> m_level;
};

// A handler's hold on its window: WindowHold hold(this); ... if (!link.Write...(...).windowOpen()) return;
// The hold itself answers too (if (!hold) return;), after a helper whose waits are another window's.
template <typename T> class WindowHold : public WindowHoldBase {
public:
    explicit WindowHold(T* window) : WindowHoldBase(window) {}
    // The window; it exists for as long as the hold lasts (open or not).
    T* operator->() const { return static_cast<T*>(m_window.data()); }
    T* data() const { return static_cast<T*>(m_window.data()); }
};

// Runs a window of the program's own as a modal window (the register dialog) for the handler that
// holds opener, and answers the dialog's result. The hold is asked for so that only code holding a
// window can call it; whether that hold answers for the code that calls it (its own window, at its own
// level) is checked as the dialog shows, as for any modal window (modal_watch.h).
cardlink::Waited<int> runModalWaiting(QDialog& dialog, const WindowHoldBase& opener);

} // namespace shell
