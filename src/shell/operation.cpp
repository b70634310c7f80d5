#include "operation.h"

#include "command_gate.h"
#include "connection.h"
#include "held_waits.h"
#include "link_clock.h"

#include <QEventLoop>
#include <QLoggingCategory>

#include <utility>

namespace shell {

namespace {
Operation* g_running = nullptr;
std::function<bool()> g_startsHere;
} // namespace

Operation::Operation(QWidget* window)
    : m_window(window), m_keep(window, WindowHoldBase::Answers::Not), m_connection(cardlink::currentConnection()) {}

Operation::~Operation() {
    if (g_running == this) g_running = nullptr;
}

Operation* Operation::running() {
    return g_running;
}

Operation* Operation::current() {
    return dynamic_cast<Operation*>(cardlink::Run::current());
}

void Operation::takePart(Op part) {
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

std::function<bool()> Operation::setStartsHere(std::function<bool()> startsHere) {
    return std::exchange(g_startsHere, std::move(startsHere));
}

void Operation::start(QWidget* window, const std::function<Op()>& make) {
    if (g_startsHere && g_startsHere()) {
        const HandlerRuns runs(window);
        const WindowHoldBase hold(window);
        runHere(window, make);
        return;
    }
    auto* op = new Operation(window);
    g_running = op;
    // Held at the level it starts at: the program's event loop, which resumes it.
    op->m_input = std::make_unique<cardlink::InputDroppingWait>(nullptr, cardlink::InputDroppingWait::Loop::None);
    op->begin(make);
}

void Operation::runHere(QWidget* window, const std::function<Op()>& make) {
    auto* op = new Operation(window);
    op->begin(make);
    if (op->m_over) return;
    // Input is dropped in the loop as in any wait, but for a box the operation waits for.
    const cardlink::InputDroppingWait wait("an operation");
    QEventLoop loop;
    op->m_told = [&loop] { loop.quit(); };
    loop.exec();
}

void Operation::begin(const std::function<Op()>& make) {
    runAsOwn([&] { m_task = make(); });
    m_task.whenEnded([this] { ended(); });
}

void Operation::around(const std::function<void()>& code) {
    // The operation's own code is its window's handler, which holds its window: a wait that still waits
    // where it stands is answered for, and answers whether that window is open.
    QWidget* window = m_window ? m_window->window() : nullptr;
    const cardlink::HandlerFrame frame(window, m_connection);
    const cardlink::HeldLevel held(window);
    code();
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
    if (g_running == this) g_running = nullptr;
    // Input goes to the windows again; the releases kept meanwhile are delivered.
    m_input.reset();
    if (std::function<void()> told = std::move(m_told)) told();
    // Not here: the coroutine that has just ended is still on the stack.
    deleteLater();
}

} // namespace shell
