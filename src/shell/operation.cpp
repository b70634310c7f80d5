#include "operation.h"

#include "command_gate.h"
#include "connection.h"
#include "link_clock.h"

#include <QList>
#include <QLoggingCategory>

#include <utility>

namespace shell {

namespace {
// The operations running free, the innermost last: one started from a box that another waits for (a
// dialog's own command) runs over it.
QList<Operation*> g_running;
std::function<void(Operation*)> g_startHook;
} // namespace

Operation::Operation(QWidget* window)
    : m_window(window), m_connection(cardlink::currentConnection()) {
    m_keep.emplace(window);
}

Operation::~Operation() {
    g_running.removeOne(this);
}

Operation* Operation::running() {
    return g_running.isEmpty() ? nullptr : g_running.last();
}

Operation* Operation::current() {
    return dynamic_cast<Operation*>(cardlink::Run::current());
}

void Operation::whenOnTop(cardlink::Run* run, std::function<void()> then) {
    auto* op = dynamic_cast<Operation*>(run);
    if (op == nullptr || !g_running.contains(op) || g_running.last() == op) return then();
    op->m_whenOnTop.push_back(std::move(then));
}

void Operation::whenOver(std::function<void()> then) {
    if (m_over) return then();
    m_whenOver.push_back(std::move(then));
}

void Operation::takePart(const std::function<Op()>& make) {
    // The handler (a lambda may be one) lives as long as the operation: its coroutine refers to it.
    const std::function<Op()>& kept = m_makers.emplace_back(make);
    Op part = kept();
    if (!part.done()) m_parts.push_back(std::move(part));
}

namespace {
cardlink::LinkTask<void> inTurn(std::vector<Op> parts) {
    for (Op& part : parts)
        co_await part;
}
} // namespace

cardlink::Awaited<void> Operation::parts() {
    return cardlink::Awaited(inTurn(std::exchange(m_parts, {})));
}

void Operation::beforeOwnStep() {
    if (!m_parts.empty())
        qFatal("An operation set a value whose handler talks to the card and went on without awaiting that "
               "handler's work (shell::setting).");
}

cardlink::Awaited<void> setting(const std::function<void()>& set) {
    Operation* op = Operation::current();
    if (op == nullptr) qFatal("shell::setting was called by code outside every operation.");
    set();
    return op->parts();
}

std::function<void(Operation*)> Operation::setStartHook(std::function<void(Operation*)> hook) {
    return std::exchange(g_startHook, std::move(hook));
}

QPointer<Operation> Operation::start(QWidget* window, const std::function<Op()>& make) {
    const QPointer<Operation> op = startFree(window, make);
    if (g_startHook && op) g_startHook(op);
    return op;
}

Operation* Operation::startFree(QWidget* window, const std::function<Op()>& make) {
    auto* op = new Operation(window);
    g_running.append(op);
    op->takeInputFromABoxBeneath();
    op->m_input = std::make_unique<cardlink::InputHold>();
    op->begin(make);
    return op;
}

class Operation::Ends {
public:
    explicit Ends(Operation* op) : m_op(op) {}
    Ends(const Ends&) = delete;
    Ends& operator=(const Ends&) = delete;
    // Gone with the coroutine that waits (its own operation ended where it stood): nobody is told.
    ~Ends() {
        if (m_waits && m_op) m_op->m_told = nullptr;
    }
    bool await_ready() const { return m_op.isNull() || m_op->m_over; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        m_waits = true;
        m_op->m_told = [this, awaiting] {
            m_waits = false;
            awaiting.resume();
        };
    }
    void await_resume() const {}

private:
    QPointer<Operation> m_op;
    bool m_waits = false;
};

cardlink::LinkTask<void> Operation::endOf(QPointer<Operation> op) {
    co_await Ends(op);
}

cardlink::Awaited<void> Operation::over(QWidget* window, std::function<Op()> make) {
    return cardlink::Awaited(endOf(startFree(window, make)));
}

void Operation::takeInputFromABoxBeneath() {
    // A box that an operation beneath waits for takes no input while this one runs (its own commands
    // run as such operations); it takes it again once this one has ended.
    m_boxBeneath = cardlink::inputLetThrough();
    if (m_boxBeneath) cardlink::stopLettingInputThrough();
}

void Operation::begin(const std::function<Op()>& make) {
    // The handler (a lambda may be one) lives as long as the operation: its coroutine refers to it.
    const std::function<Op()>& kept = m_makers.emplace_back(make);
    runAsOwn([&] { m_task = kept(); });
    m_task.whenEnded([this] { ended(); });
}

bool Operation::connectionEnded() const {
    return cardlink::connectionEnded(m_connection);
}

bool Operation::goesOn() const {
    return isOpen(m_window);
}

void Operation::endsHere() {
    // Its window has closed: the coroutine goes where it waits, its objects with it.
    m_task.reset();
    ended();
}

void Operation::ended() {
    if (m_over) return;
    m_over = true;
    if (const std::exception_ptr error = m_task.endedWith())
        qCritical("An operation of the window %s ended with an exception: %s",
                  m_window ? qPrintable(m_window->objectName()) : "(gone)",
                  qUtf8Printable(cardlink::describeException(error)));
    g_running.removeOne(this);
    // Input goes to the windows again (to the box beneath, if one waits); the releases kept meanwhile are
    // delivered.
    m_input.reset();
    if (m_boxBeneath) cardlink::letInputThrough(std::exchange(m_boxBeneath, nullptr));
    // The operation beneath goes on where its box was answered meanwhile.
    if (Operation* beneath = running())
        for (std::function<void()>& then : std::exchange(beneath->m_whenOnTop, {}))
            then();
    // The window may go now, and a close kept for it may be carried out.
    m_keep.reset();
    if (std::function<void()> told = std::move(m_told)) told();
    for (std::function<void()>& then : std::exchange(m_whenOver, {}))
        then();
    // Not here: the coroutine that has just ended is still on the stack.
    deleteLater();
}

} // namespace shell
