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
// Where the handler running at a level is known to be a window's (HandlerLevel: the shell's commands
// and value handlers), only a hold on that window taken by that handler answers for it: a hold its
// callee takes on another window (one it opens and reads) does not keep the handler's own window,
// and a value handler that it runs at once by setting a value (which waits as part of it) holds for
// itself, not for its caller. Where no handler runs at a level, only a program scope answers: a hold
// there was taken by code that nothing admitted (a signal connected past the shell's start rule, a
// timer), and answers for nothing.
//
// Every wait calls checkHeldWait first. One that nobody answers for is told to the hook
// (setUnheldWaitHook); without a hook it is logged to the category trivelm.holds, once per place. The
// wait itself goes on as it would have either way.

#include <QString>

#include <functional>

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
    explicit HeldLevel(const void* window = nullptr);
    ~HeldLevel();
    HeldLevel(const HeldLevel&) = delete;
    HeldLevel& operator=(const HeldLevel&) = delete;

private:
    NestingLevel m_level;
    const void* m_window;
    qsizetype m_handlers;
};

// While one stands, the code at the nesting level where it was made is a handler of window: a hold on
// window at this level answers for its waits.
class HandlerLevel {
public:
    explicit HandlerLevel(const void* window);
    ~HandlerLevel();
    HandlerLevel(const HandlerLevel&) = delete;
    HandlerLevel& operator=(const HandlerLevel&) = delete;

private:
    NestingLevel m_level;
    const void* m_window;
};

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

// Whether a hold or a program scope answers for a wait made now.
bool waitHeldNow();

// Called by every wait before it begins; what names the wait ("a pause", "the card procedure
// ReadRegisters", "a message box"). Tells the hook when nothing answers for it.
void checkHeldWait(const char* what);

// A wait that nothing answered for: what it was, and where (the program's own calls on the stack, one
// a line, each with its file and line; call_place.h). Two waits made from the same place have the same
// place text.
struct UnheldWait {
    QString what;
    QString place;
};

// Told of every wait that nothing answered for. Empty: each place is logged once. Answers the hook it
// replaces.
std::function<void(const UnheldWait&)> setUnheldWaitHook(std::function<void(const UnheldWait&)> hook);

} // namespace cardlink
