#pragma once

#include "link_clock.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace testsupport {

// Handles events for ms milliseconds in a loop of the test's own, user input held, as an operation's
// pause does.
inline void waitWithoutUserInput(int ms) {
    const cardlink::InputHold held;
    QEventLoop loop;
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace testsupport
