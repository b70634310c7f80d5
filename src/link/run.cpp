#include "run.h"

#include <QScopeGuard>

#include <utility>

namespace cardlink {

namespace {
Run* g_current = nullptr;
} // namespace

Run::~Run() {
    if (g_current == this) g_current = nullptr;
}

Run* Run::current() {
    return g_current;
}

void Run::runAsOwn(const std::function<void()>& code) {
    Run* const before = std::exchange(g_current, this);
    const auto leave = qScopeGuard([before] { g_current = before; });
    around(code);
}

quint64 Run::suspend() {
    m_suspendedAt = ++m_steps;
    return m_suspendedAt;
}

void Run::resumeLater(std::coroutine_handle<> handle, quint64 step) {
    // Posted, not resumed in the timer's or the port's signal: the step may close the port whose
    // notifier is telling it of data. The run is the call's context: a run that has gone resumes nothing.
    QMetaObject::invokeMethod(
        this,
        [this, handle, step] {
            if (m_suspendedAt != step) return;
            m_suspendedAt = 0;
            runAsOwn([handle] { handle.resume(); });
        },
        Qt::QueuedConnection);
}

void Run::stepGone(quint64 step) {
    if (m_suspendedAt == step) m_suspendedAt = 0;
}

Run::Outside::Outside() : m_before(std::exchange(g_current, nullptr)) {}

Run::Outside::~Outside() {
    g_current = m_before;
}

} // namespace cardlink
