#pragma once

// The card command procedures: each sends exactly one command frame over the serial port and
// either pauses (writes) or awaits and returns the reply (reads), with the card's fixed timing.
// Each exchange opens the port and closes it again. Errors are handled here, by the error policy
// of each procedure; callers get an explicit result and run on.
//
// Each exchange is written once, as a coroutine (link_task.h) whose steps suspend it: a window's
// operation awaits the procedure (shell/operation.h); the main loop runs the same steps through the
// BackgroundWork its work stands (the only way to its steps). Neither waits in a loop of its own.
//
// The link has one owner at a time. While the main loop's work stands, everything an operation asks of
// the link (an exchange, closing the port, setting its device) first waits for that work to end,
// suspended; the work never finds its port closed or changed under it. A loss of the card,
// whichever exchange finds it, ends the connection (connection.h): every operation started in it, a
// handler's or the work's, sends nothing more, wherever it stands (waiting for its turn, under a box of
// its own, in a pause): each of its later exchanges fails at once, as on a lost link. A handler started
// after the loss talks to the card as in any disconnected program. Nothing starts under the loss's box or
// in the second after it: the work holds input there, as an operation does for its whole run.

#include "link_clock.h"
#include "link_observer.h"
#include "link_task.h"
#include "run.h"
#include "serial_transport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace cardlink {

// The card firmware's fixed answer to the identity request starts with these four characters.
inline constexpr char kIdentityPrefix[] = "TRVL";

// Message texts of the link's error paths.
inline constexpr char kMsgProgramTerminated[] = "No USB connection. The program is terminated.";
inline constexpr char kMsgNoUsbConnection[] = "No USB connection. ";
inline constexpr char kMsgPortHeld[] = "The port %1 is held by another program.";

// What a parameter read asks for: the whole parameter block (any other count but 8, which asks for the
// short block, asks for it too).
inline constexpr int kWholeParameterBlock = 24;

// Device selectors: the first parameter byte of the register and memory commands.
namespace selector {
inline constexpr int Digitiser = 32;
inline constexpr int Transmitter = 96;
inline constexpr int LaserSettings = 64;
inline constexpr int LaserSerial = 88;
inline constexpr int MonitorData = 128;
inline constexpr int CardMemory = 166;
} // namespace selector

// The result of a read: either failed, or the bytes the card sent after the reply header.
// A real reply whose only byte is 0 is not a failure.
struct ReadReply {
    bool failed = true;
    QByteArray data;

    bool ok() const { return !failed; }
    static ReadReply failure() { return {}; }
    static ReadReply of(QByteArray bytes) { return {false, std::move(bytes)}; }

    // Whether the read succeeded with at least n bytes.
    bool holds(int n) const { return ok() && data.size() >= n; }
};

// A chip's register image read in two banks: the first firstLength bytes of the first reply followed
// by the first secondLength bytes of the second, or nothing when either reply is short or failed.
inline std::optional<QByteArray> joinBanks(const ReadReply& first, int firstLength, const ReadReply& second,
                                           int secondLength) {
    if (!first.holds(firstLength) || !second.holds(secondLength)) return std::nullopt;
    return first.data.left(firstLength) + second.data.left(secondLength);
}

// The result of the identity exchange, kept apart from what the card said.
struct IdentityReply {
    enum class Status {
        Answered, // five or more characters arrived
        TooShort, // fewer than five characters arrived before the wait ended
        NoAnswer, // the reply timer fired with at most four characters
        Error,    // the exchange failed
    };
    Status status = Status::Error;
    QByteArray answer;

    bool hasIdentityPrefix() const;
};

// Why the last exchange failed, for a window that tells its user more than that the card did not
// answer. A reply that is short or does not come is no failure of the port.
enum class LinkFailure {
    None,
    PortMissing, // the device path does not exist
    PortHeld,    // the port stayed held (by another program) for as long as the link waits for it
    Other,       // any other failure of the port or the device
};

class DeviceLink : public QObject {
    Q_OBJECT
public:
    DeviceLink(SerialTransport& transport, LinkClock& clock, LinkObserver* observer = nullptr,
               QObject* parent = nullptr);
    ~DeviceLink() override;

    void setObserver(LinkObserver* observer) { m_observer = observer; }

    // True while a procedure runs (a handler's, or the main loop's in the background); timer-driven code
    // that would talk to the card skips its turn.
    bool exchangeRunning() const { return m_exchanges > 0; }

    // The main loop's own work has the link while its one BackgroundWork stands: made first thing by the
    // coroutine that startWork starts (anywhere else, or a second one while one stands, is a fault that
    // ends the program). Its exchanges are the only way to the steps that suspend, and they may be
    // called only by the work's own code. The work is ended where it stands by destroying its
    // coroutine; what its exchanges left (an open port, a reply timer) is ended with it.
    class BackgroundWork {
    public:
        explicit BackgroundWork(DeviceLink& link);
        ~BackgroundWork();
        BackgroundWork(const BackgroundWork&) = delete;
        BackgroundWork& operator=(const BackgroundWork&) = delete;

        // The steps of the procedures of the same names, and a pause of the card's timing between them.
        LinkTask<bool> IsCardConnected();
        LinkTask<ReadReply> ReadRegisters(int selector, int n);
        LinkTask<ReadReply> ReadParameters(int n);
        LinkTask<void> pause(int ms);

    private:
        // Ends the program when code other than the work's own asks for a step.
        DeviceLink& ownLink() const;
        // Whether the connection the work started in goes on: once a loss has ended it, the work's
        // exchanges send nothing and fail at once.
        bool sends() const;
        DeviceLink& m_link;
        quint64 m_connection;
    };
    // Starts the main loop's work: make starts its coroutine (which makes its BackgroundWork first), and
    // runs it up to its first step that suspends; a timer or the port's data resume it from the event loop.
    LinkTask<void> startWork(const std::function<LinkTask<void>()>& make);
    // Whether the main loop's work waits at one of its steps (it can be ended there; otherwise its code is
    // on the stack, in its loss path).
    bool backgroundWorkSuspended() const;
    // Milliseconds since the last procedure ended (a very large number before the first).
    qint64 msSinceLastExchange() const {
        return m_sinceExchange.isValid() ? m_sinceExchange.elapsed() : std::numeric_limits<qint64>::max();
    }
    // Ends a handler's running reply wait as if the reply timer had fired (the main window's close does
    // this). The main loop's work is not a handler's to end: Exit ends it.
    void abortReplyWait();
    // Closes the port when it is open (Connect, Exit, import and the editors' close do this), once the
    // main loop's work has ended.
    Awaited<void> closePortIfOpen();
    // Sets the port's device path (start-up and Connect do this), once the main loop's work has ended.
    Awaited<void> setDevice(QString path);
    // Why the last exchange took its error path (None when it did not); cleared as each one starts.
    LinkFailure lastFailure() const { return m_lastFailure; }
    // The device path of the port.
    QString device() const { return m_transport.device(); }

    // Idle services of the main loop since the last card exchange: every procedure but the identity
    // exchange starts it again; the main loop counts it up and runs the keep-alive past 300.
    int idleTicks() const { return m_idleTicks; }
    void setIdleTicks(int ticks) { m_idleTicks = ticks; }
    // An exchange found the port busy (open, or held by another program) since the keep-alive last
    // forgave a failure for it.
    bool portRetry() const { return m_portRetry; }
    void setPortRetry(bool retry) { m_portRetry = retry; }

    // The procedures as a window's operation awaits them: each waits its turn after the main loop's work.
    Awaited<void> WriteRegister(int selector, int reg, const QByteArray& data);
    Awaited<void> WriteEEBlock(int selector, const QByteArray& block);
    Awaited<void> WriteDBBlock(int highByte, int lowByte, const QByteArray& data);
    Awaited<void> WriteMonitorBlock(int offset, const QByteArray& data);
    Awaited<ReadReply> ReadRegisters(int selector, int n);
    Awaited<ReadReply> ReadRegisterShort(int selector, int reg);
    Awaited<ReadReply> ReadParameters(int n);
    // The whole parameter block, kept as the program's (ModuleState::CardParams) as the read ends,
    // whatever has become of the window that asked meanwhile.
    Awaited<ReadReply> ReadCardParameters();
    Awaited<ReadReply> ReadDBBlock(int selector, int lengthByte, int highByte, int lowByte);
    Awaited<ReadReply> SendMonitorCommand(const QByteArray& command);
    Awaited<bool> IsCardConnected();
    // A fixed pause of the card's timing, and a pass of pending events (ms > 0: those that come for ms
    // milliseconds), awaited by an operation.
    Awaited<void> pauseFor(int ms);
    Awaited<void> passEvents(int ms);

signals:
    // The BackgroundWork has gone.
    void backgroundWorkEnded();
    // A handler's reply wait was ended (abortReplyWait).
    void replyWaitAborted();

private:
    // The link's tests look at its transport and its reply timer, and run the identity exchange alone.
    friend struct DeviceLinkProbe;

    enum class Policy {
        Write,
        ReadRegisters,
        ReadRegisterShort,
        ReadDBBlock,
        ReadParameters,
        IsCardConnected
    };

public:
    struct ReadTiming;
    struct WriteTiming;

private:
    struct ExchangeScope;
    class Step;
    class WorkEnds;
    struct Read;

    // Suspends while the main loop's work has the link. False: the exchange is to send nothing (a loss has
    // ended the connection the operation running now started in).
    LinkTask<bool> turn();
    // An operation's procedure: its turn, then its steps (make starts them).
    template <typename T> LinkTask<T> afterTurn(std::function<LinkTask<T>()> make);
    // Whether the code running now is the main loop's work's own: its steps suspend.
    bool workRunsNow() const;
    void closePort();

    // Opens the port. With retryWhenBusy, a port found open is closed and opened again, and a port held
    // by another program is tried again every few milliseconds for up to a second (each retry sets
    // the port-retry flag); then the busy error is thrown.
    LinkTask<void> openPort(bool retryWhenBusy);
    Step pause(int ms);
    void armReplyTimer(int interval);
    void disarmReplyTimer();
    Step replyOf(int threshold);
    LinkTask<void> runWrite(QByteArray frame, WriteTiming timing);
    LinkTask<QByteArray> runRead(QByteArray frame, ReadTiming timing);
    LinkTask<ReadReply> readProcedure(Read read);
    LinkTask<bool> isCardConnectedSteps();
    LinkTask<ReadReply> readRegistersSteps(int selector, int n);
    LinkTask<ReadReply> readParametersSteps(int n);
    LinkTask<ReadReply> keptParametersSteps();
    LinkTask<ReadReply> readRegisterShortSteps(int selector, int reg);
    LinkTask<ReadReply> readDBBlockSteps(int selector, int lengthByte, int highByte, int lowByte);
    LinkTask<ReadReply> monitorCommandSteps(const QByteArray& command);
    LinkTask<void> pauseSteps(int ms);
    LinkTask<void> portSteps(std::function<void()> action);
    LinkTask<void> eventSteps(int ms);
    LinkTask<IdentityReply> identitySteps();
    LinkTask<void> handleFailure(Policy policy, LinkError error);
    // Logs a failure with the device path and remembers it as the exchange's last failure.
    void noteFailure(const LinkError& error);

    SerialTransport& m_transport;
    LinkClock& m_clock;
    LinkObserver* m_observer;
    QTimer m_replyTimer;
    int m_timerInterval = 1200; // the reply timer's interval: the identity exchange uses whatever was set last
    int m_exchanges = 0;          // exchanges on the stack
    bool m_workStands = false;    // the main loop's work has the link
    std::unique_ptr<Run> m_workRun; // the main loop's work runs as its own run
    QElapsedTimer m_sinceExchange;
    LinkFailure m_lastFailure = LinkFailure::None;
    bool m_replyTimedOut = false; // the reply timer fired; false outside a wait, but after the identity answer
    int m_idleTicks = 0;
    bool m_portRetry = false;
};

// The program's one device link.
DeviceLink& deviceLink();
// A fixed pause on the program's link clock, awaited by an operation.
Awaited<void> pause(int ms);
// A pass of the events pending now (ms > 0: of those that come for ms milliseconds), awaited by an
// operation; the link's clock does not see it. A window's work between two steps shows before the next.
Awaited<void> passPendingEvents(int ms = 0);
void setDeviceLink(DeviceLink* link);
bool hasDeviceLink();

} // namespace cardlink
