#include "program_fixture.h"
#include "test_support.h"

#include "command_gate.h"

#include "device_link.h"
#include "dialogs.h"
#include "main_loop.h"
#include "module_state.h"
#include "port_holder.h"
#include "shell_state.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace shell;
using namespace mainwindow;
using testsupport::ProgramFixture;

namespace {

// The loop's counts: more than 300 idle services bring a keep-alive, one service every 33 ms.
constexpr int kIdleServicesBeforeKeepAlive = 300;
constexpr int kServiceIntervalMs = 33;

class MainLoopTest : public ProgramFixture {
protected:
    // Starts connected to the simulated card, with one other window open.
    void startConnected() {
        storeUserSetting("StartUp", "PORT", "3");
        windowRegistry().registerFactory("frmStatus", [] { return new QWidget; });
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
        other = windowRegistry().window("frmStatus");
        sim.clearFrames();
        dialogs::clear();
    }

    // Idle services until just before the keep-alive would run.
    void idleUpToTheKeepAlive() {
        program->link().setIdleTicks(0);
        tick(kIdleServicesBeforeKeepAlive + 1);
    }

    // The next keep-alive fails and is forgiven (the port was busy since the last check); the one
    // after it fails and disconnects, quietly.
    void expectOneFailedKeepAliveForgiven() {
        idleUpToTheKeepAlive();
        tick();
        EXPECT_TRUE(cardlink::state().Connected);
        EXPECT_FALSE(program->link().portRetry());
        EXPECT_TRUE(enabled("cmdDisconnect"));

        idleUpToTheKeepAlive();
        tick();
        expectFullLinkLostLook();
        EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    }

    void expectFullLinkLostLook() {
        EXPECT_FALSE(cardlink::state().Connected);
        EXPECT_TRUE(enabled("cmdConnect"));
        EXPECT_EQ(text("cmdConnect"), "C&onnect");
        EXPECT_FALSE(enabled("cmdDisconnect"));
        EXPECT_FALSE(enabled("cmdSync"));
        EXPECT_FALSE(shown("txtNameCard"));
        for (const char* item : {"mnuDisplayAdj", "mnuPanel", "mnuTransmitter", "mnuLaser", "mnuParams"})
            EXPECT_FALSE(enabled(item)) << item;
    }

    QPointer<QWidget> other;
};

} // namespace

TEST_F(MainLoopTest, checkSyncShowsTheSyncValuesAndTheActiveResolution) {
    sim.config().firmwareMajor = 2;
    ASSERT_TRUE(sim.setMode("1024x768x60"));
    startConnected();
    QByteArray& tx = sim.transmitterRegisters();
    tx[0x36] = 0x00, tx[0x37] = 0x04, tx[0x38] = 0x00, tx[0x39] = 0x03;

    child<QPushButton>("cmdSync")->click();
    EXPECT_EQ(shell::shellState().SyncRequest, 1);
    EXPECT_FALSE(enabled("cmdSync"));
    child<QPushButton>("cmdSync")->click(); // a click while one is pending does nothing
    tick();

    // 195312 / 60 counts of the vertical period give 60.00...; the horizontal value (the line count) is
    // replaced by the active resolution read from the transmitter chip.
    EXPECT_EQ(text("txtPar1"), " 60.00");
    EXPECT_EQ(text("txtH"), " 1024x768");
    EXPECT_EQ(commandsReceived(), QStringList({"PARR", "RDEE"}));
    EXPECT_EQ(sim.frames().last().bytes, QByteArray("RDEE\x60\xFE"));
    EXPECT_EQ(cardlink::state().CardParams, sim.parameterBlock()); // the registers are only shown
    EXPECT_EQ(shell::shellState().SyncRequest, 0);
    EXPECT_TRUE(enabled("cmdSync"));
    EXPECT_FALSE(shown("shp1"));
    EXPECT_EQ(program->link().idleTicks(), 0);
    EXPECT_TRUE(clock.pauses().contains(100));
}

TEST_F(MainLoopTest, withoutVideoTheTransmitterIsNotRead) {
    startConnected();
    sim.config().vPeriodCount = 0;
    sim.config().hPeriodCount = 0;
    window().cmdSync_Click();
    tick();
    EXPECT_EQ(text("txtPar1"), "0");
    EXPECT_EQ(text("txtH"), "0");
    EXPECT_EQ(commandsReceived(), QStringList({"PARR"}));

    // A short parameter reply shows "No Data" and still reads the transmitter.
    sim.clearFrames();
    sim.setFault(cardsim::Fault::Short, 6 + 18, 1);
    window().cmdSync_Click();
    tick();
    EXPECT_EQ(text("txtPar1"), "No Data");
    EXPECT_EQ(commandsReceived(), QStringList({"PARR", "RDEE"}));
}

TEST_F(MainLoopTest, nothingIsSentAfterTheSyncDisplayLostTheCard) {
    const testsupport::ExpectedBoxes lost({"No USB connection. "});
    startConnected();
    // The line hangs up at the parameter read; the device is back at once (a cable plugged in again),
    // so a frame sent after the loss would reach it.
    bool hungUp = false;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord& f) {
        if (hungUp || !f.bytes.startsWith("PARR")) return;
        hungUp = true;
        sim.vanish();
        QTimer::singleShot(0, [this] {
            ASSERT_TRUE(sim.start(dir.filePath("card")));
            sim.clearFrames();
        });
    });
    QTest::mouseClick(child<QPushButton>("cmdSync"), Qt::LeftButton);
    tick();
    settle();
    ASSERT_TRUE(hungUp);
    EXPECT_EQ(dialogs::shownMessages(), QStringList({"No USB connection. "}));
    expectFullLinkLostLook();
    EXPECT_TRUE(commandsReceived().isEmpty());
}

TEST_F(MainLoopTest, keepAliveRunsAfterMoreThanThreeHundredIdleServices) {
    startConnected();
    idleUpToTheKeepAlive();
    EXPECT_TRUE(commandsReceived().isEmpty());
    tick();
    EXPECT_EQ(commandsReceived(), QStringList({"5USB"}));
    EXPECT_TRUE(cardlink::state().Connected);
    EXPECT_EQ(program->link().idleTicks(), 1);
    // Card traffic of a window starts the count again.
    tick(200);
    {
        const shell::HandlerRuns command(&program->mainWindow());
        const WindowHold hold(&program->mainWindow());
        program->link().ReadParameters(24).lastStep();
    }
    tick(kIdleServicesBeforeKeepAlive);
    EXPECT_EQ(commandsReceived().count("5USB"), 1);
}

// A key that meets the keep-alive (which nobody started and nobody sees) is typed at once, as at any
// idle moment, not dropped as one that meets a window's own operation is.
TEST_F(MainLoopTest, aKeyThatMeetsTheKeepAliveIsTypedAtOnce) {
    startConnected();
    auto* port = child<QLineEdit>("txtCom");
    port->setFocus();
    port->end(false);
    const QString before = port->text();
    QString typedInside;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, port, [&](const cardsim::FrameRecord& f) {
        if (f.bytes != "5USB" || !program->mainLoop().workRunning()) return;
        QTest::keyClick(port, Qt::Key_9);
        typedInside = port->text();
    });
    idleUpToTheKeepAlive();
    tick();
    ASSERT_EQ(commandsReceived(), QStringList({"5USB"}));
    EXPECT_EQ(typedInside, before + QLatin1Char('9'));
    settle();
    EXPECT_EQ(port->text(), before + QLatin1Char('9'));
}

// The keep-alive holds no input back: however long the card takes, the pointer stays.
TEST_F(MainLoopTest, aSlowKeepAliveLeavesThePointerAlone) {
    startConnected();
    clock.pauseScale = 1.0;
    clock.timerScale = 1.0;
    sim.setFault(cardsim::Fault::Late, 400, 1);
    idleUpToTheKeepAlive();
    sim.clearFrames();
    testsupport::PointerWatch watch;
    QElapsedTimer took;
    took.start();
    tick();
    ASSERT_EQ(commandsReceived(), QStringList({"5USB"}));
    ASSERT_GE(took.elapsed(), 600) << "the keep-alive was not slow";
    EXPECT_TRUE(cardlink::state().Connected);
    settle();
    EXPECT_EQ(watch.firstBusyMs(), -1);
}

// A read waited for the port while another program held it; the keep-alive that then meets the port
// held again is forgiven once, and the next one that fails disconnects.
TEST_F(MainLoopTest, aKeepAliveThatMeetsAHeldPortIsForgivenOnceAfterARetry) {
    startConnected();
    testsupport::PortHolder briefly;
    ASSERT_TRUE(briefly.hold(sim.devicePath(), 100));
    {
        const shell::HandlerRuns command(&program->mainWindow());
        const WindowHold hold(&program->mainWindow());
        const cardlink::Waited<cardlink::ReadReply> read = program->link().ReadParameters(24);
        ASSERT_TRUE(read.windowOpen());
        EXPECT_TRUE(read->ok());
    }
    EXPECT_TRUE(program->link().portRetry());

    testsupport::PortHolder holder;
    ASSERT_TRUE(holder.hold(sim.devicePath(), 30000));
    expectOneFailedKeepAliveForgiven();
}

TEST_F(MainLoopTest, aFailedKeepAliveIsForgivenOnceAfterABusyPort) {
    startConnected();
    program->link().setPortRetry(true);
    sim.setFault(cardsim::Fault::Silence);
    expectOneFailedKeepAliveForgiven();
    EXPECT_FALSE(shown("shp1"));
    EXPECT_FALSE(windowRegistry().isLoaded("frmStatus"));
    settle();
    EXPECT_TRUE(other.isNull());
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(cardlink::state().ExitRequested);

    // No longer connected: the loop serves nothing.
    sim.clearFrames();
    idleUpToTheKeepAlive();
    tick(5);
    EXPECT_TRUE(commandsReceived().isEmpty());
}

TEST_F(MainLoopTest, aCardThatVanishesLeavesTheProgramDisconnected) {
    // Lost while the parameters are read: the parameter read's message. Lost at the keep-alive, or gone
    // before it: the identity exchange answers "not reliable" or finds no port, and the check fails quietly.
    const struct {
        const char* name;
        bool duringSync;
        bool atTheKeepAlive;
        QStringList messages;
    } cases[] = {
        {"during Check Sync", true, false, {"No USB connection. "}},
        {"during the keep-alive", false, true, {}},
        {"while idle", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        shell::resetState();
        if (!sim.isRunning()) {
            ASSERT_TRUE(sim.start(dir.filePath("card")));
        }
        startConnected();
        const testsupport::ExpectedBoxes expected(c.messages);
        if (c.duringSync) {
            sim.setFault(cardsim::Fault::Vanish, 0, 1);
            window().cmdSync_Click();
            tick();
        } else {
            if (c.atTheKeepAlive)
                sim.setFault(cardsim::Fault::Vanish, 0, 1);
            else
                sim.vanish();
            idleUpToTheKeepAlive();
            tick();
        }
        EXPECT_EQ(dialogs::shownMessages(), c.messages);
        expectFullLinkLostLook();
        EXPECT_FALSE(program->link().transport().isOpen());
        settle();
        EXPECT_TRUE(other.isNull());
        EXPECT_FALSE(cardlink::state().ExitRequested);
        EXPECT_TRUE(window().isVisible());
    }
}

TEST_F(MainLoopTest, exitEndsTheLoopAndClosesEveryWindow) {
    startConnected();
    QTimer::singleShot(300, [this] { child<QPushButton>("cmdExit")->click(); });
    program->runMainLoop();
    EXPECT_TRUE(cardlink::state().ExitRequested);
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(other.isNull());
    EXPECT_FALSE(userSetting("frmStart", "Layout").isEmpty());
}

// Idle, the loop sleeps until the keep-alive is due; a sync display asked for wakes it at the pace of
// its passes, and a pass serves it. What is asserted is the loop's plan, not how late a busy machine
// runs it.
TEST_F(MainLoopTest, theLoopWakesOnlyForWork) {
    startConnected();
    auto* timer = program->mainLoop().findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    int passes = 0;
    QObject::connect(timer, &QTimer::timeout, [&] { ++passes; });
    bool served = false;
    int passesWhileIdle = -1;
    int nextPassInMs = -1;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord& f) {
        if (f.bytes.startsWith("PARR")) served = true;
    });
    // Idle for 2.1 s, then a sync display is asked for, then Exit once it shows (or after 10 s).
    QTimer shown;
    QElapsedTimer sinceClick;
    QObject::connect(&shown, &QTimer::timeout, [&] {
        if ((served && !text("txtPar1").isEmpty()) || sinceClick.elapsed() > 10000) {
            shown.stop();
            child<QPushButton>("cmdExit")->click();
        }
    });
    QTimer::singleShot(2100, [&] {
        passesWhileIdle = passes;
        QTest::mouseClick(child<QPushButton>("cmdSync"), Qt::LeftButton);
        nextPassInMs = timer->isActive() ? timer->remainingTime() : -1;
        sinceClick.start();
        shown.start(10);
    });
    program->runMainLoop();

    // While idle the next pass waits for the keep-alive, 10 s away.
    EXPECT_EQ(passesWhileIdle, 0);
    // The request brings the next pass to the pace of one every 33 ms, and that pass serves it.
    EXPECT_GE(nextPassInMs, 0);
    EXPECT_LE(nextPassInMs, kServiceIntervalMs);
    EXPECT_TRUE(served);
    EXPECT_EQ(text("txtPar1").isEmpty(), false);
}

TEST_F(MainLoopTest, noPassesWhileNoCardIsConnectedAndTheKeepAliveStillComesOnTime) {
    // The loop runs in real time here, so the card's replies get the program's own reply timers: a
    // start-up identity request that reached the card after a shortened timer gave up would leave the
    // program unconnected, and reach the simulator only once the loop runs.
    clock.timerScale = 1.0;
    // Without a card found at start-up nothing below measures the keep-alive (the first identity
    // request the simulator saw could be the start-up's own).
    ASSERT_NO_FATAL_FAILURE(startConnected());
    program->link().setIdleTicks(kIdleServicesBeforeKeepAlive - 3);
    QElapsedTimer loop;
    qint64 keepAliveAfter = -1;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord& f) {
        if (f.bytes == "5USB" && keepAliveAfter < 0) keepAliveAfter = loop.elapsed();
    });
    bool plannedWhileDisconnected = true;
    QTimer::singleShot(600, [&] {
        child<QPushButton>("cmdDisconnect")->click();
        QCoreApplication::processEvents();
        plannedWhileDisconnected = program->mainLoop().passPlanned();
        child<QPushButton>("cmdExit")->click();
    });
    loop.start();
    program->runMainLoop();
    // Four idle services were left: the keep-alive comes after about 4 x 33 ms.
    EXPECT_GE(keepAliveAfter, 3 * kServiceIntervalMs);
    EXPECT_LT(keepAliveAfter, 8 * kServiceIntervalMs);
    EXPECT_FALSE(plannedWhileDisconnected);
}

// Exit chosen while the box of the loop's own card work is open (the sync cycle lost the card): a modal
// box takes the program's starts, so the close is kept; it is carried out once the box has gone.
TEST_F(MainLoopTest, anExitKeptUnderTheLoopsBoxIsCarriedOutOnceTheBoxHasGone) {
    startConnected();
    const testsupport::RealBoxes realBoxes({QStringLiteral("No USB connection. ")});
    sim.setFault(cardsim::Fault::Vanish, 0, 1);
    bool boxCame = false;
    bool endedUnderTheBox = true;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || boxCame) return;
        boxCame = true;
        action("mnuExit")->trigger();
        endedUnderTheBox = cardlink::state().ExitRequested;
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    watch.start();
    dialogs::setUnattended(false);
    window().cmdSync_Click();
    tick();
    watch.stop();
    dialogs::setUnattended(true);
    ASSERT_TRUE(boxCame);
    EXPECT_FALSE(endedUnderTheBox) << "Exit ran under the box";
    settle();
    EXPECT_TRUE(cardlink::state().ExitRequested) << "the kept Exit was not carried out";
    EXPECT_FALSE(window().isVisible());
}

// A start that meets a slow keep-alive runs at once, and its first exchange waits for the keep-alive to
// end as any operation waits: input dropped, the busy pointer shown after 0.3 s, and its frame after
// the keep-alive's.
TEST_F(MainLoopTest, aStartThatWaitsForASlowKeepAliveShowsTheBusyPointer) {
    startConnected();
    clock.pauseScale = 1.0;
    clock.timerScale = 1.0;
    sim.config().identityDelayMs = 700;
    idleUpToTheKeepAlive();
    sim.clearFrames();
    std::optional<testsupport::PointerWatch> watch;
    bool started = false;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &window(), [&](const cardsim::FrameRecord& f) {
        if (f.bytes != "5USB" || started) return;
        started = true;
        // Posted: the card takes the request in full first.
        QMetaObject::invokeMethod(
            &window(),
            [&] {
                watch.emplace();
                const shell::HandlerRuns command(&program->mainWindow());
                const WindowHold hold(&program->mainWindow());
                program->link().ReadParameters(24).lastStep();
            },
            Qt::QueuedConnection);
    });
    tick();
    settle();
    sim.config().identityDelayMs = 0;
    ASSERT_TRUE(started && watch);
    EXPECT_EQ(commandsReceived(), QStringList({"5USB", "PARR"}));
    EXPECT_GE(watch->firstBusyMs(), 300);
    EXPECT_FALSE(testsupport::PointerWatch::busyNow());
}
