#pragma once

// One rule for every window's commands (its menu items, buttons and their shortcuts): none starts
// while the program talks to the card (an exchange or one of its pauses runs), once the program is
// ending, or while a modal box is open over another window. A click or a key meets the waits' input
// hold first; this rule also stops a command started past the input: a screen reader's or an
// automation tool's "press" through the accessibility bus, or a trigger from code. A refused command
// is dropped, not queued, as dropped input is; only a window's Close is kept and carried out once the
// operation is over (keepCloseRequest in window_hold.h).
//
// Every window connects its commands through onCommand, so that the rule is kept in this one place.

#include <QAbstractButton>
#include <QAction>
#include <QObject>

#include <functional>
#include <type_traits>

namespace shell {

// Whether a command of the window that context belongs to may start now.
bool commandMayStart(const QObject* context);

enum class Command {
    Runs,   // a refused command is dropped
    Closes, // it closes its window: a refused one is kept as a close request
};

namespace detail {
// Asks the rule for a command of context's window; a refused Close becomes a kept close request.
bool admitCommand(QObject* context, Command kind);

template <typename Receiver, typename Handler> auto gated(Receiver* receiver, Handler handler, Command kind) {
    return [receiver, handler, kind] {
        if (!admitCommand(receiver, kind)) return;
        if constexpr (std::is_member_function_pointer_v<Handler>)
            std::invoke(handler, receiver);
        else
            std::invoke(handler);
    };
}
} // namespace detail

// Runs handler (a member function of receiver, or a function taking nothing) when the button is
// clicked and the rule lets it start.
template <typename Receiver, typename Handler>
QMetaObject::Connection onCommand(QAbstractButton* button, Receiver* receiver, Handler handler,
                                  Command kind = Command::Runs) {
    return QObject::connect(button, &QAbstractButton::clicked, receiver,
                            detail::gated(receiver, std::move(handler), kind));
}

// The same for a menu item or a toolbar button: handler runs when the action is triggered.
template <typename Receiver, typename Handler>
QMetaObject::Connection onCommand(QAction* action, Receiver* receiver, Handler handler,
                                  Command kind = Command::Runs) {
    return QObject::connect(action, &QAction::triggered, receiver,
                            detail::gated(receiver, std::move(handler), kind));
}

} // namespace shell
