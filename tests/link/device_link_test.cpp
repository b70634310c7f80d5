/*
 * Exercises DeviceLink, which sends command frames to a card over a serial port and reacts when
 * the exchange fails, against a simulated card on a pseudo-terminal reached through
 * TermiosTransport. A RecordingClock records every pause and reply timer the link asks for and
 * scales their real length. RecordingObserver logs, in order, the window reactions the link asks
 * for. Each test compares the sent frames, the schedules, the reply data and that log.
 * Hand-written transports give ports that fail at a chosen step, stay held or answer on demand,
 * and death tests check that breaking the link's coroutine rules ends the program with a message.
 */
#include "card_simulator.h"
#include "device_link.h"
#include "module_state.h"
#include "termios_transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <pty.h>
#include <unistd.h>

using namespace cardlink;
using cardsim::CardSimulator;
using cardsim::Fault;
using Event = RecordingClock::Event;
using Kind = RecordingClock::Kind;

#include "port_holder.h"
#include "test_support.h"
#include "device_link_probe.h"

using testsupport::bytes;
using testsupport::pumpUntil;
using testsupport::resultOf;

namespace {

// These tests await the link's procedures as an operation of a hidden window of their own.

Event P(int ms) {
    // Schedules are lists of these events, compared with clock.events() in the order the link
    // asked for them.
    return {Kind::Pause, ms};
}
Event T(int ms) {
    return {Kind::ReplyTimer, ms};
}

// Records what the link asks of the windows, in order; a message with the program's state as it is
// shown (lost: no card connected; ending: nothing more goes to the card).
class RecordingObserver : public LinkObserver {
public:
    // Each entry is one reaction. A message entry carries flags read from the global state at the
    // moment it is shown, so a test can tell whether Connected was cleared and ExitRequested set
    // before the message rather than after it.
    QStringList log;
    LinkTask<void> showLinkMessage(QString text) override {
        log << "message:" + text + (state().Connected ? "" : "|lost") +
                   (state().ExitRequested ? "|ending" : "");
        co_return;
    }
    void closeAllWindows() override { log << "closeAll"; }
    void closeOtherWindows() override { log << "closeOthers"; }
    // Only which of the two looks was asked for is kept.
    void applyLinkLostLook(LinkLostLook look) override {
        log << (look == LinkLostLook::Short ? "short" : "full");
    }
};

class DeviceLinkTest : public ::testing::Test {
protected:
    // resetState comes first because the program's state is global and other tests change
    // Connected and ExitRequested. The simulator must start before its device path can be given to
    // the transport, and the link is built last, from the objects set up before it.
    void SetUp() override {
        resetState();
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        transport.setDevice(sim.devicePath());
        // Reply timers run at a quarter of their length in real time: the 1000 ms parameter timer
        // waits about 250 ms, which the silence test checks.
        clock.timerScale = 0.25;
        link = std::make_unique<DeviceLink>(transport, clock, &observer);
    }

    // Waits until the simulator has received n frames and returns the last one.
    QByteArray lastFrame(int n = 1) {
        // The simulator keeps every frame of the test, so n counts from the test's start. On a
        // timeout the failure is recorded and an empty array is returned instead of the last
        // element of an empty list.
        EXPECT_TRUE(pumpUntil([&] { return sim.frames().size() >= n; }));
        return sim.frames().isEmpty() ? QByteArray() : sim.frames().last().bytes;
    }

    CardSimulator sim;
    TermiosTransport transport;
    RecordingClock clock;
    RecordingObserver observer;
    // Members are destroyed in reverse order, so the link goes first while the transport, clock
    // and observer it was built from still exist.
    std::unique_ptr<DeviceLink> link;
};

} // namespace

TEST_F(DeviceLinkTest, everyProcedureSendsItsFrameWithItsSchedule) {
    // The 23-byte block and the 24-byte chunk must appear unchanged in their frames after the
    // command's header bytes.
    const QByteArray block23(23, '\x11');
    const QByteArray chunk24(24, '\x22');
    // Each case names a procedure, the exact frame the simulator must receive, and the pauses and
    // reply timers in order. A register read does not send its count as given: (32, 62) and (96,
    // 3) both send 255, (32, 8) sends 254 and (128, 112) sends 112. A block write sends 255 where
    // a single write sends its second argument.
    const struct {
        const char* name;
        std::function<void(DeviceLink&)> call;
        QByteArray frame;
        QList<Event> schedule;
    } cases[] = {
        {"WriteRegister",
         [](DeviceLink& l) { resultOf([&] { return l.WriteRegister(32, 5, bytes({0x7F})); }); },
         QByteArray("WREE") + bytes({32, 5, 0x7F}),
         {P(10), P(40)}},
        {"WriteEEBlock",
         [&](DeviceLink& l) { resultOf([&] { return l.WriteEEBlock(32, block23); }); },
         QByteArray("WREE") + bytes({32, 255}) + block23,
         {P(10), P(800)}},
        {"WriteDBBlock",
         [](DeviceLink& l) { resultOf([&] { return l.WriteDBBlock(0x18, 0xE0, "UVersion"); }); },
         QByteArray("WRDB") + bytes({166, 66, 0x18, 0xE0}) + "UVersion",
         {P(10), P(1000)}},
        {"WriteMonitorBlock",
         [&](DeviceLink& l) { resultOf([&] { return l.WriteMonitorBlock(24, chunk24); }); },
         QByteArray("WRM2") + bytes({24, 77}) + chunk24,
         {P(10), P(1000)}},
        {"ReadRegisters 32,62",
         [](DeviceLink& l) { resultOf([&] { return l.ReadRegisters(32, 62); }); },
         QByteArray("RDEE") + bytes({32, 255}),
         {P(20), P(20), T(1200), P(50)}},
        {"ReadRegisters 32,8",
         [](DeviceLink& l) { resultOf([&] { return l.ReadRegisters(32, 8); }); },
         QByteArray("RDEE") + bytes({32, 254}),
         {P(20), P(20), T(1200), P(50)}},
        {"ReadRegisters 96,3",
         [](DeviceLink& l) { resultOf([&] { return l.ReadRegisters(96, 3); }); },
         QByteArray("RDEE") + bytes({96, 255}),
         {P(20), P(20), T(1200), P(50)}},
        {"ReadRegisters 128,112",
         [](DeviceLink& l) { resultOf([&] { return l.ReadRegisters(128, 112); }); },
         QByteArray("RDEE") + bytes({128, 112}),
         {P(20), P(20), T(1200), P(50)}},
        {"ReadRegisterShort",
         [](DeviceLink& l) { resultOf([&] { return l.ReadRegisterShort(32, 0x12); }); },
         QByteArray("RDEE") + bytes({32, 0x12}),
         {P(100), P(10), T(1200), P(20)}},
        {"ReadParameters",
         [](DeviceLink& l) { resultOf([&] { return l.ReadParameters(24); }); },
         QByteArray("PARR") + bytes({0, 0}),
         {P(20), T(1000), P(20)}},
        {"ReadDBBlock",
         [](DeviceLink& l) { resultOf([&] { return l.ReadDBBlock(166, 32, 0x18, 0xE0); }); },
         QByteArray("RDDB") + bytes({166, 32, 0x18, 0xE0}),
         {P(20), P(20), T(1200), P(50)}},
        {"SendMonitorCommand",
         [](DeviceLink& l) { resultOf([&] { return l.SendMonitorCommand("CMDRRMON"); }); },
         QByteArray("CMDRRMON"),
         {P(20), T(1000), P(2000)}},
        {"IsCardConnected",
         [](DeviceLink& l) { resultOf([&] { return l.IsCardConnected(); }); },
         QByteArray("5USB"),
         {P(200), P(1), T(1000), P(11), P(11), P(1)}},
    };
    // The cases run in order on one link, so IsCardConnected follows SendMonitorCommand and reuses
    // its 1000 ms reply timer. Placed after a case that sets 1200, it would need T(1200).
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.clear();
        // A non-zero idle count before each call lets the check below see whether the procedure
        // reset it.
        link->setIdleTicks(7);
        c.call(*link);
        // This case's frame is the n-th one the simulator has received.
        EXPECT_EQ(lastFrame(++n), c.frame);
        EXPECT_EQ(clock.events(), c.schedule);
        // After every procedure the port is closed again and the reply-timeout flag is cleared, so
        // the next case starts from the same footing.
        EXPECT_FALSE(transport.isOpen());
        EXPECT_FALSE(cardlink::DeviceLinkProbe::replyTimedOut(*link));
        // Every procedure clears the idle count except the identity exchange.
        EXPECT_EQ(link->idleTicks(), QByteArray(c.name) == "IsCardConnected" ? 7 : 0);
    }
    // Successful procedures ask the windows for nothing.
    EXPECT_TRUE(observer.log.isEmpty()) << observer.log.join(", ").toStdString();
}

TEST_F(DeviceLinkTest, identityExchangeUsesTheIntervalSetLast) {
    // The reply timer starts at 1200 ms. The identity exchange sets none of its own and uses the
    // interval the last procedure left, which is 1000 ms after ReadParameters.
    EXPECT_EQ(cardlink::DeviceLinkProbe::replyTimerInterval(*link), 1200);
    resultOf([&] { return link->IsCardConnected(); });
    EXPECT_TRUE(clock.events().contains(T(1200)));
    resultOf([&] { return link->ReadParameters(24); });
    clock.clear();
    resultOf([&] { return link->IsCardConnected(); });
    EXPECT_TRUE(clock.events().contains(T(1000)));
}

TEST_F(DeviceLinkTest, readsReturnTheBytesAfterTheHeader) {
    // The parameter read gives back the simulator's block without the reply's header bytes.
    const ReadReply params = resultOf([&] { return link->ReadParameters(24); });
    ASSERT_TRUE(params.ok());
    EXPECT_EQ(params.data, sim.parameterBlock());

    // ReadRegisters(32, 8) returns 26 bytes, the first of which is the simulator's register 0x18.
    sim.digitiserRegisters()[0x18] = '\x42';
    const ReadReply high = resultOf([&] { return link->ReadRegisters(32, 8); });
    ASSERT_TRUE(high.ok());
    EXPECT_EQ(high.data.size(), 26);
    EXPECT_EQ(high.data[0], '\x42');

    // ReadRegisterShort(32, 0x12) returns three bytes, the first of which is register 0x12.
    sim.digitiserRegisters()[0x12] = '\x9A';
    const ReadReply one = resultOf([&] { return link->ReadRegisterShort(32, 0x12); });
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one.data.size(), 3);
    EXPECT_EQ(one.data[0], '\x9A');
}

TEST_F(DeviceLinkTest, shortRepliesAreFailedReadsWithThePortClosed) {
    // The simulator sends only `received` bytes of its reply. Block reads fail on 6 bytes or fewer
    // and keep what follows the sixth, so 24 received keep 18. A single-register read fails below
    // 9 bytes and then keeps 3. A monitor command fails on 2 bytes and succeeds on 5 with no data.
    const struct {
        const char* name;
        std::function<Awaited<ReadReply>(DeviceLink&)> call;
        int received;
        bool failed;
        int kept;
    } cases[] = {
        {"registers, nothing", [](DeviceLink& l) { return l.ReadRegisters(32, 62); }, 0, true, 0},
        {"registers, header only", [](DeviceLink& l) { return l.ReadRegisters(32, 62); }, 6, true, 0},
        {"registers, one byte", [](DeviceLink& l) { return l.ReadRegisters(32, 62); }, 7, false, 1},
        {"parameters, header only", [](DeviceLink& l) { return l.ReadParameters(24); }, 6, true, 0},
        {"parameters, 18 bytes", [](DeviceLink& l) { return l.ReadParameters(24); }, 24, false, 18},
        {"memory, one byte", [](DeviceLink& l) { return l.ReadDBBlock(166, 32, 0, 0); }, 7, false, 1},
        {"single register, 3", [](DeviceLink& l) { return l.ReadRegisterShort(32, 1); }, 3, true, 0},
        {"single register, 7", [](DeviceLink& l) { return l.ReadRegisterShort(32, 1); }, 7, true, 0},
        {"single register, 8", [](DeviceLink& l) { return l.ReadRegisterShort(32, 1); }, 8, true, 0},
        {"single register, 9", [](DeviceLink& l) { return l.ReadRegisterShort(32, 1); }, 9, false, 3},
        {"monitor, 2", [](DeviceLink& l) { return l.SendMonitorCommand("CMDRTMIN"); }, 2, true, 0},
        {"monitor, 5", [](DeviceLink& l) { return l.SendMonitorCommand("CMDRTMIN"); }, 5, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setFault(Fault::Short, c.received, 1);
        // Even a short reply leaves the port closed, is not taken for a reply timeout and tells
        // the windows nothing.
        const ReadReply r = resultOf([&] { return c.call(*link); });
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.data.size(), c.kept);
        EXPECT_FALSE(transport.isOpen());
        EXPECT_FALSE(cardlink::DeviceLinkProbe::replyTimedOut(*link));
    }
    EXPECT_TRUE(observer.log.isEmpty()) << observer.log.join(", ").toStdString();
}

TEST_F(DeviceLinkTest, aZeroByteIsARealReplyNotAFailure) {
    // With every register zero, the reply's data byte is 0, and that must still count as a
    // successful reply.
    sim.digitiserRegisters().fill('\0');
    const ReadReply r = resultOf([&] { return link->ReadRegisterShort(32, 3); });
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.data[0], '\0');
}

TEST_F(DeviceLinkTest, aReplyThatNeverComesFailsAfterTheTimeout) {
    // The simulator never answers, so only the reply timer ends the read.
    sim.setFault(Fault::Silence);
    QElapsedTimer t;
    t.start();
    const ReadReply r = resultOf([&] { return link->ReadParameters(24); });
    EXPECT_TRUE(r.failed);
    EXPECT_GE(t.elapsed(), 250); // 1000 ms scaled by a quarter
    // A timeout fails the read without any link-lost reaction and leaves the timeout flag cleared
    // for the next exchange.
    EXPECT_FALSE(cardlink::DeviceLinkProbe::replyTimedOut(*link));
    EXPECT_FALSE(transport.isOpen());
    EXPECT_TRUE(observer.log.isEmpty());
}

TEST_F(DeviceLinkTest, identityAnswers) {
    EXPECT_TRUE(resultOf([&] { return link->IsCardConnected(); }));

    // A wrong prefix, a 4-byte reply and no reply at all each give false, and none of them leaves
    // the port open or reaches the windows.
    sim.setFault(Fault::WrongPrefix, 0, 1);
    EXPECT_FALSE(resultOf([&] { return link->IsCardConnected(); }));

    sim.setFault(Fault::Short, 4, 1);
    EXPECT_FALSE(resultOf([&] { return link->IsCardConnected(); }));
    EXPECT_FALSE(cardlink::DeviceLinkProbe::replyTimedOut(*link));

    sim.setFault(Fault::Silence, 0, 1);
    EXPECT_FALSE(resultOf([&] { return link->IsCardConnected(); }));
    EXPECT_FALSE(cardlink::DeviceLinkProbe::replyTimedOut(*link));
    EXPECT_FALSE(transport.isOpen());
    EXPECT_TRUE(observer.log.isEmpty());
}

TEST_F(DeviceLinkTest, aFailureTextIsNeverTakenForTheCardsAnswer) {
    // A card whose answer reads like the exchange's own failure text is still no card.
    IdentityReply failed{IdentityReply::Status::Error, {}};
    // An Error reply fails the check, and so does an Answered one whose text is the exchange's own
    // failure message.
    EXPECT_FALSE(failed.hasIdentityPrefix());
    IdentityReply lookalike{IdentityReply::Status::Answered, "Connection is not reliable."};
    EXPECT_FALSE(lookalike.hasIdentityPrefix());
    IdentityReply good{IdentityReply::Status::Answered, "TRVL2"};
    EXPECT_TRUE(good.hasIdentityPrefix());
}

TEST_F(DeviceLinkTest, anAnswerCompletedAfterTheTimerFiredIsAccepted) {
    // Timer 100 ms; the card answers about 40 ms after it fired, inside the 11 ms pause (scaled to 110 ms)
    // that follows.
    clock.timerScale = 100.0 / 1200.0;
    clock.pauseScale = 10.0;
    sim.setFault(Fault::Late, 150, 1);
    EXPECT_TRUE(resultOf([&] { return link->IsCardConnected(); }));
}

TEST_F(DeviceLinkTest, aPortFoundOpenIsRetriedOnce) {
    // Opened here, the port is found already open by the read, which closes it, retries once,
    // succeeds and records the retry in portRetry.
    transport.open();
    const ReadReply r = resultOf([&] { return link->ReadParameters(24); });
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(link->portRetry());
    EXPECT_FALSE(transport.isOpen());
    EXPECT_TRUE(observer.log.isEmpty());
}

TEST_F(DeviceLinkTest, theIdentityCheckOnAnOpenPortSaysNoAndClosesIt) {
    // The identity check does not retry an open port: it answers false, closes the port and leaves
    // portRetry unset.
    transport.open();
    EXPECT_FALSE(resultOf([&] { return link->IsCardConnected(); }));
    EXPECT_FALSE(transport.isOpen());
    EXPECT_FALSE(link->portRetry());
    EXPECT_TRUE(observer.log.isEmpty());
}

TEST_F(DeviceLinkTest, aVanishedCardDuringAParameterReadKeepsTheProgramRunning) {
    // Connected is set first so the log can show the loss clearing it before the message.
    state().Connected = true;
    sim.setFault(Fault::Vanish);
    const ReadReply r = resultOf([&] { return link->ReadParameters(24); });
    EXPECT_TRUE(r.failed);
    // A parameter read that loses the card asks for the full look, shows a message that does not
    // end the program, closes the other windows and pauses a second. The read fails, but the
    // program goes on.
    EXPECT_EQ(observer.log, QStringList({"full", "message:No USB connection. |lost", "closeOthers"}));
    EXPECT_TRUE(clock.pauses().contains(1000));
    EXPECT_FALSE(state().Connected);
    EXPECT_FALSE(transport.isOpen());
}

TEST_F(DeviceLinkTest, aVanishedCardDuringARegisterReadClosesEverything) {
    sim.setFault(Fault::Vanish);
    // A register read that loses the card ends the program instead: the message is shown with
    // ExitRequested already set, and then every window closes.
    EXPECT_TRUE(resultOf([&] { return link->ReadRegisters(32, 62); }).failed);
    EXPECT_EQ(observer.log,
              QStringList({"message:No USB connection. The program is terminated.|lost|ending", "closeAll"}));
    EXPECT_FALSE(transport.isOpen());
}

TEST(DeviceLinkHangUp, aCardLostDuringTheIdentityExchangeCostsNoCpuWhileTheLinkPauses) {
    // A pseudo-terminal whose card side hangs up once the port is open, and the real second of the
    // pause after the loss.
    int card = -1, port = -1;
    // openpty gives the card side and the port side. The transport opens the port side by its path
    // on a descriptor of its own.
    ASSERT_EQ(openpty(&card, &port, nullptr, nullptr, nullptr), 0);
    const QString path = QString::fromLocal8Bit(ptsname(card));
    TermiosTransport transport;
    transport.setDevice(path);
    // The port no longer watched when the pause begins.
    struct WatchingClock : RecordingClock {
        TermiosTransport* transport = nullptr;
        bool openDuringTheLongPause = false;
        // Called for each pause the link asks for. It notes whether the port is still open when
        // the one-second pause after a loss begins.
        int pauseInterval(int ms) override {
            if (ms == 1000) openDuringTheLongPause = transport->isOpen();
            return RecordingClock::pauseInterval(ms);
        }
    } clock;
    clock.transport = &transport;
    // A pause scale of 1 makes that second real, so the CPU time spent over it can be measured.
    clock.pauseScale = 1.0;
    DeviceLink link(transport, clock);
    // Once the transport has the port open, the test closes both of its own descriptors, which
    // leaves no holder on the card side, so the link's port sees a hang-up.
    transport.open();
    ::close(port);
    ::close(card);

    timespec start{};
    // Process CPU time is read around the exchange. Under 200 ms of CPU over at least a second of
    // wall time shows that the process slept rather than spun while the port stayed hung up.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    QElapsedTimer wall;
    wall.start();
    // The exchange is reached through the probe, so its Error status can be checked directly
    // rather than as IsCardConnected's false.
    const IdentityReply reply = testsupport::resultOf([&link] { return cardlink::DeviceLinkProbe::SendCardCommand(link); });
    timespec end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const double cpuMs = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
    EXPECT_EQ(reply.status, IdentityReply::Status::Error);
    EXPECT_GE(wall.elapsed(), 1000);
    EXPECT_LT(cpuMs, 200.0) << "the process kept a core busy while it waited";
    EXPECT_FALSE(clock.openDuringTheLongPause);
}

// Another program holds the port: a read tries it again until it is free, in waits that are no pause
// of the card's timing, and then runs as usual; a port held for longer fails after about a second, on
// the read's other-errors path, saying so. The identity check does not wait, and says nothing.
TEST_F(DeviceLinkTest, aPortHeldByAnotherProgramIsWaitedForUpToASecond) {
    state().Connected = true;
    // Held for 300 ms, the port is waited for instead of failing. The read takes at least about
    // 250 ms, yet its schedule is the usual one, because the waits are not clock pauses.
    testsupport::PortHolder briefly;
    ASSERT_TRUE(briefly.hold(sim.devicePath(), 300));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(resultOf([&] { return link->ReadRegisters(32, 62); }).ok());
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_EQ(clock.events(), (QList<Event>{P(20), P(20), T(1200), P(50)}));
    // A wait that ends in time counts as a retry but not as a loss.
    EXPECT_TRUE(link->portRetry());
    EXPECT_TRUE(state().Connected);
    EXPECT_TRUE(observer.log.isEmpty());

    // portRetry and the frame list are reset so the next values belong to this part alone; the
    // empty frame list later shows that nothing was sent to a port that was never opened.
    link->setPortRetry(false);
    sim.clearFrames();
    testsupport::PortHolder long_;
    // Held for 3 s, the port outlasts the one-second wait. The read fails between 1000 and 1500 ms
    // with the short look, a message naming the port and closeOthers, and its failure is recorded
    // as PortHeld.
    ASSERT_TRUE(long_.hold(sim.devicePath(), 3000));
    t.restart();
    EXPECT_TRUE(resultOf([&] { return link->ReadRegisters(32, 62); }).failed);
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_LT(t.elapsed(), 1500);
    // Its end is told once, after the lost look and before the windows close.
    EXPECT_EQ(
        observer.log,
        QStringList({"short", "message:The port " + sim.devicePath() + " is held by another program.|lost",
                     "closeOthers"}));
    EXPECT_EQ(link->lastFailure(), LinkFailure::PortHeld);
    EXPECT_FALSE(state().Connected);
    EXPECT_TRUE(link->portRetry());
    EXPECT_TRUE(sim.frames().isEmpty());

    link->setPortRetry(false);
    t.restart();
    // The long holder still has the port, but the identity check neither waits nor retries: it
    // answers false within 100 ms.
    EXPECT_FALSE(resultOf([&] { return link->IsCardConnected(); }));
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_FALSE(link->portRetry());
}

namespace {

// The lines of the link's log while one stands, with its category turned on.
class LinkLog {
public:
    // The kept lines are cleared and the previous handler is saved so the destructor can put it
    // back. Every trivelm.link category is turned on, because the link's messages are off unless a
    // rule enables them.
    LinkLog() {
        lines().clear();
        m_previous = qInstallMessageHandler(keep);
        QLoggingCategory::setFilterRules(QStringLiteral("trivelm.link*=true"));
    }
    ~LinkLog() {
        // Clearing the rules turns the category off again for the rest of the run.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
    }
    // A function-local static, because the handler is a plain function with no captures and cannot
    // reach an object.
    static QStringList& lines() {
        static QStringList kept;
        return kept;
    }

private:
    // Only trivelm.link messages are kept, and nothing is passed on to the previous handler while
    // a LinkLog stands.
    static void keep(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QLatin1String(context.category) == QLatin1String("trivelm.link")) lines() << text;
    }
    QtMessageHandler m_previous;
};

} // namespace

// The link's log says why the port failed, with the device path and the system's reason, and how a
// wait for a held port went and ended. It says nothing unless a rule turns it on.
TEST_F(DeviceLinkTest, portFailuresAreLoggedWithThePathAndTheReason) {
    const QString missing = QStringLiteral("/dev/does-not-exist-trivelm");
    const QString card = sim.devicePath();
    // The system's reason for a failed flock on a held port, as strerror words EWOULDBLOCK.
    const QString held = QStringLiteral("flock: Resource temporarily unavailable");
    // One holder serves every case, and each case releases it so the next case starts with the
    // port free.
    testsupport::PortHolder holder;
    // Each case lists every line the link must log, in order. The identity check on a held port
    // logs only the held line. A read logs the start of its wait and then how the wait ended, and
    // adds the held line when the wait runs out.
    const struct {
        const char* name;
        std::function<void()> call;
        QStringList lines; // whole lines; "#" stands for a number of milliseconds
    } cases[] = {
        {"missing device",
         [&] {
             transport.setDevice(missing);
             resultOf([&] { return link->IsCardConnected(); });
         },
         {missing + ": open: No such file or directory"}},
        {"held port, identity check",
         [&] {
             // ASSERT_TRUE inside the lambda returns only from the lambda, so a failed hold skips
             // the call but the case still compares its log.
             ASSERT_TRUE(holder.hold(card, 5000));
             resultOf([&] { return link->IsCardConnected(); });
             holder.release();
         },
         {card + ": held by another program (" + held + ")"}},
        {"held port, read",
         [&] {
             ASSERT_TRUE(holder.hold(card, 200));
             resultOf([&] { return link->ReadRegisters(32, 62); });
             holder.release(); // its process may not have ended yet
         },
         {card + ": " + held + ": held by another program, waiting up to 1000 ms",
          card + ": free after # ms"}},
        {"port held past the wait, read",
         [&] {
             ASSERT_TRUE(holder.hold(card, 3000));
             resultOf([&] { return link->ReadRegisters(32, 62); });
             holder.release();
         },
         {card + ": " + held + ": held by another program, waiting up to 1000 ms",
          card + ": still held after # ms", card + ": held by another program (" + held + ")"}},
    };
    // A line as written, the number of milliseconds where it stands.
    auto matches = [](const QString& line, const QString& expected) {
        // The expected line is split on '#', each piece is escaped, and the pieces are joined by
        // \d+ between anchors. "x: free after # ms" becomes ^x: free after \d+ ms$, so only a
        // whole line with a number in that place matches.
        QStringList parts = expected.split(QLatin1Char('#'));
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        return QRegularExpression(QLatin1Char('^') + parts.join(QStringLiteral("\\d+")) + QLatin1Char('$'))
            .match(line)
            .hasMatch();
    };
    {
        // The LinkLog lives only in this block, so the category is off and the old handler is back
        // before the default-off check below.
        const LinkLog log;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            LinkLog::lines().clear();
            // The first case points the transport at a missing device, so each case sets the
            // simulator's path back first.
            transport.setDevice(card);
            c.call();
            const QStringList& got = LinkLog::lines();
            // The sizes are asserted before any line is indexed, and a mismatch prints every line
            // received.
            ASSERT_EQ(got.size(), c.lines.size()) << got.join('\n').toStdString();
            for (qsizetype i = 0; i < c.lines.size(); ++i)
                EXPECT_TRUE(matches(got[i], c.lines[i])) << got[i].toStdString() << "\n is not\n"
                                                         << c.lines[i].toStdString();
        }
    }

    // Off by default.
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString&) {
            // Reached only if a trivelm.link message gets through with no rule turning it on. The
            // lambda captures nothing, so it converts to a message handler.
            if (QLatin1String(context.category) == QLatin1String("trivelm.link")) ADD_FAILURE() << "logged";
        });
    transport.setDevice(missing);
    resultOf([&] { return link->IsCardConnected(); });
    // The previous handler is restored so later tests print as before.
    qInstallMessageHandler(previous);
}

TEST_F(DeviceLinkTest, aPortThatDoesNotExistIsAnOtherError) {
    // A missing device fails the open with an error that is neither a lost nor a held port. The
    // identity check answers false and stays connected. A register read clears Connected and takes
    // the short look and closeOthers, with no message.
    state().Connected = true;
    transport.setDevice(QStringLiteral("/dev/does-not-exist-trivelm"));
    EXPECT_FALSE(resultOf([&] { return link->IsCardConnected(); }));
    EXPECT_TRUE(observer.log.isEmpty());
    EXPECT_TRUE(state().Connected);

    EXPECT_TRUE(resultOf([&] { return link->ReadRegisters(32, 62); }).failed);
    EXPECT_EQ(observer.log, QStringList({"short", "closeOthers"}));
    EXPECT_FALSE(state().Connected);
}

namespace {

// A port that fails in a chosen way at a chosen step, for the error policy of each procedure.
class FailingTransport : public SerialTransport {
public:
    // The step chooses where the LinkError of the chosen kind is thrown: at open, or on every send
    // once open has succeeded. Nothing is ever received.
    enum class Step { Open, Send };
    FailingTransport(Step step, LinkError::Kind kind) : m_step(step), m_kind(kind) {}
    void setDevice(const QString&) override {}
    QString device() const override { return {}; }
    void open() override {
        if (m_step == Step::Open) throw LinkError{m_kind, {}};
        m_open = true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    void send(const QByteArray&) override { throw LinkError{m_kind, {}}; }
    qint64 bytesAvailable() const override { return 0; }
    QByteArray takeAll() override { return {}; }
    void discardInput() override {}

private:
    Step m_step;
    LinkError::Kind m_kind;
    bool m_open = false;
};

// A port another program holds: every open finds it held, and when each try came is kept.
class HeldPort : public FailingTransport {
public:
    // m_since starts with the port, so triedAtNs holds each open's time in nanoseconds since
    // construction.
    HeldPort() : FailingTransport(Step::Open, LinkError::Kind::Busy) { m_since.start(); }
    void open() override {
        triedAtNs << m_since.nsecsElapsed();
        FailingTransport::open();
    }
    QList<qint64> triedAtNs;

private:
    QElapsedTimer m_since;
};

} // namespace

// A held port is tried again every 5 ms (not a pause of the card's timing: the clock sees none) until
// a second has passed; the read then fails as held.
TEST(DeviceLinkHeldPort, isTriedAgainEveryFiveMillisecondsForASecond) {
    // This test has no fixture, so it resets the global state and marks the card connected itself.
    resetState();
    state().Connected = true;
    HeldPort port;
    RecordingClock clock;
    RecordingObserver observer;
    DeviceLink link(port, clock, &observer);
    EXPECT_TRUE(resultOf([&] { return link.ReadRegisters(32, 62); }).failed);
    EXPECT_EQ(link.lastFailure(), LinkFailure::PortHeld);
    // No pause or timer is recorded, because the waits between tries are not taken through the
    // clock.
    EXPECT_TRUE(clock.events().isEmpty());

    const QList<qint64>& at = port.triedAtNs;
    ASSERT_GE(at.size(), 3);
    // First to last try must cover the one-second wait and end within 100 ms after it.
    const double waitedMs = (at.last() - at.first()) / 1e6;
    EXPECT_GE(waitedMs, 1000.0);
    EXPECT_LT(waitedMs, 1100.0);
    // The gaps between tries, the middle one of them as the retry's period (a busy machine may hold
    // back a few of them).
    QList<double> gapsMs;
    for (qsizetype i = 1; i < at.size(); ++i)
        gapsMs << (at[i] - at[i - 1]) / 1e6;
    std::sort(gapsMs.begin(), gapsMs.end());
    // After sorting, the middle gap is the median; with 200 gaps it is gapsMs[100], so a few late
    // gaps on a busy machine barely move it.
    const double typicalMs = gapsMs[gapsMs.size() / 2];
    EXPECT_GE(typicalMs, 5.0);
    EXPECT_LT(typicalMs, 7.0);
}

TEST(DeviceLinkErrorPolicy, eachProcedureFollowsItsOwnPolicyOnALostOrFailedLink) {
    using K = LinkError::Kind;
    const QString terminated = "message:No USB connection. The program is terminated.|lost|ending";
    const QString noUsb = "message:No USB connection. |lost";
    // Each case fails the first send with the given kind on a fresh link, clock and observer. Gone
    // on a write, register, single or memory read ends the program with the termination message
    // and closeAll. Gone on the parameter read or the monitor command gives the full look, the
    // plain message and closeOthers. Other gives the short look, or the full one for the memory
    // and parameter reads, with no message. Only Gone pauses a second, and every case leaves the
    // card disconnected and the port closed.
    const struct {
        const char* name;
        std::function<void(DeviceLink&)> call;
        K kind;
        QStringList log;
        bool pausesASecond;
        bool disconnects; // no card connected afterwards (and when the message is shown)
    } cases[] = {
        {"write, lost",
         [](DeviceLink& l) { resultOf([&] { return l.WriteRegister(32, 1, "x"); }); },
         K::Gone,
         {terminated, "closeAll"},
         true,
         true},
        {"write, other",
         [](DeviceLink& l) { resultOf([&] { return l.WriteEEBlock(32, "x"); }); },
         K::Other,
         {"short", "closeOthers"},
         false,
         true},
        {"monitor write, other",
         [](DeviceLink& l) { resultOf([&] { return l.WriteMonitorBlock(0, "x"); }); },
         K::Other,
         {"short", "closeOthers"},
         false,
         true},
        {"registers, lost",
         [](DeviceLink& l) { resultOf([&] { return l.ReadRegisters(32, 62); }); },
         K::Gone,
         {terminated, "closeAll"},
         true,
         true},
        {"registers, other",
         [](DeviceLink& l) { resultOf([&] { return l.ReadRegisters(32, 62); }); },
         K::Other,
         {"short", "closeOthers"},
         false,
         true},
        {"single, lost",
         [](DeviceLink& l) { resultOf([&] { return l.ReadRegisterShort(32, 1); }); },
         K::Gone,
         {terminated, "closeAll"},
         true,
         true},
        {"single, other",
         [](DeviceLink& l) { resultOf([&] { return l.ReadRegisterShort(32, 1); }); },
         K::Other,
         {"short", "closeOthers"},
         false,
         true},
        {"memory, lost",
         [](DeviceLink& l) { resultOf([&] { return l.ReadDBBlock(166, 32, 0, 0); }); },
         K::Gone,
         {terminated, "closeAll"},
         true,
         true},
        {"memory, other",
         [](DeviceLink& l) { resultOf([&] { return l.ReadDBBlock(166, 32, 0, 0); }); },
         K::Other,
         {"full", "closeOthers"},
         false,
         true},
        {"parameters, lost",
         [](DeviceLink& l) { resultOf([&] { return l.ReadParameters(24); }); },
         K::Gone,
         {"full", noUsb, "closeOthers"},
         true,
         true},
        {"parameters, other",
         [](DeviceLink& l) { resultOf([&] { return l.ReadParameters(24); }); },
         K::Other,
         {"full", "closeOthers"},
         false,
         true},
        {"monitor command, lost",
         [](DeviceLink& l) { resultOf([&] { return l.SendMonitorCommand("CMDRRMON"); }); },
         K::Gone,
         {"full", noUsb, "closeOthers"},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts connected from fresh global state, so the disconnect check sees only
        // this case's change.
        resetState();
        state().Connected = true;
        FailingTransport transport(FailingTransport::Step::Send, c.kind);
        RecordingClock clock;
        RecordingObserver observer;
        DeviceLink link(transport, clock, &observer);
        c.call(link);
        EXPECT_EQ(observer.log, c.log);
        EXPECT_EQ(clock.pauses().contains(1000), c.pausesASecond);
        EXPECT_EQ(state().Connected, !c.disconnects);
        EXPECT_FALSE(transport.isOpen());
    }
}

TEST(DeviceLinkErrorPolicy, theIdentityCheckNeverDisconnects) {
    // For either kind of failure while talking, the identity check stays silent and connected.
    // Only a lost device makes the exchange pause a second.
    for (auto kind : {LinkError::Kind::Gone, LinkError::Kind::Other}) {
        resetState();
        state().Connected = true;
        // Failing while it talks: the exchange itself answers "not reliable"; no message.
        FailingTransport talking(FailingTransport::Step::Send, kind);
        RecordingClock clock;
        RecordingObserver observer;
        DeviceLink link(talking, clock, &observer);
        // The exchange is called through the probe on a port already open, as in the hang-up test.
        talking.open();
        const IdentityReply reply = testsupport::resultOf([&link] { return cardlink::DeviceLinkProbe::SendCardCommand(link); });
        EXPECT_EQ(reply.status, IdentityReply::Status::Error);
        EXPECT_EQ(clock.pauses().contains(1000), kind == LinkError::Kind::Gone);
        EXPECT_FALSE(resultOf([&] { return link.IsCardConnected(); }));
        EXPECT_TRUE(observer.log.isEmpty());
        EXPECT_TRUE(state().Connected);
    }
    // Failing when it opens a lost device: the program ends.
    FailingTransport lost(FailingTransport::Step::Open, LinkError::Kind::Gone);
    // Here the open itself finds the device gone, which, unlike a failure while talking, ends the
    // program. resetState is not called again, so Connected is still set from the loop's last
    // case.
    RecordingClock clock;
    RecordingObserver observer;
    DeviceLink link(lost, clock, &observer);
    EXPECT_FALSE(resultOf([&] { return link.IsCardConnected(); }));
    EXPECT_EQ(observer.log,
              QStringList({"message:No USB connection. The program is terminated.|lost|ending", "closeAll"}));
}

TEST_F(DeviceLinkTest, anExchangeLastsAtLeastItsPausesInRealTime) {
    // A RealClock waits the full lengths, so each exchange takes at least the sum of its pauses:
    // 20 + 20 + 50 = 90 ms for a register read and 10 + 40 = 50 ms for a single write.
    RealClock real;
    DeviceLink realLink(transport, real, &observer);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(resultOf([&] { return realLink.ReadRegisters(32, 62); }).ok());
    EXPECT_GE(t.elapsed(), 20 + 20 + 50);
    t.restart();
    resultOf([&] { return realLink.WriteRegister(32, 1, "x"); });
    EXPECT_GE(t.elapsed(), 10 + 40);
}

namespace {

// A port whose card answers only when the test says so.
class QuietPort : public SerialTransport {
public:
    void setDevice(const QString&) override {}
    QString device() const override { return {}; }
    void open() override { m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    // Frames are only recorded, and nothing answers until arrive is called.
    void send(const QByteArray& frame) override { sent << frame; }
    qint64 bytesAvailable() const override { return m_received.size(); }
    // Hands over every byte received and leaves the buffer empty.
    QByteArray takeAll() override { return std::exchange(m_received, {}); }
    void discardInput() override { m_received.clear(); }
    // The card's answer arrives.
    void arrive(const QByteArray& bytes) {
        // The activity signal is what wakes the link's waiting step to take the bytes.
        m_received += bytes;
        emit activity();
    }
    QList<QByteArray> sent;

private:
    bool m_open = false;
    QByteArray m_received;
};

} // namespace

// The main loop's work ends (Exit) just after its reply came, with the resume of its step already
// posted; the next work, waiting at a step of its own, is not resumed by it.
TEST(DeviceLinkBackgroundWork, aResumePostedForAWorkThatHasEndedIsNotTakenByTheNext) {
    resetState();
    state().Connected = true;
    QuietPort port;
    RecordingClock clock;
    DeviceLink link(port, clock);
    bool firstAnswered = false;
    bool secondResumed = false;
    // The first work's only step is the identity exchange, and firstAnswered is set only if that
    // step resumes.
    const auto first = [&]() -> LinkTask<void> {
        DeviceLink::BackgroundWork work(link);
        co_await work.IsCardConnected();
        firstAnswered = true;
    };
    const auto second = [&]() -> LinkTask<void> {
        DeviceLink::BackgroundWork work(link);
        co_await work.pause(10000);
        secondResumed = true;
    };
    LinkTask<void> a = link.startWork(first);
    // Waits until the request has gone out, so the work stands at its reply step.
    ASSERT_TRUE(pumpUntil([&] { return port.sent.contains("5USB"); }, 5000)) << "no identity request";
    port.arrive("TRVL2"); // the step's resume is posted now
    // Destroying the task ends the first work before its posted resume runs, and that work must
    // close the port it opened.
    a.reset();
    EXPECT_FALSE(port.isOpen()) << "the ended work left its port open";
    // With real pause lengths, the second work's 10 s pause keeps it suspended for the rest of the
    // test.
    clock.pauseScale = 1.0;
    LinkTask<void> b = link.startWork(second);
    ASSERT_TRUE(link.backgroundWorkSuspended());
    // Several rounds of event processing deliver the resume posted for the first work, which must
    // be dropped rather than wake the second.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(firstAnswered);
    EXPECT_FALSE(secondResumed);
    EXPECT_TRUE(link.backgroundWorkSuspended()) << "the second work was taken for the first";
    // Destroying the second task ends the last work, so none stands afterwards.
    b.reset();
    EXPECT_FALSE(cardlink::DeviceLinkProbe::workStands(link));
}

namespace {
// The main loop's work standing at a long pause: it has the link meanwhile.
LinkTask<void> standingWork(DeviceLink* link) {
    // The 10 s pause keeps the work suspended, holding the link, while a case goes on.
    DeviceLink::BackgroundWork work(*link);
    co_await work.pause(10000);
}
} // namespace

// The forms the link's rules forbid end the program with a message instead of going on: the result of
// a task that has not ended, a piece of the main loop's work made outside startWork or a second one while
// one stands, one of its steps called by code other than the work's own, and a card call awaited by code
// that no run runs.
TEST(DeviceLinkRulesDeathTest, aForbiddenFormEndsTheProgramWithAMessage) {
    // The threadsafe style re-runs the test binary up to the death statement for each case instead
    // of forking the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Suspends forever at its first step, so the task never ends and has no result.
    const auto waiting = []() -> LinkTask<int> {
        co_await std::suspend_always{};
        co_return 1;
    };
    // Each message is matched as a regular expression against what the dying process writes to
    // stderr.
    const struct {
        const char* what;
        const char* message;
        std::function<void(DeviceLink&)> act;
    } cases[] = {
        {"a task's result asked for before it ended", "asked for before it ended",
         [&waiting](DeviceLink&) {
             LinkTask<int> task = waiting();
             (void)task.result();
         }},
        {"a piece of the loop's work made outside startWork", "started by DeviceLink::startWork only",
         [](DeviceLink& link) { const DeviceLink::BackgroundWork work(link); }},
        // An operation's call awaited by code that no run runs (a coroutine a plain handler started).
        {"a pause awaited outside every run", "awaited by code outside every run",
         [](DeviceLink& link) {
             const auto outside = [&link]() -> LinkTask<void> { co_await link.pauseFor(10); };
             LinkTask<void> task = outside();
         }},
        {"a step of the loop's work called by other code", "called by code other than the work's own",
         [](DeviceLink& link) {
             // A pointer to the work's own object lets the test call one of its steps from outside
             // the coroutine once startWork has left it suspended at the pause.
             DeviceLink::BackgroundWork* kept = nullptr;
             const auto keeps = [&]() -> LinkTask<void> {
                 DeviceLink::BackgroundWork work(link);
                 kept = &work;
                 co_await work.pause(10000);
             };
             LinkTask<void> work = link.startWork(keeps);
             (void)kept->ReadParameters(24);
         }},
        // The same while the loop's work has the link: the call's wait for its turn.
        {"a read awaited outside every run while the loop's work stands",
         "A card procedure was awaited by code outside every run",
         [](DeviceLink& link) {
             LinkTask<void> work = link.startWork([&link] { return standingWork(&link); });
             const auto outside = [&link]() -> LinkTask<void> { (void)co_await link.ReadParameters(24); };
             LinkTask<void> task = outside();
         }},
        {"a second piece of the loop's work while one stands", "one at a time",
         [](DeviceLink& link) {
             const auto stands = [&link] { return standingWork(&link); };
             const LinkTask<void> first = link.startWork(stands);
             const LinkTask<void> second = link.startWork(stands);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The port, clock and link are built inside the death statement, so each case dies with a
        // link of its own.
        EXPECT_DEATH(
            {
                QuietPort port;
                RecordingClock clock;
                DeviceLink link(port, clock);
                c.act(link);
            },
            c.message);
    }
}
