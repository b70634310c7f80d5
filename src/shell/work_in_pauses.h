#pragma once

// Window work that follows a card exchange (a table row, a progress step) need not run between that
// exchange and the next one, where it adds to the operation's time: posted here, it runs inside the
// next wait of the card protocol (the next exchange's first pause), while the card's time runs anyway.
// Work runs in the order posted; flush() runs what is still waiting (after the last exchange).
// Work still waiting when this goes is dropped: the window it was for has closed.

#include <QObject>

#include <functional>
#include <vector>

namespace shell {

class WorkInPauses : public QObject {
public:
    WorkInPauses() = default;
    WorkInPauses(const WorkInPauses&) = delete;
    WorkInPauses& operator=(const WorkInPauses&) = delete;

    void post(std::function<void()> work);
    void flush();

private:
    std::vector<std::function<void()>> m_waiting;
    bool m_posted = false;
};

} // namespace shell
