#include "work_in_pauses.h"

#include "command_gate.h"

#include <utility>

namespace shell {

void WorkInPauses::post(std::function<void()> work) {
    m_waiting.push_back(std::move(work));
    if (m_posted) return;
    m_posted = true;
    // Queued: the next pass of events runs it, which a pause or reply wait makes; dropped with this.
    QMetaObject::invokeMethod(this, &WorkInPauses::flush, Qt::QueuedConnection);
}

void WorkInPauses::flush() {
    m_posted = false;
    // Work may post more work: that waits for the next pass.
    std::vector<std::function<void()>> now;
    now.swap(m_waiting);
    // The work is the posting handler's own: what it sets is part of that handler.
    const HandlerRuns own;
    for (auto& work : now)
        work();
}

} // namespace shell
