#pragma once

// Who answers for a wait.
//
// Every wait of the program (a card procedure, a pause, a reply wait, a box, a modal window's loop)
// runs events while the code that started it is still on the stack, so the window that code belongs
// to can be closed meanwhile. The code that waits therefore holds its window (the shell's
// WindowHold), which keeps the window until the wait is over and tells the code afterwards whether
// it is still open; or it runs in one of the program's own scopes that wait without a window
// (ProgramScope: start-up, the main loop's service), each named where it stands.
//
// A hold answers only for the code at the nesting level where it was taken: the event loop level and
// the number of waits on the stack (NestingLevel). An event delivered inside a wait or under a box runs
// deeper, so a handler it starts answers for its own waits, whatever its callers further down hold.
// Where the handler running at a level is known to be a window's (HandlerFrame: the shell's commands
// and value handlers, and a window's opening, which is the opened window's), only a hold on that window
// taken by that handler answers for it: a hold its callee takes on another window (one it opens and
// reads) does not keep the handler's own window,
// and a value handler that it runs at once by setting a value (which waits as part of it) holds for
// itself, not for its caller. Where no handler runs at a level, only a program scope answers: a hold
// there was taken by code that nothing admitted (a signal connected past the shell's start rule, a
// timer), and answers for nothing: its wait is told as a start that did not go through the rule.
//
// Every wait calls checkHeldWait first. One that nobody answers for is told to the hook
// (setWaitFaultHook); without a hook it is logged to the category trivelm.holds, once per place. The
// wait itself goes on as it would have either way. The same way are told a wait begun while a window
// is being made (no constructor waits), a wait begun once the window whose hold answers for it has
// closed (the code went on after an earlier wait without stopping), and the answers of waits that were
// not asked (waited.h).

#include <QList>
#include <QString>

#include <functional>

class QObject;

namespace cardlink {

// Where the code running now stands: the event loop level and the number of waits that hold input.
struct NestingLevel {
    int loopLevel = 0;
    int waits = 0;
    bool operator==(const NestingLevel&) const = default;
};
NestingLevel currentNestingLevel();

// While one stands, the waits of the code at the nesting level where it was made are answered for, for
// window (a window's hold; the shell's window holds make one each) or for any handler (no window).
class HeldLevel {
public:
    explicit HeldLevel(const QObject* window = nullptr);
    ~HeldLevel();
    HeldLevel(const HeldLevel&) = delete;
    HeldLevel& operator=(const HeldLevel&) = delete;

private:
    NestingLevel m_level;
    const QObject* m_window;
    qsizetype m_handlers;
};

// While one stands, the code at the nesting level where it was made is a handler's own, of window
// (nullptr: of no known window): a hold on window at this level answers for its waits. shell::HandlerRuns
// stands one for each handler the start rule runs.
class HandlerFrame {
public:
    explicit HandlerFrame(const QObject* window);
    // The frame of an operation that started in connection and runs again after a step.
    HandlerFrame(const QObject* window, quint64 connection);
    ~HandlerFrame();
    HandlerFrame(const HandlerFrame&) = delete;
    HandlerFrame& operator=(const HandlerFrame&) = delete;

private:
    NestingLevel m_level;
    const QObject* m_window;
    quint64 m_serial;
    quint64 m_connection;
};

// Whether a handler running now started in a connection that has ended (connection.h): the code running
// now is part of an operation that sends nothing more.
bool aRunningHandlersConnectionEnded();

// Whether the code running now is the innermost running handler's own (not an event that reached the
// program inside one of its waits or under one of its boxes).
bool insideRunningHandler();

// A part of the program that waits without a window of its own, named by why it may: while one
// stands, the waits of its own code at its nesting level are answered for (a window's handler that
// runs there still holds its window).
class ProgramScope {
public:
    explicit ProgramScope(const char* reason) : m_reason(reason) {}
    const char* reason() const { return m_reason; }

private:
    const char* m_reason;
    HeldLevel m_level;
};

// One wait made of several (a card procedure with its pauses, its reply wait and its error path's
// boxes): checked once as it begins, with what naming it; the waits inside it at its level are its own
// and not checked again.
class CheckedWait {
public:
    explicit CheckedWait(const char* what);
    ~CheckedWait();
    CheckedWait(const CheckedWait&) = delete;
    CheckedWait& operator=(const CheckedWait&) = delete;

private:
    NestingLevel m_level;
};

// While one stands, a window is being made (the window registry's factory, the main window's maker):
// any wait that begins meanwhile is a wait in a constructor, held or not. A window whose making needs a
// card call or a box is made first and then loaded by its maker, holding.
class WindowMaking {
public:
    WindowMaking();
    ~WindowMaking();
    WindowMaking(const WindowMaking&) = delete;
    WindowMaking& operator=(const WindowMaking&) = delete;
};

// Whether a hold or a program scope answers for a wait made now.
bool waitHeldNow();

// What answers for a wait made now: the hold or program scope taken last at the waiting code's level; but
// where the innermost window's handler at that level holds nothing of its own, that handler's window (so
// an answer of an opening that took no hold says whether the window being opened is still open).
struct Answerer {
    enum class Kind { Nothing, Window, Program };
    Kind kind = Kind::Nothing;
    const QObject* window = nullptr; // Window: the held window
};
Answerer answererNow();

// How to tell whether a window is open: the shell's windows close before they are deleted. Set once by
// the shell; without it every window counts as open.
void setWindowOpenQuery(std::function<bool(const QObject* window)> query);
// Whether the window is open (nullptr, deleted: not).
bool windowOpenNow(const QObject* window);

// Called by every wait before it begins; what names the wait ("a pause", "the card procedure
// ReadRegisters", "a message box"). Tells the hook when nothing answers for it, when a window is being
// made, and when the window whose hold answers for it has closed.
void checkHeldWait(const char* what);

// A broken rule of the waits: what broke it ("a pause", "the answer of a message box"), where (the
// program's own calls on the stack, one a line, each with its file and line; call_place.h: two made
// from the same place have the same place text), and the rule it broke, said as what it did ("ran
// without a hold on its window, ...").
struct WaitFault {
    QString what;
    QString place;
    QString fault;
};

// Tells the hook (or the log) of what broke a rule of the waits: fault says what it did.
void reportWaitFault(const QString& what, const char* fault);

// Told of every broken rule of the waits. Empty: each place is logged once. Answers the hook it
// replaces.
std::function<void(const WaitFault&)> setWaitFaultHook(std::function<void(const WaitFault&)> hook);

} // namespace cardlink
