#pragma once

// Operations run by a test (or a timing tool, or a fuzz target) itself, each returning once its
// operation has ended, as a click on its command does in the tests.

#include "link_clock.h"
#include "operation.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace testsupport {

// Handles events in a loop of the caller's own until the operation has ended: the tests' start hook, so
// that a click returns once its operation has ended.
inline void untilEnded(shell::Operation* op) {
    const QPointer<shell::Operation> running(op);
    if (running.isNull() || running->over()) return;
    // The operation's steps are resumed from this loop, which ends as the operation ends. Input stays held
    // until the caller goes on, so that nothing of the loop's (a service pass, the releases kept meanwhile)
    // comes between the operation's end and the caller's own code.
    const cardlink::InputHold held;
    QEventLoop loop;
    op->whenOver([&loop] { loop.quit(); });
    loop.exec();
}

// Runs an operation of window's (a handler that returns shell::Op, called by the caller itself rather
// than by a click) and returns once it has ended.
inline void runOperation(QWidget* window, const std::function<shell::Op()>& make) {
    untilEnded(shell::Operation::start(window, make));
}

} // namespace testsupport
