#include "run.h"

#include "serial_transport.h"

#include <QScopeGuard>
#include <QString>

#include <utility>

namespace cardlink {

QString describeException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LinkError& e) {
        return e.detail;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("an exception of an unknown type");
    }
}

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
    code();
}

quint64 Run::suspend() {
    m_waitingAt.append(++m_steps);
    return m_steps;
}

void Run::resumeLater(std::coroutine_handle<> handle, quint64 step, Resume how) {
    // Posted, not resumed in the timer's or the port's signal: the step may close the port whose
    // notifier is telling it of data. The run is the call's context: a run that has gone resumes nothing.
    QMetaObject::invokeMethod(
        this,
        [this, handle, step, how] {
            if (!m_waitingAt.removeOne(step)) return;
            if (how == Resume::UnlessEnds && !goesOn()) return endsHere();
            runAsOwn([handle] { handle.resume(); });
        },
        Qt::QueuedConnection);
}

void Run::stepGone(quint64 step) {
    m_waitingAt.removeOne(step);
}

} // namespace cardlink
