/*
 * The run-time half of the rule in waited.h. A WaitAnswer made while a window's hold answers for
 * the wait keeps that window and starts unasked. windowOpen() and lastStep() mark it asked.
 * Destroying it, or taking its result, while it is still unasked reports a broken rule through
 * reportWaitFault. A move passes the question to the new answer and leaves the old one asked, so
 * only the newest owner can be reported.
 */
#include "waited.h"

#include "held_waits.h"
#include "module_state.h"

namespace cardlink {

namespace {

constexpr char kDroppedUnasked[] = "was dropped without asking whether its window is still open";
constexpr char kTakenUnasked[] = "was used before asking whether its window is still open";

QString answerOf(const char* what) {
    return QStringLiteral("the answer of %1").arg(QString::fromLatin1(what));
}

} // namespace

WaitAnswer::WaitAnswer(const char* what) : m_what(what), m_byWindow(false), m_asked(true) {
    const Answerer answerer = answererNow();
    if (answerer.kind != Answerer::Kind::Window) return;
    m_window = answerer.window;
    m_byWindow = true;
    m_asked = false;
}

WaitAnswer::WaitAnswer(WaitAnswer&& other) noexcept
    : m_what(other.m_what), m_window(other.m_window), m_byWindow(other.m_byWindow), m_asked(other.m_asked) {
    other.m_asked = true;
}

WaitAnswer::WaitAnswer(WaitAnswer&& other, HandedOn) noexcept : WaitAnswer(std::move(other)) {
    // A handed-on answer is unasked again for the caller, even if the helper asked it. The
    // exception is an answer no window's hold answered for, which never needs asking.
    m_asked = !m_byWindow;
}

WaitAnswer::~WaitAnswer() {
    if (!m_asked) reportWaitFault(answerOf(m_what), kDroppedUnasked);
}

bool WaitAnswer::windowOpen() const {
    m_asked = true;
    if (m_byWindow) return windowOpenNow(m_window.data());
    return !state().ExitRequested;
}

void WaitAnswer::lastStep() const {
    m_asked = true;
}

void WaitAnswer::resultTaken() const {
    if (m_asked) return;
    // Told once: the rest of the code that uses it is the same mistake.
    m_asked = true;
    reportWaitFault(answerOf(m_what), kTakenUnasked);
}

} // namespace cardlink
