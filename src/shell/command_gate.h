#pragma once

// One rule decides whether anything may start now: a window's command (its menu items, buttons and
// their shortcuts), a value change of a control that writes to the card (a bar, a bit field, a combo
// box), a held control's repeat and the carrying out of a kept close (the main loop's service asks a
// stricter question of its own: no exchange and no input held). Nothing starts while an operation runs
// (its input hold stands), once the program is ending, or while a modal box is open over another window;
// and nothing starts from what the user can neither see nor use (sourceUsable). A click or a key meets the
// operation's input hold first; this rule also stops what starts past the input: a screen reader's or an
// automation tool's "press" through the accessibility bus, a trigger from code, a timer.
//
// A command refused because an operation runs is dropped, not queued, as dropped input is; only a
// window's Close is kept and carried out once the operation is over (keepCloseRequest). A repeat's turn
// that meets anything but a free program is skipped. The main loop's own card work (the keep-alive, the
// Check Sync cycle) is no operation: it waits in no loop, so whatever starts meanwhile starts at once, and
// its first exchange waits for that work to end (device_link.h).
//
// A value that a running handler sets itself (a Read filling its bars, also from work it posted
// into its pauses) is part of that handler, not a new start: its value handler runs at once (an
// operation's code awaits it: operation.h).
//
// Every window connects its commands (menu items, buttons, clickable pictures) through onCommand and its
// value handlers through onValueChange, so that the rule is kept in this one place.

#include "operation.h"
#include "window_hold.h"

#include <QAbstractButton>
#include <QAction>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <type_traits>

class ucBitsFieldArray;

namespace shell {

enum class StartAnswer {
    Now,     // it may start
    Refused, // an operation runs, a modal box is open over its window, or the program ends
};

// The answer for something of the window that context belongs to (nullptr: of no window, which any
// modal box refuses). A close carried out for a window (closing: true) is not refused because the
// program ends: ending closes the windows anyway.
StartAnswer startAnswer(const QObject* context, bool closing = false);

// Has the kept closes carried out once the program returns to the event loop, as far as nothing is in
// the way (called where something that was in the way ends: a window's last hold, the loop's work).
void runKeptClosesSoon();

// Keeps a request to close the window that came while the program could not take it (an operation ran,
// a modal box was open, or a hold kept the window) and carries it out, in the order
// the requests came, once none of these holds any more. Its close handler then runs as for any close.
void keepCloseRequest(QWidget* window);

// Passes the close requests that the input hold turns away (the close box, the window manager's close)
// to keepCloseRequest.
void keepCloseRequestsDuringOperations();

// Whether what starts (the button, the menu item, the control) is one the user can see and use: enabled
// and shown, and so its window. A menu item is enabled (a hidden item is not), and an item of a menu that
// is open or that a usable item opens, of a menu bar or tool bar on show, or a shortcut of a window on
// show. A hidden or disabled source starts nothing, whoever asks (a screen reader reaches hidden ones too).
bool sourceUsable(const QObject* source);

// While one stands, the code on the stack at this point is a running handler's own: a value it sets
// there is part of it. onCommand and onValueChange stand one for each handler that is no operation (an
// operation's own code is known as such: Operation::current()).
class HandlerRuns {
public:
    explicit HandlerRuns(const QObject* receiver = nullptr);
    ~HandlerRuns();
    HandlerRuns(const HandlerRuns&) = delete;
    HandlerRuns& operator=(const HandlerRuns&) = delete;
};

// Whether the code running now is a running handler's own (an operation's, or one that HandlerRuns marks).
bool insideRunningHandler();

enum class Command {
    Runs,   // a refused command is dropped
    Closes, // it closes its window: a refused one is kept as a close request
};

// A command as onCommand connected it: what starts it (the button, menu item or picture) and the signal
// of that source which starts it (clicked, triggered, or the picture's own click).
struct CommandSource {
    QPointer<QObject> source;
    QMetaMethod signal;
};

// The commands of window that were connected through onCommand, those of its menus and tool bars too.
// The rule keeps with each source the signal that starts it, so that every command of a window can be
// found and pressed: the lost-card sweep presses each to learn which talk to the card.
QList<CommandSource> commandsOf(const QWidget* window);

// Told of each command the rule lets start, its window and its source, before its handler runs: the
// lost-card sweep learns so which commands its operations start. Empty: nothing is told. Answers the
// watch it replaces.
using CommandWatch = std::function<void(const QWidget* window, const QObject* source)>;
CommandWatch setCommandWatch(CommandWatch watch);

namespace detail {
// Keeps with source that its signal starts a command (see commandsOf).
void keepCommand(QObject* source, const QMetaMethod& signal);

// Tells the command watch that a command of context's window starts from source.
void commandStarts(const QObject* context, const QObject* source);

// Asks the rule for a start of context's window from source (the button, the menu item or the control
// that starts it): nothing starts from a source that is not usable. A refused Close becomes a kept
// close request.
bool admitStart(QObject* context, QObject* source, Command kind);

// The control a value change comes from: the control itself, or the element of a control array.
template <typename Control, typename... Args> QObject* changedControl(Control* control, const Args&...) {
    return control;
}
QObject* changedControl(ucBitsFieldArray* array, int index);

// Calls handler with the signal's arguments, or with none where it takes none.
template <typename Receiver, typename Handler, typename... Args>
decltype(auto) callHandler(Receiver* receiver, const Handler& handler, const Args&... args) {
    if constexpr (std::is_member_function_pointer_v<Handler>) {
        if constexpr (std::is_invocable_v<const Handler&, Receiver*, const Args&...>)
            return std::invoke(handler, receiver, args...);
        else
            return std::invoke(handler, receiver);
    } else {
        if constexpr (std::is_invocable_v<const Handler&, const Args&...>)
            return std::invoke(handler, args...);
        else
            return std::invoke(handler);
    }
}

// The window a start of context belongs to.
QWidget* startsIn(QObject* context);

// Runs handler with the signal's arguments. A handler that is an operation (it returns Op) is started as
// one, or taken as a part of the operation whose code set its value (partOfARunningHandler). Set by a
// handler that is no operation, its work may not wait: nothing would await it.
template <typename Receiver, typename Handler, typename... Args>
void invokeHandler(Receiver* receiver, const Handler& handler, bool partOfARunningHandler, const Args&... args) {
    using Result = decltype(callHandler(receiver, handler, args...));
    if constexpr (std::is_same_v<Result, Op>) {
        const auto make = [receiver, handler, args...] { return callHandler(receiver, handler, args...); };
        if (Operation* op = Operation::current(); op != nullptr && partOfARunningHandler) {
            // Set off by an operation's own code, which awaits it (setting).
            op->takePart(make);
        } else if (partOfARunningHandler) {
            const HandlerRuns runs(receiver);
            if (!make().done())
                qFatal("A value whose handler talks to the card was set by code that is no operation's own: "
                       "set it in an operation, and await its work there (shell::setting).");
        } else {
            Operation::start(startsIn(receiver), make);
        }
    } else {
        const HandlerRuns runs(receiver);
        callHandler(receiver, handler, args...);
    }
}

template <typename Receiver, typename Handler>
auto gated(Receiver* receiver, QObject* source, Handler handler, Command kind) {
    return [receiver, source = QPointer<QObject>(source), handler, kind] {
        if (!admitStart(receiver, source, kind)) return;
        commandStarts(receiver, source);
        invokeHandler(receiver, handler, false);
    };
}
} // namespace detail

// Runs handler (a member function of receiver, or a function taking nothing) when the button is
// clicked and the rule lets it start.
template <typename Receiver, typename Handler>
QMetaObject::Connection onCommand(QAbstractButton* button, Receiver* receiver, Handler handler,
                                  Command kind = Command::Runs) {
    detail::keepCommand(button, QMetaMethod::fromSignal(&QAbstractButton::clicked));
    return QObject::connect(button, &QAbstractButton::clicked, receiver,
                            detail::gated(receiver, button, std::move(handler), kind));
}

// The same for a menu item or a toolbar button: handler runs when the action is triggered.
template <typename Receiver, typename Handler>
QMetaObject::Connection onCommand(QAction* action, Receiver* receiver, Handler handler,
                                  Command kind = Command::Runs) {
    detail::keepCommand(action, QMetaMethod::fromSignal(&QAction::triggered));
    return QObject::connect(action, &QAction::triggered, receiver,
                            detail::gated(receiver, action, std::move(handler), kind));
}

// The same for a control that acts on a click of its own (a picture, a switch): handler runs when
// source emits clicked, a signal without arguments.
template <typename Source, typename Receiver, typename Handler>
QMetaObject::Connection onCommand(Source* source, void (Source::*clicked)(), Receiver* receiver,
                                  Handler handler, Command kind = Command::Runs) {
    detail::keepCommand(source, QMetaMethod::fromSignal(clicked));
    return QObject::connect(source, clicked, receiver,
                            detail::gated(receiver, source, std::move(handler), kind));
}

// Runs handler (a member function of receiver, or a function, taking the signal's arguments) when
// control emits signal: at once when a running handler set the value, otherwise when the rule lets a
// start of receiver's window begin now.
template <typename Control, typename Owner, typename... Args, typename Receiver, typename Handler>
QMetaObject::Connection onValueChange(Control* control, void (Owner::*signal)(Args...), Receiver* receiver,
                                      Handler handler) {
    return QObject::connect(control, signal, receiver, [receiver, control, handler](Args... args) {
        if (insideRunningHandler()) {
            detail::invokeHandler(receiver, handler, true, args...);
            return;
        }
        if (detail::admitStart(receiver, detail::changedControl(control, args...), Command::Runs))
            detail::invokeHandler(receiver, handler, false, args...);
    });
}

// Runs handler at once as a start of receiver's window from source, when the rule lets it start now,
// and answers whether it ran: for a start that comes with no signal, a key that a window's event filter
// takes as a shortcut of its own.
template <typename Receiver, typename Handler>
bool startNow(QObject* source, Receiver* receiver, const Handler& handler) {
    if (!sourceUsable(source) || startAnswer(receiver) != StartAnswer::Now) return false;
    detail::invokeHandler(receiver, handler, false);
    return true;
}

// Passes the rule to the controls as their busy probe (a repeat's turn runs only on StartAnswer::Now).
void connectStartRule();

} // namespace shell
