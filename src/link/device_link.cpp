#include "device_link.h"

#include "connection.h"
#include "module_state.h"
#include "run.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <type_traits>

namespace cardlink {

// Why the port failed: off unless a logging rule turns it on (QT_LOGGING_RULES="trivelm.link*=true").
Q_LOGGING_CATEGORY(lcLink, "trivelm.link", QtWarningMsg)

namespace {

// A port that another program holds is tried again this often, for at most this long.
constexpr int kHeldPortRetryMs = 5;
constexpr int kHeldPortWaitMs = 1000;

// Every reply except the identity answer starts with this many header bytes, dropped unread.
constexpr int kReplyHeader = 6;
// A register read's reply: the value and the two bytes after it.
constexpr int kShortReadLength = 3;
// A monitor command's reply of this many characters or fewer is missing.
constexpr int kMonitorReplyMissingAt = 2;

// The second parameter byte of a register read: the first bank (from register 00h), the second bank
// (of 8 requested bytes), or a block write.
constexpr int kFirstBank = 255;
constexpr int kSecondBank = 254;
constexpr int kSecondBankLength = 8;
constexpr int kBlockWrite = 255;
// The parameter read's second byte asks for the short block when 8 bytes are requested.
constexpr int kShortParameterBlock = 8;
// The identity request, and the characters that make an answer.
constexpr char kIdentityRequest[] = "5USB";
constexpr int kIdentityAnswerLength = 5;
// Pauses of the identity exchange, in ms: after the request, around the taking of the answer, and
// before the port is opened for the check.
constexpr int kAfterIdentityRequest = 1;
constexpr int kAroundIdentityAnswer = 11;
constexpr int kBeforeIdentityCheck = 200;
constexpr int kAfterIdentityCheck = 1;
// An error path's pause before it closes windows (the link is lost).
constexpr int kAfterLinkLost = 1000;

// The memory write's length byte and the monitor write's marker byte.
constexpr int kMemoryWriteLength = 66;
constexpr int kMonitorWriteMarker = 77;

QByteArray frame(const char* command, std::initializer_list<int> params, const QByteArray& data = {}) {
    QByteArray f(command);
    for (int p : params)
        f.append(static_cast<char>(p & 0xFF));
    f.append(data);
    return f;
}

DeviceLink* g_link = nullptr;

} // namespace

// Fixed write timing in ms: the pause between opening and sending, and after sending (the card stores
// the data).
struct DeviceLink::WriteTiming {
    int beforeSend;
    int afterSend;
    bool onlyWhenClosed = false; // opens only a closed port and closes only an open one
};

// Read timing in ms: the pause after sending (0: none), the reply timer, the pause before the timer is
// armed, the characters that end the wait, and the pause after the wait.
struct DeviceLink::ReadTiming {
    int afterSend;
    int replyTimer;
    int beforeArming;
    int replyLength;
    int afterWait;
};

namespace {
using ReadTiming = DeviceLink::ReadTiming;
using WriteTiming = DeviceLink::WriteTiming;
constexpr WriteTiming kWriteRegisterTiming{.beforeSend = 10, .afterSend = 40};
constexpr WriteTiming kWriteEEBlockTiming{.beforeSend = 10, .afterSend = 800};
constexpr WriteTiming kWriteDBBlockTiming{.beforeSend = 10, .afterSend = 1000};
constexpr WriteTiming kWriteMonitorBlockTiming{.beforeSend = 10, .afterSend = 1000, .onlyWhenClosed = true};
constexpr ReadTiming kReadRegistersTiming{
    .afterSend = 20, .replyTimer = 1200, .beforeArming = 20, .replyLength = 32, .afterWait = 50};
constexpr ReadTiming kReadRegisterShortTiming{
    .afterSend = 100, .replyTimer = 1200, .beforeArming = 10, .replyLength = 7, .afterWait = 20};
constexpr ReadTiming kReadParametersTiming{
    .afterSend = 0, .replyTimer = 1000, .beforeArming = 20, .replyLength = 32, .afterWait = 20};
constexpr ReadTiming kReadDBBlockTiming{
    .afterSend = 20, .replyTimer = 1200, .beforeArming = 20, .replyLength = 32, .afterWait = 50};
constexpr ReadTiming kMonitorCommandTiming{
    .afterSend = 0, .replyTimer = 1000, .beforeArming = 20, .replyLength = 4, .afterWait = 2000};
} // namespace

namespace {
// Once the program is ending (the link lost for good and every window closing, or Exit), nothing more
// goes to the card: a handler still on its way out gets its procedure's failure at once.
bool programEnding() {
    return state().ExitRequested;
}

// What a procedure that sends nothing answers: a failed read, a card not there.
template <typename T> T failed() {
    if constexpr (std::is_same_v<T, ReadReply>) return ReadReply::failure();
    else return T{};
}
} // namespace

// One step of an exchange that waits: a pause of the card's timing, a retry's pause for a held port, a
// pass of pending events, or the wait for a reply. It suspends the run's coroutine (an operation's, or the
// main loop's work's), and a timer or the port's data resume it from the event loop.
class DeviceLink::Step {
public:
    enum class Kind { Pause, HeldPortRetry, PendingEvents, Reply };
    Step(DeviceLink& link, Kind kind, int value) : m_link(link), m_kind(kind), m_value(value) {}
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() {
        disconnectAll();
        // Ended where it waited (its run's coroutine was destroyed): a resume posted for it finds nothing.
        if (m_number != 0 && m_run) m_run->stepGone(m_number);
    }

    bool await_ready() const { return false; }

    bool await_suspend(std::coroutine_handle<> work) {
        m_run = Run::current();
        if (m_run == nullptr) qFatal("A step of a card exchange was awaited by code outside every run.");
        m_work = work;
        const bool suspends = start();
        if (suspends) m_number = m_run->suspend();
        return suspends;
    }

    void await_resume() {
        if (m_kind != Kind::Reply || m_number == 0) return;
        if (m_gone) {
            m_link.m_transport.bytesAvailable(); // throws the loss
            return;
        }
        m_link.m_replyTimer.stop();
    }

private:
    bool start() {
        switch (m_kind) {
        case Kind::Pause:
            return startDeadline(m_link.m_clock.pauseInterval(m_value));
        case Kind::HeldPortRetry:
            return startDeadline(m_value);
        case Kind::PendingEvents:
            return startDeadline(m_value);
        case Kind::Reply:
            return startReplyWait();
        }
        return false;
    }

    // A timer for the pause's length, stepped towards its deadline as a handler's pause is.
    bool startDeadline(int ms) {
        m_deadline = QDeadlineTimer(std::max(ms, 0), Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_connections.append(connect(&m_timer, &QTimer::timeout, &m_link, [this] { nextStep(); }));
        nextStep();
        return true;
    }
    void nextStep() {
        if (m_deadline.hasExpired() && m_started) {
            if (m_kind == Kind::Pause) {
                // The clock may have the pause last until something it waits for has happened.
                if (!m_over.isValid()) m_over.start();
                if (!m_link.m_clock.pauseMayEnd(m_over.elapsed())) {
                    m_timer.start(1);
                    return;
                }
                m_link.m_clock.pauseEnded();
            }
            finish();
            return;
        }
        m_started = true; // a pass of events at least, as a zero pause of a handler has
        m_timer.start(timerStepTowards(m_deadline));
    }

    bool startReplyWait() {
        DeviceLink& link = m_link;
        link.m_replyTimer.start(link.m_clock.replyTimerInterval(link.m_timerInterval));
        if (replyDone()) return false;
        m_connections.append(connect(&link.m_transport, &SerialTransport::activity, &link, [this] {
            if (replyDone()) finish();
        }));
        m_connections.append(connect(&link.m_replyTimer, &QTimer::timeout, &link, [this] { finish(); }));
        // A window's operation's wait ends early where its window's close aborts it; the loop's work's does not.
        if (m_run != link.m_workRun.get())
            m_connections.append(connect(&link, &DeviceLink::replyWaitAborted, &link, [this] { finish(); }));
        return true;
    }
    bool replyDone() {
        try {
            return m_link.m_replyTimedOut || m_link.m_transport.bytesAvailable() >= m_value;
        } catch (const LinkError&) {
            m_gone = true;
            return true;
        }
    }

    void disconnectAll() {
        for (const QMetaObject::Connection& c : std::as_const(m_connections))
            QObject::disconnect(c);
        m_connections.clear();
    }
    void finish() {
        disconnectAll();
        m_timer.stop();
        m_run->resumeLater(m_work, m_number);
    }

    DeviceLink& m_link;
    Kind m_kind;
    int m_value; // ms, or a reply's length
    Run* m_run = nullptr; // the run whose code took the step
    std::coroutine_handle<> m_work;
    quint64 m_number = 0; // the suspension's number (0: none)
    QTimer m_timer;       // a pause's steps
    QDeadlineTimer m_deadline;
    QElapsedTimer m_over; // runs once the deadline has passed
    bool m_started = false;
    bool m_gone = false;
    QList<QMetaObject::Connection> m_connections;
};

// An operation's wait for the main loop's work to end: it suspends the operation until the work has gone.
class DeviceLink::WorkEnds {
public:
    explicit WorkEnds(DeviceLink& link) : m_link(link) {}
    WorkEnds(const WorkEnds&) = delete;
    WorkEnds& operator=(const WorkEnds&) = delete;
    ~WorkEnds() {
        QObject::disconnect(m_ended);
        if (m_step != 0 && m_run) m_run->stepGone(m_step);
    }

    bool await_ready() const { return !m_link.m_workStands; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        m_run = Run::current();
        if (m_run == nullptr) qFatal("A card procedure was awaited by code outside every run.");
        m_step = m_run->suspend();
        m_ended = connect(&m_link, &DeviceLink::backgroundWorkEnded, &m_link, [this, awaiting] {
            QObject::disconnect(m_ended);
            m_run->resumeLater(awaiting, m_step);
        });
    }
    void await_resume() { m_step = 0; }

private:
    DeviceLink& m_link;
    QPointer<Run> m_run;
    quint64 m_step = 0;
    QMetaObject::Connection m_ended;
};

LinkTask<bool> DeviceLink::turn() {
    while (m_workStands)
        co_await WorkEnds(*this);
    // An operation whose connection a loss has ended sends nothing more.
    const Run* run = Run::current();
    co_return run == nullptr || !run->connectionEnded();
}

template <typename T> LinkTask<T> DeviceLink::afterTurn(std::function<LinkTask<T>()> make) {
    const bool sends = co_await turn();
    if constexpr (std::is_void_v<T>) {
        if (sends) co_await make();
    } else {
        if (!sends) co_return failed<T>();
        co_return co_await make();
    }
}

LinkTask<void> DeviceLink::startWork(const std::function<LinkTask<void>()>& make) {
    LinkTask<void> work;
    m_workRun->runAsOwn([&] { work = make(); });
    return work;
}

bool DeviceLink::backgroundWorkSuspended() const {
    return m_workRun->suspended();
}

bool DeviceLink::workRunsNow() const {
    return Run::current() == m_workRun.get();
}

DeviceLink::BackgroundWork::BackgroundWork(DeviceLink& link) : m_link(link), m_connection(currentConnection()) {
    if (m_link.m_workStands || !m_link.workRunsNow())
        qFatal("The main loop's card work is started by DeviceLink::startWork only, one at a time.");
    m_link.m_workStands = true;
}

DeviceLink::BackgroundWork::~BackgroundWork() {
    // Ended where it stood (Exit), its reply wait and its port go with it; at its own end they are over.
    m_link.m_workStands = false;
    m_link.disarmReplyTimer();
    m_link.closePort();
    emit m_link.backgroundWorkEnded();
}

DeviceLink& DeviceLink::BackgroundWork::ownLink() const {
    if (!m_link.workRunsNow() || !m_link.m_workStands)
        qFatal("A step of the main loop's card work was called by code other than the work's own.");
    return m_link;
}

bool DeviceLink::BackgroundWork::sends() const {
    return !connectionEnded(m_connection);
}

LinkTask<bool> DeviceLink::BackgroundWork::IsCardConnected() {
    DeviceLink& link = ownLink();
    if (!sends()) co_return false;
    co_return co_await link.isCardConnectedSteps();
}

LinkTask<ReadReply> DeviceLink::BackgroundWork::ReadRegisters(int sel, int n) {
    DeviceLink& link = ownLink();
    if (!sends()) co_return ReadReply::failure();
    co_return co_await link.readRegistersSteps(sel, n);
}

LinkTask<ReadReply> DeviceLink::BackgroundWork::ReadParameters(int n) {
    DeviceLink& link = ownLink();
    if (!sends()) co_return ReadReply::failure();
    co_return co_await link.readParametersSteps(n);
}

LinkTask<void> DeviceLink::BackgroundWork::pause(int ms) {
    DeviceLink& link = ownLink();
    co_await link.pause(ms);
}


struct DeviceLink::ExchangeScope {
    explicit ExchangeScope(DeviceLink& l) : link(l) {
        ++link.m_exchanges;
        link.m_lastFailure = LinkFailure::None;
    }
    ~ExchangeScope() {
        if (--link.m_exchanges == 0) link.m_sinceExchange.start();
    }
    DeviceLink& link;
};

bool IdentityReply::hasIdentityPrefix() const {
    return status == Status::Answered && answer.size() >= kIdentityAnswerLength &&
           answer.startsWith(kIdentityPrefix);
}

DeviceLink::DeviceLink(SerialTransport& transport, LinkClock& clock, LinkObserver* observer, QObject* parent)
    : QObject(parent), m_transport(transport), m_clock(clock), m_observer(observer),
      m_workRun(std::make_unique<Run>()) {
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        // The reply timer's tick: the wait is over.
        m_replyTimedOut = true;
        m_replyTimer.stop();
    });
}

DeviceLink::~DeviceLink() {
    if (g_link == this) g_link = nullptr;
}

void DeviceLink::abortReplyWait() {
    if (m_workStands) return;
    m_replyTimedOut = true;
    m_replyTimer.stop();
    emit replyWaitAborted();
}

Awaited<void> DeviceLink::closePortIfOpen() {
    return Awaited(portSteps([this] { closePort(); }));
}

Awaited<void> DeviceLink::setDevice(QString path) {
    return Awaited(portSteps([this, path] { m_transport.setDevice(path); }));
}

LinkTask<void> DeviceLink::portSteps(std::function<void()> action) {
    // A port operation sends nothing: it takes its turn, and is done whatever connection it belongs to.
    co_await turn();
    action();
}

void DeviceLink::closePort() {
    if (m_transport.isOpen()) m_transport.close();
}

DeviceLink::Step DeviceLink::pause(int ms) {
    return Step(*this, Step::Kind::Pause, ms);
}

DeviceLink::Step DeviceLink::replyOf(int threshold) {
    return Step(*this, Step::Kind::Reply, threshold);
}

LinkTask<void> DeviceLink::openPort(bool retryWhenBusy) {
    QElapsedTimer held; // runs while another program holds the port
    for (;;) {
        if (m_transport.isOpen()) {
            if (!retryWhenBusy) throw LinkError{LinkError::Kind::Busy, QStringLiteral("port already open")};
            // Found open: throw away what it received, close it, remember it, and open it once more.
            m_transport.discardInput();
            m_transport.close();
            m_portRetry = true;
        }
        try {
            m_transport.open();
            if (held.isValid())
                qCInfo(lcLink).noquote()
                    << QStringLiteral("%1: free after %2 ms").arg(device()).arg(held.elapsed());
            co_return;
        } catch (const LinkError& e) {
            if (!retryWhenBusy || e.kind != LinkError::Kind::Busy) throw;
            if (!held.isValid()) {
                held.start();
                qCInfo(lcLink).noquote()
                    << QStringLiteral("%1: %2: held by another program, waiting up to %3 ms")
                           .arg(device(), e.detail)
                           .arg(kHeldPortWaitMs);
            } else if (held.elapsed() >= kHeldPortWaitMs) {
                qCInfo(lcLink).noquote()
                    << QStringLiteral("%1: still held after %2 ms").arg(device()).arg(held.elapsed());
                throw;
            }
        }
        // Not a pause of the protocol: the clock does not see it, but it holds input back as one.
        m_portRetry = true;
        co_await Step(*this, Step::Kind::HeldPortRetry, kHeldPortRetryMs);
    }
}

void DeviceLink::armReplyTimer(int interval) {
    m_replyTimedOut = false;
    m_timerInterval = interval;
}

void DeviceLink::disarmReplyTimer() {
    m_replyTimer.stop();
}

LinkTask<void> DeviceLink::runWrite(QByteArray f, WriteTiming t) {
    if (programEnding()) co_return;
    ExchangeScope scope(*this);
    m_idleTicks = 0;
    const bool onlyWhenClosed = t.onlyWhenClosed;
    std::optional<LinkError> failure;
    try {
        if (!onlyWhenClosed || !m_transport.isOpen()) co_await openPort(true);
        co_await pause(t.beforeSend);
        m_transport.send(f);
        co_await pause(t.afterSend);
        // A device lost during the pause is handled now, by this write's policy: closing the port
        // would forget the loss, and the write would count as done.
        if (m_transport.isOpen()) m_transport.bytesAvailable(); // throws when the device is gone
        if (!onlyWhenClosed || m_transport.isOpen()) m_transport.close();
    } catch (const LinkError& e) {
        failure = e;
    }
    if (failure) co_await handleFailure(Policy::Write, *failure);
}

LinkTask<QByteArray> DeviceLink::runRead(QByteArray f, ReadTiming t) {
    co_await openPort(true);
    m_transport.send(f);
    if (t.afterSend > 0) co_await pause(t.afterSend);
    armReplyTimer(t.replyTimer);
    co_await pause(t.beforeArming);
    co_await replyOf(t.replyLength);
    disarmReplyTimer();
    co_await pause(t.afterWait);
    QByteArray reply = m_transport.takeAll();
    m_transport.close();
    m_replyTimedOut = false;
    co_return reply;
}

// A read procedure: its frame and timing, its error policy, whether a pass of pending events follows the
// exchange, and what makes its reply of what the card sent (a failure, when too short).
struct DeviceLink::Read {
    QByteArray frame;
    ReadTiming timing;
    Policy policy;
    bool passAfter;
    ReadReply (*reply)(const QByteArray& received);
};

namespace {
// A reply of the whole length: what follows its header, when anything does.
ReadReply afterHeader(const QByteArray& reply) {
    if (reply.size() <= kReplyHeader) return ReadReply::failure();
    return ReadReply::of(reply.mid(kReplyHeader));
}
} // namespace

LinkTask<ReadReply> DeviceLink::readProcedure(Read read) {
    if (programEnding()) co_return ReadReply::failure();
    ExchangeScope scope(*this);
    m_idleTicks = 0;
    std::optional<LinkError> failure;
    try {
        const QByteArray reply = co_await runRead(read.frame, read.timing);
        if (read.passAfter) co_await Step(*this, Step::Kind::PendingEvents, 0);
        co_return read.reply(reply);
    } catch (const LinkError& e) {
        failure = e;
    }
    co_await handleFailure(read.policy, *failure);
    co_return ReadReply::failure();
}

LinkTask<ReadReply> DeviceLink::readRegistersSteps(int sel, int n) {
    // The monitor data buffer takes its byte offset here.
    const int second = sel == selector::MonitorData ? n
                       : n == kSecondBankLength     ? kSecondBank
                                                    : kFirstBank;
    return readProcedure({frame("RDEE", {sel, second}), kReadRegistersTiming, Policy::ReadRegisters, false,
                          afterHeader});
}

LinkTask<ReadReply> DeviceLink::readRegisterShortSteps(int sel, int reg) {
    return readProcedure({frame("RDEE", {sel, reg}), kReadRegisterShortTiming, Policy::ReadRegisterShort, false,
                          [](const QByteArray& reply) {
                              // The value and the two bytes after it follow the header; anything shorter
                              // is a failed read.
                              if (reply.size() < kReplyHeader + kShortReadLength) return ReadReply::failure();
                              return ReadReply::of(reply.mid(kReplyHeader, kShortReadLength));
                          }});
}

LinkTask<ReadReply> DeviceLink::readParametersSteps(int n) {
    return readProcedure({frame("PARR", {0, n == kShortParameterBlock ? 1 : 0}), kReadParametersTiming,
                          Policy::ReadParameters, true, afterHeader});
}

LinkTask<ReadReply> DeviceLink::readDBBlockSteps(int sel, int lengthByte, int highByte, int lowByte) {
    return readProcedure({frame("RDDB", {sel, lengthByte, highByte, lowByte}), kReadDBBlockTiming,
                          Policy::ReadDBBlock, false, afterHeader});
}

LinkTask<ReadReply> DeviceLink::monitorCommandSteps(const QByteArray& command) {
    return readProcedure({command, kMonitorCommandTiming, Policy::ReadParameters, true, [](const QByteArray& reply) {
                              if (reply.size() <= kMonitorReplyMissingAt) return ReadReply::failure();
                              return ReadReply::of(reply.mid(kReplyHeader)); // empty for 3 to 6 characters
                          }});
}

LinkTask<IdentityReply> DeviceLink::identitySteps() {
    ExchangeScope scope(*this);
    std::optional<LinkError> failure;
    try {
        m_transport.discardInput();
        m_replyTimedOut = false;
        m_transport.send(QByteArray(kIdentityRequest));
        co_await pause(kAfterIdentityRequest);
        co_await replyOf(kIdentityAnswerLength); // the interval set last
        disarmReplyTimer();
        co_await pause(kAroundIdentityAnswer);
        if (m_transport.bytesAvailable() >= kIdentityAnswerLength || !m_replyTimedOut) {
            co_await pause(kAroundIdentityAnswer);
            const QByteArray answer = m_transport.takeAll();
            if (answer.size() < kIdentityAnswerLength) co_return IdentityReply{IdentityReply::Status::TooShort, answer};
            co_return IdentityReply{IdentityReply::Status::Answered, answer}; // the reply timer flag keeps its value
        }
        const QByteArray answer = m_transport.takeAll();
        m_replyTimedOut = false;
        if (answer.size() >= kIdentityAnswerLength) co_return IdentityReply{IdentityReply::Status::Answered, answer};
        co_return IdentityReply{IdentityReply::Status::NoAnswer, answer};
    } catch (const LinkError& e) {
        failure = e;
    }
    noteFailure(*failure);
    disarmReplyTimer();
    if (failure->kind == LinkError::Kind::Gone) {
        // A vanished device keeps its port readable for ever: close it before the pause, or the
        // event loop would spin on it for the whole second.
        closePort();
        co_await pause(kAfterLinkLost);
    }
    co_return IdentityReply{IdentityReply::Status::Error, {}};
}

LinkTask<bool> DeviceLink::isCardConnectedSteps() {
    if (programEnding()) co_return false;
    ExchangeScope scope(*this);
    std::optional<LinkError> failure;
    try {
        co_await pause(kBeforeIdentityCheck);
        co_await openPort(false);
        const IdentityReply reply = co_await identitySteps();
        m_transport.close();
        co_await pause(kAfterIdentityCheck);
        co_return reply.hasIdentityPrefix();
    } catch (const LinkError& e) {
        failure = e;
    }
    co_await handleFailure(Policy::IsCardConnected, *failure);
    co_return false;
}

Awaited<void> DeviceLink::WriteRegister(int sel, int reg, const QByteArray& data) {
    return Awaited(afterTurn<void>(
        [this, f = frame("WREE", {sel, reg}, data)] { return runWrite(f, kWriteRegisterTiming); }));
}

Awaited<void> DeviceLink::WriteEEBlock(int sel, const QByteArray& block) {
    return Awaited(afterTurn<void>(
        [this, f = frame("WREE", {sel, kBlockWrite}, block)] { return runWrite(f, kWriteEEBlockTiming); }));
}

Awaited<void> DeviceLink::WriteDBBlock(int highByte, int lowByte, const QByteArray& data) {
    return Awaited(afterTurn<void>(
        [this, f = frame("WRDB", {selector::CardMemory, kMemoryWriteLength, highByte, lowByte}, data)] {
            return runWrite(f, kWriteDBBlockTiming);
        }));
}

Awaited<void> DeviceLink::WriteMonitorBlock(int offset, const QByteArray& data) {
    return Awaited(afterTurn<void>([this, f = frame("WRM2", {offset, kMonitorWriteMarker}, data)] {
        return runWrite(f, kWriteMonitorBlockTiming);
    }));
}

Awaited<ReadReply> DeviceLink::ReadRegisters(int sel, int n) {
    return Awaited(afterTurn<ReadReply>([this, sel, n] { return readRegistersSteps(sel, n); }));
}

Awaited<ReadReply> DeviceLink::ReadCardParameters() {
    return Awaited(keptParametersSteps());
}

LinkTask<ReadReply> DeviceLink::keptParametersSteps() {
    ReadReply read = co_await afterTurn<ReadReply>([this] { return readParametersSteps(kWholeParameterBlock); });
    state().CardParams = read.data;
    co_return read;
}

Awaited<ReadReply> DeviceLink::ReadRegisterShort(int sel, int reg) {
    return Awaited(afterTurn<ReadReply>([this, sel, reg] { return readRegisterShortSteps(sel, reg); }));
}

Awaited<ReadReply> DeviceLink::ReadParameters(int n) {
    return Awaited(afterTurn<ReadReply>([this, n] { return readParametersSteps(n); }));
}

Awaited<ReadReply> DeviceLink::ReadDBBlock(int sel, int lengthByte, int highByte, int lowByte) {
    return Awaited(afterTurn<ReadReply>(
        [this, sel, lengthByte, highByte, lowByte] { return readDBBlockSteps(sel, lengthByte, highByte, lowByte); }));
}

Awaited<ReadReply> DeviceLink::SendMonitorCommand(const QByteArray& command) {
    return Awaited(afterTurn<ReadReply>([this, command] { return monitorCommandSteps(command); }));
}

Awaited<bool> DeviceLink::IsCardConnected() {
    return Awaited(afterTurn<bool>([this] { return isCardConnectedSteps(); }));
}

Awaited<void> DeviceLink::pauseFor(int ms) {
    return Awaited(pauseSteps(ms));
}

Awaited<void> DeviceLink::passEvents(int ms) {
    return Awaited(eventSteps(ms));
}

LinkTask<void> DeviceLink::pauseSteps(int ms) {
    co_await pause(ms);
}

LinkTask<void> DeviceLink::eventSteps(int ms) {
    co_await Step(*this, Step::Kind::PendingEvents, ms);
}

void DeviceLink::noteFailure(const LinkError& error) {
    if (error.kind == LinkError::Kind::Busy)
        qCInfo(lcLink).noquote()
            << QStringLiteral("%1: held by another program (%2)").arg(device(), error.detail);
    else
        qCInfo(lcLink).noquote() << QStringLiteral("%1: %2").arg(device(), error.detail);
    if (error.kind == LinkError::Kind::Busy)
        m_lastFailure = LinkFailure::PortHeld;
    else if (error.systemError == ENOENT)
        m_lastFailure = LinkFailure::PortMissing;
    else
        m_lastFailure = LinkFailure::Other;
}

LinkTask<void> DeviceLink::handleFailure(Policy policy, LinkError error) {
    // Nothing starts under the loss's box or in the pause after it: an operation holds input for its whole
    // run, and the loop's work, which holds none, holds it here.
    std::optional<InputHold> held;
    if (workRunsNow()) held.emplace();
    // A program already ending says nothing more.
    const bool quiet = programEnding();
    noteFailure(error);
    disarmReplyTimer();
    m_replyTimedOut = false;
    closePort();

    // The lost state is set before its message is shown: nothing started while the box is up finds
    // a card to talk to, and the program that ends is ending from here on.
    const bool tells = m_observer != nullptr && !quiet;
    auto lost = [this](LinkLostLook look) {
        state().Connected = false;
        endConnection();
        if (m_observer) m_observer->applyLinkLostLook(look);
    };
    auto closeOthers = [this] {
        if (m_observer) m_observer->closeOtherWindows();
    };

    if (error.kind == LinkError::Kind::Gone) {
        switch (policy) {
        case Policy::Write:
        case Policy::ReadRegisterShort:
        case Policy::IsCardConnected:
        case Policy::ReadRegisters:
        case Policy::ReadDBBlock:
            // The program ends: the technician is told why.
            state().Connected = false;
            state().ExitRequested = true;
            endConnection();
            if (tells) co_await m_observer->showLinkMessage(QString::fromLatin1(kMsgProgramTerminated));
            co_await pause(kAfterLinkLost);
            if (m_observer) m_observer->closeAllWindows();
            co_return;
        case Policy::ReadParameters:
            lost(LinkLostLook::Full);
            if (tells) co_await m_observer->showLinkMessage(QString::fromLatin1(kMsgNoUsbConnection));
            co_await pause(kAfterLinkLost);
            closeOthers();
            co_return;
        }
    }
    if (policy == Policy::IsCardConnected) co_return;
    const LinkLostLook look = policy == Policy::ReadDBBlock || policy == Policy::ReadParameters
                                  ? LinkLostLook::Full
                                  : LinkLostLook::Short;
    lost(look);
    // The wait for a held port is bounded, so its end is told.
    if (error.kind == LinkError::Kind::Busy && tells)
        co_await m_observer->showLinkMessage(QString::fromLatin1(kMsgPortHeld).arg(device()));
    closeOthers();
}

DeviceLink& deviceLink() {
    Q_ASSERT(g_link);
    return *g_link;
}

void setDeviceLink(DeviceLink* l) {
    g_link = l;
}

bool hasDeviceLink() {
    return g_link != nullptr;
}

Awaited<void> pause(int ms) {
    Q_ASSERT(g_link);
    return g_link->pauseFor(ms);
}

Awaited<void> passPendingEvents(int ms) {
    Q_ASSERT(g_link);
    return g_link->passEvents(ms);
}

} // namespace cardlink
