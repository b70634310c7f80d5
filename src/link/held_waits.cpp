#include "held_waits.h"

#include "call_place.h"
#include "connection.h"
#include "link_clock.h"

#include <QList>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <utility>

namespace cardlink {

// Waits that nothing answered for: logged as warnings, each place once.
Q_LOGGING_CATEGORY(lcHolds, "trivelm.holds", QtWarningMsg)

namespace {

// A running handler: its level, its window (nullptr: not known) and the connection it started in.
struct Handler {
    NestingLevel level;
    const QObject* window;
    quint64 serial;
    Connection connection;
    bool operator==(const Handler&) const = default;
};

// A hold or a program scope: its level, its window (nullptr: a program scope, which answers for the
// program's own code at its level), and how many handlers were running as it was taken (the
// innermost one took it).
struct Held {
    NestingLevel level;
    const QObject* window;
    qsizetype handlers;
    bool operator==(const Held&) const = default;
};

// The holds and scopes standing now.
QList<Held>& helds() {
    static QList<Held> entries;
    return entries;
}

// The handlers running now, innermost last.
QList<Handler>& handlers() {
    static QList<Handler> entries;
    return entries;
}

// The levels of the checked waits running now.
QList<NestingLevel>& checkedWaits() {
    static QList<NestingLevel> levels;
    return levels;
}

template <typename T> void removeLast(QList<T>& entries, const T& entry) {
    const qsizetype at = entries.lastIndexOf(entry);
    if (at >= 0) entries.removeAt(at);
}

std::function<void(const WaitFault&)> g_waitFaultHook;
std::function<bool(const QObject*)> g_windowOpenQuery;
// The windows being made now.
int g_makingWindows = 0;

// The rules a wait can break, said as what it did.
constexpr char kUnheld[] = "ran without a hold on its window, in no scope of the program's own";
constexpr char kPastTheRule[] =
    "ran in a start that did not go through the start rule (a signal connected with a plain connect, a "
    "timer): the hold its code takes answers for nothing there; connect it with shell::onCommand or "
    "shell::onValueChange";
constexpr char kWhileMaking[] =
    "ran while a window was being made: no constructor waits (its maker waits, once the window exists)";
constexpr char kAfterClose[] =
    "began after the window whose hold answers for it had closed: the code went on after an earlier wait "
    "without asking its answer";

// The program's own frames above the check that name the place of a wait; those below them differ
// with the way the handler was started and say nothing more of the place.
constexpr int kPlaceFrames = 12;

// The program's own calls above the fault's report, one frame a line, with their files and lines.
[[gnu::noinline]] QString callPlace() {
    // Skipped: this function and reportWaitFault.
    return describeCallStack(ownCallStack(2, kPlaceFrames));
}

void logOncePerPlace(const WaitFault& wait) {
    static QSet<QString> logged;
    const QString key = wait.fault + QLatin1Char('\n') + wait.place;
    if (logged.contains(key)) return;
    logged.insert(key);
    qCWarning(lcHolds).noquote() << QStringLiteral("%1 %2, from:\n%3").arg(wait.what, wait.fault, wait.place);
}

// Whether the code waiting now holds a window although nothing the program admitted runs at its level:
// a start that went past the start rule (a handler connected with a plain connect, a timer), whose hold
// therefore answers for nothing.
bool startedPastTheRule() {
    const NestingLevel now = currentNestingLevel();
    const QList<Handler>& running = handlers();
    if (std::any_of(running.cbegin(), running.cend(), [&](const Handler& h) { return h.level == now; }))
        return false;
    const QList<Held>& standing = helds();
    return std::any_of(standing.cbegin(), standing.cend(),
                       [&](const Held& h) { return h.level == now && h.window != nullptr; });
}

} // namespace

NestingLevel currentNestingLevel() {
    return {QThread::currentThread()->loopLevel(), waitDepth()};
}

HeldLevel::HeldLevel(const QObject* window)
    : m_level(currentNestingLevel()), m_window(window), m_handlers(handlers().size()) {
    helds().append({m_level, m_window, m_handlers});
}

HeldLevel::~HeldLevel() {
    removeLast(helds(), {m_level, m_window, m_handlers});
}

namespace {
// Handlers started so far; each takes the next number.
quint64 g_handlersStarted = 0;
} // namespace

HandlerFrame::HandlerFrame(const QObject* window) : HandlerFrame(window, currentConnection()) {}

HandlerFrame::HandlerFrame(const QObject* window, quint64 connection)
    : m_level(currentNestingLevel()), m_window(window), m_serial(++g_handlersStarted), m_connection(connection) {
    handlers().append({m_level, m_window, m_serial, m_connection});
}

HandlerFrame::~HandlerFrame() {
    removeLast(handlers(), {m_level, m_window, m_serial, m_connection});
}

bool aRunningHandlersConnectionEnded() {
    const QList<Handler>& running = handlers();
    return std::any_of(running.cbegin(), running.cend(),
                       [](const Handler& h) { return connectionEnded(h.connection); });
}

bool insideRunningHandler() {
    const QList<Handler>& running = handlers();
    return !running.isEmpty() && running.last().level == currentNestingLevel();
}

bool waitHeldNow() {
    const NestingLevel now = currentNestingLevel();
    const QList<Held>& standing = helds();
    const auto heldHere = [&](const auto& answers) {
        return std::any_of(standing.cbegin(), standing.cend(),
                           [&](const Held& h) { return h.level == now && answers(h); });
    };
    // Each window's handler running at this level waits: a value handler run at once by the handler
    // that set the value is a part of it. Each holds its own window itself; a program scope does not
    // answer for a window's handler.
    const QList<Handler>& running = handlers();
    bool windowHandlers = false;
    for (qsizetype i = 0; i < running.size(); ++i) {
        const Handler& handler = running.at(i);
        if (handler.level != now || handler.window == nullptr) continue;
        windowHandlers = true;
        if (!heldHere([&](const Held& h) { return h.window == handler.window && h.handlers == i + 1; }))
            return false;
    }
    if (windowHandlers) return true;
    // Code that no window's handler runs: a program scope at its level answers for it (start-up, the main
    // loop's service, a kept close carried out). A window's hold answers only where something started the
    // code: a handler of no known window (a window's opening run by the registry, work a handler posted).
    // A hold taken by code that nothing started (a handler connected past the start rule, a timer)
    // answers for nothing.
    const bool started =
        std::any_of(running.cbegin(), running.cend(), [&](const Handler& h) { return h.level == now; });
    return heldHere([started](const Held& h) { return h.window == nullptr || started; });
}

WindowMaking::WindowMaking() {
    ++g_makingWindows;
}

WindowMaking::~WindowMaking() {
    --g_makingWindows;
}

Answerer answererNow() {
    const NestingLevel now = currentNestingLevel();
    const QList<Held>& standing = helds();
    // The innermost window's handler at this level that holds nothing of its own answers for itself, with
    // its own window: a window's opening whose read took no hold says "closed" once that window is
    // closed, not whatever its opener holds (that wait is reported as unheld as it begins).
    const QList<Handler>& running = handlers();
    for (qsizetype i = running.size() - 1; i >= 0; --i) {
        const Handler& handler = running.at(i);
        if (handler.level != now || handler.window == nullptr) continue;
        const bool holds = std::any_of(standing.cbegin(), standing.cend(), [&](const Held& h) {
            return h.level == now && h.window == handler.window && h.handlers == i + 1;
        });
        if (!holds) return {Answerer::Kind::Window, handler.window};
        break;
    }
    for (qsizetype i = standing.size() - 1; i >= 0; --i) {
        const Held& held = standing.at(i);
        if (held.level != now) continue;
        if (held.window == nullptr) return {Answerer::Kind::Program, nullptr};
        return {Answerer::Kind::Window, held.window};
    }
    return {};
}

void setWindowOpenQuery(std::function<bool(const QObject*)> query) {
    g_windowOpenQuery = std::move(query);
}

bool windowOpenNow(const QObject* window) {
    if (window == nullptr) return false;
    return !g_windowOpenQuery || g_windowOpenQuery(window);
}

CheckedWait::CheckedWait(const char* what) : m_level(currentNestingLevel()) {
    checkHeldWait(what);
    checkedWaits().append(m_level);
}

CheckedWait::~CheckedWait() {
    removeLast(checkedWaits(), m_level);
}

[[gnu::noinline]] void checkHeldWait(const char* what) {
    // The waits inside a checked wait are a part of it.
    if (checkedWaits().contains(currentNestingLevel())) return;
    if (g_makingWindows > 0) return reportWaitFault(QString::fromLatin1(what), kWhileMaking);
    if (!waitHeldNow())
        return reportWaitFault(QString::fromLatin1(what), startedPastTheRule() ? kPastTheRule : kUnheld);
    const Answerer answerer = answererNow();
    if (answerer.kind == Answerer::Kind::Window && !windowOpenNow(answerer.window))
        reportWaitFault(QString::fromLatin1(what), kAfterClose);
}

[[gnu::noinline]] void reportWaitFault(const QString& what, const char* fault) {
    const WaitFault wait{what, callPlace(), QString::fromLatin1(fault)};
    if (g_waitFaultHook)
        g_waitFaultHook(wait);
    else
        logOncePerPlace(wait);
}

std::function<void(const WaitFault&)> setWaitFaultHook(std::function<void(const WaitFault&)> hook) {
    return std::exchange(g_waitFaultHook, std::move(hook));
}

} // namespace cardlink
