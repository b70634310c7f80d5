#include "device_link.h"

#include "held_waits.h"
#include "module_state.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>

#include <cerrno>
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
} // namespace

namespace {
// A card procedure: checked once as it begins (its pauses, reply wait and error path are a part of it),
// answering its result for the caller to ask (waited.h).
template <typename Body> auto procedure(const char* what, const Body& body) {
    const CheckedWait wait(what);
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        return Waited<void>(what);
    } else {
        return Waited<decltype(body())>(what, body());
    }
}
} // namespace

struct DeviceLink::ExchangeScope {
    explicit ExchangeScope(DeviceLink& l) : link(l) {
        ++link.m_depth;
        link.m_lastFailure = LinkFailure::None;
    }
    ~ExchangeScope() {
        if (--link.m_depth == 0) link.m_sinceExchange.start();
    }
    DeviceLink& link;
};

QString IdentityReply::text() const {
    switch (status) {
    case Status::Answered:
        return QString::fromLatin1(answer);
    case Status::TooShort:
        return QStringLiteral("Connection is NOT established.");
    case Status::NoAnswer:
        return QString();
    case Status::Error:
        break;
    }
    return QStringLiteral("Connection is not reliable.");
}

bool IdentityReply::hasIdentityPrefix() const {
    return status == Status::Answered && answer.size() >= kIdentityAnswerLength &&
           answer.startsWith(kIdentityPrefix);
}

DeviceLink::DeviceLink(SerialTransport& transport, LinkClock& clock, LinkObserver* observer, QObject* parent)
    : QObject(parent), m_transport(transport), m_clock(clock), m_observer(observer) {
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        // The reply timer's tick: the wait is over.
        m_replyTimedOut = true;
        m_replyTimer.stop();
        if (m_waitLoop) m_waitLoop->quit();
    });
}

DeviceLink::~DeviceLink() {
    if (g_link == this) g_link = nullptr;
}

void DeviceLink::abortReplyWait() {
    m_replyTimedOut = true;
    m_replyTimer.stop();
    if (m_waitLoop) m_waitLoop->quit();
}

void DeviceLink::closePortIfOpen() {
    if (m_transport.isOpen()) m_transport.close();
}

void DeviceLink::openPort(bool retryWhenBusy) {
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
            return;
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
        waitWithoutUserInput(kHeldPortRetryMs);
    }
}

void DeviceLink::armReplyTimer(int interval) {
    m_replyTimedOut = false;
    m_timerInterval = interval;
}

void DeviceLink::disarmReplyTimer() {
    m_replyTimer.stop();
}

// The wait drops user input as a pause does (InputDroppingWait): windows repaint, and a click or key
// that arrives meanwhile is dropped, not replayed after the exchange (under OpenWaits it goes on).
void DeviceLink::waitForReply(int threshold) {
    m_replyTimer.start(m_clock.replyTimerInterval(m_timerInterval));
    InputDroppingWait wait("a reply wait");
    QEventLoop loop;
    m_waitLoop = &loop;
    auto done = [&] {
        if (m_replyTimedOut) return true;
        return m_transport.bytesAvailable() >= threshold; // throws when the device is gone
    };
    bool gone = false;
    QMetaObject::Connection c = connect(&m_transport, &SerialTransport::activity, &loop, [&] {
        try {
            if (done()) loop.quit();
        } catch (const LinkError&) {
            gone = true;
            loop.quit();
        }
    });
    if (!done()) loop.exec(QEventLoop::ProcessEventsFlags(wait.loopFlags()));
    disconnect(c);
    m_waitLoop = nullptr;
    if (gone) {
        m_transport.bytesAvailable(); // rethrows the loss
        return;
    }
    // The wait is over: the reply timer has nothing more to say while the held-back input is taken in.
    m_replyTimer.stop();
    wait.drain();
}

void DeviceLink::runWrite(const QByteArray& f, const WriteTiming& t) {
    if (programEnding()) return;
    ExchangeScope scope(*this);
    m_idleTicks = 0;
    const bool onlyWhenClosed = t.onlyWhenClosed;
    try {
        if (!onlyWhenClosed || !m_transport.isOpen()) openPort(true);
        pause(t.beforeSend);
        m_transport.send(f);
        pause(t.afterSend);
        // A device lost during the pause is handled now, by this write's policy: closing the port
        // would forget the loss, and the write would count as done.
        if (m_transport.isOpen()) m_transport.bytesAvailable(); // throws when the device is gone
        if (!onlyWhenClosed || m_transport.isOpen()) m_transport.close();
    } catch (const LinkError& e) {
        handleFailure(Policy::Write, e);
    }
}

QByteArray DeviceLink::runRead(const QByteArray& f, const ReadTiming& t) {
    openPort(true);
    m_transport.send(f);
    if (t.afterSend > 0) pause(t.afterSend);
    armReplyTimer(t.replyTimer);
    pause(t.beforeArming);
    waitForReply(t.replyLength);
    disarmReplyTimer();
    pause(t.afterWait);
    QByteArray reply = m_transport.takeAll();
    m_transport.close();
    m_replyTimedOut = false;
    return reply;
}

Waited<void> DeviceLink::WriteRegister(int sel, int reg, const QByteArray& data) {
    return procedure("the card procedure WriteRegister", [&] {
        runWrite(frame("WREE", {sel, reg}, data), kWriteRegisterTiming);
    });
}

Waited<void> DeviceLink::WriteEEBlock(int sel, const QByteArray& block) {
    return procedure("the card procedure WriteEEBlock", [&] {
        runWrite(frame("WREE", {sel, kBlockWrite}, block), kWriteEEBlockTiming);
    });
}

Waited<void> DeviceLink::WriteDBBlock(int highByte, int lowByte, const QByteArray& data) {
    return procedure("the card procedure WriteDBBlock", [&] {
        runWrite(frame("WRDB", {selector::CardMemory, kMemoryWriteLength, highByte, lowByte}, data),
                 kWriteDBBlockTiming);
    });
}

Waited<void> DeviceLink::WriteMonitorBlock(int offset, const QByteArray& data) {
    return procedure("the card procedure WriteMonitorBlock", [&] {
        runWrite(frame("WRM2", {offset, kMonitorWriteMarker}, data), kWriteMonitorBlockTiming);
    });
}

Waited<ReadReply> DeviceLink::ReadRegisters(int sel, int n) {
    return procedure("the card procedure ReadRegisters", [&]() -> ReadReply {
        if (programEnding()) return ReadReply::failure();
        ExchangeScope scope(*this);
        m_idleTicks = 0;
        // The monitor data buffer takes its byte offset here.
        const int second = sel == selector::MonitorData ? n
                           : n == kSecondBankLength     ? kSecondBank
                                                        : kFirstBank;
        try {
            const QByteArray reply = runRead(frame("RDEE", {sel, second}), kReadRegistersTiming);
            if (reply.size() <= kReplyHeader) return ReadReply::failure();
            return ReadReply::of(reply.mid(kReplyHeader));
        } catch (const LinkError& e) {
            handleFailure(Policy::ReadRegisters, e);
            return ReadReply::failure();
        }
    });
}

Waited<ReadReply> DeviceLink::ReadRegisterShort(int sel, int reg) {
    return procedure("the card procedure ReadRegisterShort", [&]() -> ReadReply {
        if (programEnding()) return ReadReply::failure();
        ExchangeScope scope(*this);
        m_idleTicks = 0;
        try {
            const QByteArray reply = runRead(frame("RDEE", {sel, reg}), kReadRegisterShortTiming);
            // The value and the two bytes after it follow the header; anything shorter is a failed read.
            if (reply.size() < kReplyHeader + kShortReadLength) return ReadReply::failure();
            return ReadReply::of(reply.mid(kReplyHeader, kShortReadLength));
        } catch (const LinkError& e) {
            handleFailure(Policy::ReadRegisterShort, e);
            return ReadReply::failure();
        }
    });
}

Waited<ReadReply> DeviceLink::ReadParameters(int n) {
    return procedure("the card procedure ReadParameters", [&]() -> ReadReply {
        if (programEnding()) return ReadReply::failure();
        ExchangeScope scope(*this);
        m_idleTicks = 0;
        try {
            const QByteArray reply =
                runRead(frame("PARR", {0, n == kShortParameterBlock ? 1 : 0}), kReadParametersTiming);
            waitWithoutUserInput(0);
            if (reply.size() <= kReplyHeader) return ReadReply::failure();
            return ReadReply::of(reply.mid(kReplyHeader));
        } catch (const LinkError& e) {
            handleFailure(Policy::ReadParameters, e);
            return ReadReply::failure();
        }
    });
}

Waited<ReadReply> DeviceLink::ReadDBBlock(int sel, int lengthByte, int highByte, int lowByte) {
    return procedure("the card procedure ReadDBBlock", [&]() -> ReadReply {
        if (programEnding()) return ReadReply::failure();
        ExchangeScope scope(*this);
        m_idleTicks = 0;
        try {
            const QByteArray reply =
                runRead(frame("RDDB", {sel, lengthByte, highByte, lowByte}), kReadDBBlockTiming);
            if (reply.size() <= kReplyHeader) return ReadReply::failure();
            return ReadReply::of(reply.mid(kReplyHeader));
        } catch (const LinkError& e) {
            handleFailure(Policy::ReadDBBlock, e);
            return ReadReply::failure();
        }
    });
}

Waited<ReadReply> DeviceLink::SendMonitorCommand(const QByteArray& command) {
    return procedure("the card procedure SendMonitorCommand", [&]() -> ReadReply {
        if (programEnding()) return ReadReply::failure();
        ExchangeScope scope(*this);
        m_idleTicks = 0;
        try {
            const QByteArray reply = runRead(command, kMonitorCommandTiming);
            waitWithoutUserInput(0);
            if (reply.size() <= kMonitorReplyMissingAt) return ReadReply::failure();
            return ReadReply::of(reply.mid(kReplyHeader)); // empty for 3 to 6 characters
        } catch (const LinkError& e) {
            handleFailure(Policy::ReadParameters, e);
            return ReadReply::failure();
        }
    });
}

IdentityReply DeviceLink::SendCardCommand() {
    const CheckedWait wait("the card procedure SendCardCommand");
    ExchangeScope scope(*this);
    try {
        m_transport.discardInput();
        m_replyTimedOut = false;
        m_transport.send(QByteArray(kIdentityRequest));
        pause(kAfterIdentityRequest);
        waitForReply(kIdentityAnswerLength); // the interval set last
        disarmReplyTimer();
        pause(kAroundIdentityAnswer);
        if (m_transport.bytesAvailable() >= kIdentityAnswerLength || !m_replyTimedOut) {
            pause(kAroundIdentityAnswer);
            const QByteArray answer = m_transport.takeAll();
            if (answer.size() < kIdentityAnswerLength) return {IdentityReply::Status::TooShort, answer};
            return {IdentityReply::Status::Answered, answer}; // the reply timer flag keeps its value
        }
        const QByteArray answer = m_transport.takeAll();
        m_replyTimedOut = false;
        if (answer.size() >= kIdentityAnswerLength) return {IdentityReply::Status::Answered, answer};
        return {IdentityReply::Status::NoAnswer, answer};
    } catch (const LinkError& e) {
        noteFailure(e);
        disarmReplyTimer();
        if (e.kind == LinkError::Kind::Gone) {
            // A vanished device keeps its port readable for ever: close it before the pause, or the
            // event loop would spin on it for the whole second.
            closePortIfOpen();
            pause(kAfterLinkLost);
        }
        return {IdentityReply::Status::Error, {}};
    }
}

Waited<bool> DeviceLink::IsCardConnected() {
    return procedure("the card procedure IsCardConnected", [&]() -> bool {
        if (programEnding()) return false;
        ExchangeScope scope(*this);
        try {
            pause(kBeforeIdentityCheck);
            openPort(false);
            const IdentityReply reply = SendCardCommand();
            m_transport.close();
            pause(kAfterIdentityCheck);
            return reply.hasIdentityPrefix();
        } catch (const LinkError& e) {
            handleFailure(Policy::IsCardConnected, e);
            return false;
        }
    });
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

void DeviceLink::handleFailure(Policy policy, const LinkError& error) {
    // A program already ending says nothing more.
    const bool quiet = programEnding();
    noteFailure(error);
    disarmReplyTimer();
    m_replyTimedOut = false;
    closePortIfOpen();

    // The lost state is set before its message is shown: nothing started while the box is up finds
    // a card to talk to, and the program that ends is ending from here on.
    auto tell = [this, quiet](const QString& text) {
        if (m_observer && !quiet) m_observer->showLinkMessage(text);
    };
    auto lost = [this](LinkLostLook look) {
        state().Connected = false;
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
            tell(QString::fromLatin1(kMsgProgramTerminated));
            pause(kAfterLinkLost);
            if (m_observer) m_observer->closeAllWindows();
            return;
        case Policy::ReadParameters:
            lost(LinkLostLook::Full);
            tell(QString::fromLatin1(kMsgNoUsbConnection));
            pause(kAfterLinkLost);
            closeOthers();
            return;
        }
    }
    if (policy == Policy::IsCardConnected) return;
    const LinkLostLook look = policy == Policy::ReadDBBlock || policy == Policy::ReadParameters
                                  ? LinkLostLook::Full
                                  : LinkLostLook::Short;
    lost(look);
    // The wait for a held port is bounded, so its end is told.
    if (error.kind == LinkError::Kind::Busy) tell(QString::fromLatin1(kMsgPortHeld).arg(device()));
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

Waited<void> DeviceLink::pauseFor(int ms) {
    m_clock.pause(ms);
    return Waited<void>("a pause");
}

Waited<void> pause(int ms) {
    if (g_link) return g_link->pauseFor(ms);
    return Waited<void>("a pause");
}

Waited<void> passPendingEvents(int ms) {
    waitWithoutUserInput(ms);
    return Waited<void>("a pass of events");
}

} // namespace cardlink
