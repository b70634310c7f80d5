#include "frame_text.h"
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
#include "device_link_probe.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCloseEvent>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <optional>

using namespace shell;
using namespace mainwindow;
using testsupport::Frames;
using testsupport::ProgramFixture;

namespace {

// The loop's counts: more than 300 idle services bring a keep-alive, one service every 33 ms.
constexpr int kIdleServicesBeforeKeepAlive = 300;
constexpr int kServiceIntervalMs = 33;

// A window's read of the card's parameters, as an operation.
shell::Op readParameters() {
    co_await cardlink::deviceLink().ReadParameters(24);
}

// A command of the main window (which a loss leaves open, as Load Auto Presets is): asks whether to read
// the card, tells answered, and reads the card's parameters on OK.
shell::Op askThenRead(QWidget* window, std::function<void()> answered) {
    const MsgAnswer answer = co_await showMessage(QStringLiteral("Read the card?"), MsgButtons::OkCancel, {},
                                                  MsgIcon::Question, window);
    if (answered) answered();
    if (answer != MsgAnswer::Ok) co_return;
    co_await cardlink::deviceLink().ReadParameters(24);
}

// An operation that pauses, and then does then.
shell::Op pauseThen(int ms, std::function<void()> then) {
    co_await cardlink::pause(ms);
    then();
}

class MainLoopTest : public ProgramFixture {
protected:
    // The commands the card received, oldest first, as a failure prints them.
    Frames commandsSent() const { return Frames::ofCommands(commandsReceived()); }

    // Starts connected to the simulated card, with one other window open.
    void startConnected() {
        storeUserSetting("StartUp", "PORT", "3");
        windowRegistry().registerFactory("frmStatus", [this] { return makeReader(); });
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
        other = windowRegistry().window("frmStatus");
        other->show();
        sim.clearFrames();
        dialogs::clear();
    }

    // The other window: its Refresh reads the card's parameters, counting its starts.
    QWidget* makeReader() {
        auto* window = new QWidget;
        window->resize(200, 100);
        auto* refresh = new QPushButton(QStringLiteral("Refresh"), window);
        refresh->setObjectName(QStringLiteral("cmdRefresh"));
        onCommand(refresh, window, [this] {
            ++readerStarts;
            return readParameters();
        });
        return window;
    }
    QPushButton* readerButton(const char* name) {
        QWidget* reader = windowRegistry().find(QStringLiteral("frmStatus"));
        return reader == nullptr ? nullptr : reader->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    int readerStarts = 0;

    // The line hangs up at the next parameter read; the device is back at once (a cable plugged in
    // again), so a frame sent after the loss reaches it. hungUp turns true at the hang-up.
    void hangUpAtTheParameterRead() {
        QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [this](const cardsim::FrameRecord& f) {
            if (hungUp || !f.bytes.startsWith("PARR")) return;
            hungUp = true;
            sim.vanish();
            QTimer::singleShot(0, [this] {
                ASSERT_TRUE(sim.start(dir.filePath("card")));
                sim.clearFrames();
            });
        });
    }
    bool hungUp = false;

    // Runs actions once, posted as the keep-alive's identity request reaches the card (which answers
    // delayMs late), while the keep-alive still runs; then lets the keep-alive end.
    void duringTheKeepAlive(const std::function<void()>& actions, int delayMs = 100) {
        bool ran = false;
        sim.config().identityDelayMs = delayMs;
        const QMetaObject::Connection at = QObject::connect(
            &sim, &cardsim::CardSimulator::frameReceived, &window(), [&](const cardsim::FrameRecord& f) {
                if (f.bytes != "5USB" || ran) return;
                ran = true;
                QMetaObject::invokeMethod(
                    &window(),
                    [&] {
                        ASSERT_TRUE(cardlink::DeviceLinkProbe::workStands(program->link())) << "the keep-alive has ended";
                        actions();
                    },
                    Qt::QueuedConnection);
            });
        idleUpToTheKeepAlive();
        tick();
        settle();
        QObject::disconnect(at);
        sim.config().identityDelayMs = 0;
        ASSERT_TRUE(ran) << "no keep-alive came";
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
    EXPECT_EQ(commandsSent(), Frames({"PARR", "RDEE"}));
    EXPECT_EQ(Frames({sim.frames().last().bytes}), Frames({"RDEE\x60\xFE"}));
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
    EXPECT_EQ(commandsSent(), Frames({"PARR"}));

    // A short parameter reply shows "No Data" and still reads the transmitter.
    sim.clearFrames();
    sim.setFault(cardsim::Fault::Short, 6 + 18, 1);
    window().cmdSync_Click();
    tick();
    EXPECT_EQ(text("txtPar1"), "No Data");
    EXPECT_EQ(commandsSent(), Frames({"PARR", "RDEE"}));
}

TEST_F(MainLoopTest, nothingIsSentAfterTheSyncDisplayLostTheCard) {
    const testsupport::ExpectedBoxes lost({"No USB connection. "});
    startConnected();
    hangUpAtTheParameterRead();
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
    EXPECT_EQ(commandsSent(), Frames({"5USB"}));
    EXPECT_TRUE(cardlink::state().Connected);
    EXPECT_EQ(program->link().idleTicks(), 1);
    // Card traffic of a window starts the count again.
    tick(200);
    testsupport::resultOf(&program->mainWindow(), [this] { return program->link().ReadParameters(24); });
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
    ASSERT_EQ(commandsSent(), Frames({"5USB"}));
    EXPECT_EQ(typedInside, before + QLatin1Char('9'));
    settle();
    EXPECT_EQ(port->text(), before + QLatin1Char('9'));
}

// On the real clock too: a key typed while the keep-alive waits out its pause before the identity
// request is typed at once. A pause of the loop's work that waited where it stands would drop it.
TEST_F(MainLoopTest, aKeyTypedInTheKeepAlivesPauseOnTheRealClockIsTyped) {
    clock.pauseScale = 1.0;
    clock.timerScale = 1.0;
    startConnected();
    auto* port = child<QLineEdit>("txtCom");
    port->setFocus();
    port->end(false);
    const QString before = port->text();
    bool typedInThePause = false;
    QString typed;
    idleUpToTheKeepAlive();
    // The keep-alive opens the port 200 ms after it starts; the key comes 50 ms in.
    QTimer::singleShot(50, port, [&] {
        typedInThePause = program->mainLoop().workRunning() && commandsReceived().isEmpty();
        QTest::keyClick(port, Qt::Key_9);
        typed = port->text();
    });
    tick();
    ASSERT_EQ(commandsSent(), Frames({"5USB"}));
    ASSERT_TRUE(typedInThePause) << "the key did not come in the keep-alive's pause";
    EXPECT_EQ(typed.toStdString(), (before + QLatin1Char('9')).toStdString());
    settle();
    EXPECT_EQ(port->text().toStdString(), (before + QLatin1Char('9')).toStdString());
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
    ASSERT_EQ(commandsSent(), Frames({"5USB"}));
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
    EXPECT_TRUE(testsupport::resultOf(&program->mainWindow(), [this] {
                    return program->link().ReadParameters(24);
                }).ok());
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
        EXPECT_FALSE(cardlink::DeviceLinkProbe::transport(program->link()).isOpen());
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
// the keep-alive's. The start comes before the keep-alive has sent anything (it waits its first pause),
// so a read that did not wait would reach the card first.
TEST_F(MainLoopTest, aStartThatWaitsForASlowKeepAliveShowsTheBusyPointer) {
    startConnected();
    clock.pauseScale = 1.0;
    clock.timerScale = 1.0;
    sim.config().identityDelayMs = 700;
    idleUpToTheKeepAlive();
    sim.clearFrames();
    std::optional<testsupport::PointerWatch> watch;
    int framesAtStart = -1;
    program->mainLoop().serviceTick();
    ASSERT_TRUE(program->mainLoop().workRunning()) << "no keep-alive started";
    QMetaObject::invokeMethod(
        &window(),
        [&] {
            framesAtStart = static_cast<int>(commandsReceived().size());
            watch.emplace();
            testsupport::resultOf(&program->mainWindow(),
                                  [this] { return program->link().ReadParameters(24); });
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::pumpUntil([this] { return !program->mainLoop().workRunning(); }, 30000));
    settle();
    sim.config().identityDelayMs = 0;
    ASSERT_TRUE(watch);
    EXPECT_EQ(framesAtStart, 0) << "the start came after the keep-alive's request";
    EXPECT_EQ(commandsSent(), Frames({"5USB", "PARR"}));
    EXPECT_GE(watch->firstBusyMs(), 300);
    EXPECT_FALSE(testsupport::PointerWatch::busyNow());
}

// Check Sync loses the card at its parameter read (the line hangs up, and is back at once, so that a
// frame sent after the loss would reach it). Under the loss's box and in the second after it the
// loop's work waits where it stands, as a handler's loss does: Refresh of an open window, clicked or
// pressed through the accessibility bus meanwhile, starts nothing, and nothing reaches the port.
TEST_F(MainLoopTest, nothingStartsInTheSecondAfterTheLoopsLossBox) {
    startConnected();
    clock.pauseScale = 0.2; // the second after the box takes 200 ms
    const testsupport::RealBoxes lost({QStringLiteral("No USB connection. ")});
    hangUpAtTheParameterRead();
    // Once the box is answered, Refresh is pressed every few milliseconds for as long as its window is
    // open, both ways.
    int presses = 0;
    QTimer press;
    press.setInterval(5);
    QObject::connect(&press, &QTimer::timeout, [&] {
        QPushButton* refresh = readerButton("cmdRefresh");
        if (refresh == nullptr || !refresh->isVisible()) return;
        ++presses;
        QTest::mouseClick(refresh, Qt::LeftButton);
        if (QPushButton* again = readerButton("cmdRefresh"))
            QAccessible::queryAccessibleInterface(again)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
    });
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        watch.stop();
        press.start();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    watch.start();
    dialogs::setUnattended(false);
    QTest::mouseClick(child<QPushButton>("cmdSync"), Qt::LeftButton);
    tick();
    settle();
    press.stop();
    dialogs::setUnattended(true);
    ASSERT_TRUE(hungUp);
    ASSERT_GT(presses, 0) << "Refresh was never pressed after the box";
    EXPECT_EQ(readerStarts, 0) << "Refresh started in the second after the loss";
    EXPECT_TRUE(commandsReceived().isEmpty()) << commandsReceived().join(' ').toStdString();
    expectFullLinkLostLook();
    EXPECT_TRUE(other.isNull());
}

// A window's question, opened by a start made during the keep-alive, is open when the keep-alive finds
// the card gone: answered OK, its handler sends nothing. A handler started after the user connected
// again talks to the card as usual.
TEST_F(MainLoopTest, aQuestionOpenAcrossTheKeepAlivesLossSendsNothingAfterItButAReconnectedProgramDoes) {
    startConnected();
    const testsupport::RealBoxes question({QStringLiteral("Read the card?")});
    dialogs::setUnattended(false);
    testsupport::OkOnceTheCardIsLost answerer;
    answerer.start();
    sim.setFault(cardsim::Fault::Silence);
    // A command of the main window, which the loss leaves open (as Load Auto Presets is).
    duringTheKeepAlive([&] {
        ++readerStarts;
        testsupport::runOperation(&window(), [this] { return askThenRead(&window(), {}); });
    });
    answerer.stop();
    dialogs::setUnattended(true);
    ASSERT_TRUE(answerer.pressed()) << "the question was not open at the loss";
    EXPECT_EQ(readerStarts, 1);
    EXPECT_EQ(commandsSent(), Frames({"5USB"})) << "the question's handler read the card after the loss";
    expectFullLinkLostLook();

    sim.setFault(cardsim::Fault::None);
    connectOnPort();
    ASSERT_TRUE(cardlink::state().Connected);
    other = windowRegistry().window("frmStatus");
    other->show();
    ASSERT_NE(readerButton("cmdRefresh"), nullptr);
    sim.clearFrames();
    QTest::mouseClick(readerButton("cmdRefresh"), Qt::LeftButton);
    EXPECT_EQ(commandsSent(), Frames({"PARR"})) << "a start after Connect was taken for one of the loss";
}

// Disconnect chosen while the loop's work waits for a late answer, and then the card is lost: the loss
// found after Disconnect still ends the connection, and what the user started before the loss sends
// nothing after it, whether it stood under its own question or waited for its turn (a window's Refresh,
// Connect). Lost two ways: a keep-alive that the card does not answer, and a Check Sync cycle whose
// card hangs up.
TEST_F(MainLoopTest, aLossFoundAfterDisconnectEndsWhatWasStartedBeforeIt) {
    clock.timerScale = 1.0;
    const testsupport::RealBoxes question({QStringLiteral("Read the card?")});
    const testsupport::ExpectedBoxes expected({QString::fromLatin1(kMsgCheckUsb), "No USB connection. "});
    const struct {
        const char* name;
        std::function<void(const std::function<void()>& actions)> lose; // runs actions while the work waits
        Frames sent;                                                   // all the card receives
    } losses[] = {
        {"a keep-alive the card does not answer",
         [this](const std::function<void()>& actions) {
             sim.setFault(cardsim::Fault::Silence);
             duringTheKeepAlive(actions);
         },
         Frames({"5USB"})},
        {"a Check Sync cycle whose card hangs up",
         [this](const std::function<void()>& actions) {
             sim.config().parameterDelayMs = 300;
             bool ran = false;
             const QMetaObject::Connection at = QObject::connect(
                 &sim, &cardsim::CardSimulator::frameReceived, &window(), [&](const cardsim::FrameRecord& f) {
                     if (ran || !f.bytes.startsWith("PARR")) return;
                     ran = true;
                     QMetaObject::invokeMethod(&window(), actions, Qt::QueuedConnection);
                     // The line hangs up while the work still waits for the answer; the device is back at
                     // once, so a frame sent after the loss reaches it.
                     QTimer::singleShot(100, &window(), [this] {
                         sim.vanish();
                         ASSERT_TRUE(sim.start(dir.filePath("card")));
                         sim.clearFrames();
                     });
                 });
             QTest::mouseClick(child<QPushButton>("cmdSync"), Qt::LeftButton);
             tick();
             settle();
             QObject::disconnect(at);
             sim.config().parameterDelayMs = 0;
             ASSERT_TRUE(ran) << "no sync cycle came";
         },
         Frames()},
    };
    const struct {
        const char* name;
        std::function<void()> start; // made during the loop's work, after Disconnect
    } starts[] = {
        {"a question of the main window",
         [this] {
             // A command of the main window, which the loss leaves open (as Load Auto Presets is).
             testsupport::OkOnceTheCardIsLost answerer({}, [this] { return !program->mainLoop().workRunning(); });
             answerer.start();
             dialogs::setUnattended(false);
             testsupport::runOperation(&window(), [this, &answerer] {
                 return askThenRead(&window(), [&answerer] {
                     dialogs::setUnattended(true);
                     ASSERT_TRUE(answerer.pressed()) << "the question was not open at the loss";
                 });
             });
         }},
        {"a window's Refresh", [this] { QTest::mouseClick(readerButton("cmdRefresh"), Qt::LeftButton); }},
        {"Connect", [this] { QTest::mouseClick(child<QPushButton>("cmdConnect"), Qt::LeftButton); }},
    };
    startConnected();
    for (const auto& loss : losses) {
        for (const auto& start : starts) {
            SCOPED_TRACE(std::string(loss.name) + ", " + start.name);
            loss.lose([&] {
                QTest::mouseClick(child<QPushButton>("cmdDisconnect"), Qt::LeftButton);
                ASSERT_FALSE(cardlink::state().Connected);
                start.start();
            });
            EXPECT_EQ(commandsSent(), loss.sent) << "sent after the loss";

            // Connected again for the next case.
            sim.setFault(cardsim::Fault::None);
            connectOnPort();
            ASSERT_TRUE(cardlink::state().Connected);
            other = windowRegistry().window("frmStatus");
            other->show();
            sim.clearFrames();
            dialogs::clear();
        }
    }
}

// Disconnect chosen while a Check Sync cycle waits for the card's late parameters leaves the card where
// it is: the cycle goes on as it would have, reading the transmitter's registers for the active
// resolution.
TEST_F(MainLoopTest, disconnectDuringACheckSyncCycleLeavesItsRegisterRead) {
    clock.timerScale = 1.0;
    ASSERT_TRUE(sim.setMode("1024x768x60"));
    startConnected();
    sim.config().parameterDelayMs = 200;
    bool disconnected = false;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &window(), [&](const cardsim::FrameRecord& f) {
        if (!f.bytes.startsWith("PARR") || disconnected) return;
        disconnected = true;
        QMetaObject::invokeMethod(
            &window(), [this] { QTest::mouseClick(child<QPushButton>("cmdDisconnect"), Qt::LeftButton); },
            Qt::QueuedConnection);
    });
    QTest::mouseClick(child<QPushButton>("cmdSync"), Qt::LeftButton);
    tick();
    settle();
    ASSERT_TRUE(disconnected);
    EXPECT_FALSE(cardlink::state().Connected);
    EXPECT_EQ(commandsSent(), Frames({"PARR", "RDEE"}));
    EXPECT_EQ(Frames({sim.frames().last().bytes}), Frames({"RDEE\x60\xFE"}));
}

// A pass that comes 10 s late, after a handler waited that long without card traffic, starts the
// keep-alive once: the idle time it stands for went before that keep-alive, not after it.
TEST_F(MainLoopTest, aLatePassStartsOneKeepAlive) {
    serviceIntervalMs = 5; // 301 idle services in 1.5 s
    startConnected();
    QList<qint64> keepAlives;
    QElapsedTimer since;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &window(), [&](const cardsim::FrameRecord& f) {
        if (f.bytes == "5USB") keepAlives.append(since.elapsed());
    });
    QTimer::singleShot(0, &window(), [&] {
        program->link().setIdleTicks(kIdleServicesBeforeKeepAlive + 1);
        testsupport::resultOf(&window(), [] { return cardlink::passPendingEvents(1600); });
        since.start();
        // Time enough for a keep-alive and a pass after it, far too little for a second keep-alive.
        QTimer::singleShot(600, &window(), [this] { child<QPushButton>("cmdExit")->click(); });
    });
    program->runMainLoop();
    EXPECT_EQ(keepAlives.size(), 1) << "keep-alives at " << testing::PrintToString(keepAlives) << " ms";
}

// Exit chosen, or the main window closed, while the keep-alive waits for the card's answer ends the
// keep-alive there and then, and its port with it.
TEST_F(MainLoopTest, exitDuringTheKeepAliveEndsItAndClosesItsPortAtOnce) {
    const struct {
        const char* name;
        std::function<void()> exit;
    } cases[] = {
        {"File > Exit", [this] { action("mnuExit")->trigger(); }},
        {"the main window's close box",
         [this] {
             QCloseEvent request;
             QSpontaneKeyEvent::setSpontaneous(&request);
             QApplication::sendEvent(window().windowHandle(), &request);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        shell::resetState();
        startConnected();
        bool portOpenBefore = false;
        bool workStands = true;
        bool portOpen = true;
        duringTheKeepAlive([&] {
            portOpenBefore = cardlink::DeviceLinkProbe::transport(program->link()).isOpen();
            c.exit();
            workStands = cardlink::DeviceLinkProbe::workStands(program->link());
            portOpen = cardlink::DeviceLinkProbe::transport(program->link()).isOpen();
        });
        ASSERT_TRUE(portOpenBefore) << "the keep-alive did not have its port open";
        EXPECT_TRUE(cardlink::state().ExitRequested);
        EXPECT_FALSE(workStands) << "Exit left the keep-alive standing";
        EXPECT_FALSE(portOpen) << "the keep-alive ended at Exit left its port open";
        EXPECT_EQ(commandsSent(), Frames({"5USB"}));
    }
}

// A service pass that comes while the sync cycle waits between its exchanges (in its last pause), with
// the keep-alive due, starts no second piece of the loop's work: the keep-alive comes after the cycle.
TEST_F(MainLoopTest, noSecondPieceOfTheLoopsWorkStartsWhileOneRuns) {
    startConnected();
    clock.pauseScale = 1.0;
    bool passed = false;
    QTimer between;
    between.setInterval(1);
    QObject::connect(&between, &QTimer::timeout, [&] {
        if (passed || !program->mainLoop().workRunning() || program->link().exchangeRunning()) return;
        if (commandsReceived().isEmpty()) return; // not yet read
        passed = true;
        program->link().setIdleTicks(kIdleServicesBeforeKeepAlive + 1);
        program->mainLoop().serviceTick();
    });
    between.start();
    window().cmdSync_Click();
    tick();
    between.stop();
    ASSERT_TRUE(passed) << "no pass came between the cycle's exchanges";
    EXPECT_EQ(commandsSent(), Frames({"PARR"})) << "a second work talked to the card";
    tick();
    EXPECT_EQ(commandsSent(), Frames({"PARR", "5USB"}));
}

// The loop's own pauses last as long as asked, in real time: the keep-alive's identity request comes
// 200 ms after it starts, and the sync cycle's last pause holds the next service back by 100 ms.
TEST_F(MainLoopTest, theLoopsPausesLastAsLongAsAsked) {
    startConnected();
    clock.pauseScale = 1.0;
    QElapsedTimer since;
    qint64 requestAfter = -1;
    qint64 lastFrameAt = -1;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord& f) {
        if (f.bytes == "5USB" && requestAfter < 0) requestAfter = since.elapsed();
        lastFrameAt = since.elapsed();
    });
    program->link().setIdleTicks(kIdleServicesBeforeKeepAlive + 1);
    since.start();
    tick();
    EXPECT_GE(requestAfter, 200);
    EXPECT_LT(requestAfter, 1000);

    window().cmdSync_Click();
    since.restart();
    lastFrameAt = -1;
    program->mainLoop().serviceTick();
    ASSERT_TRUE(testsupport::pumpUntil([this] { return !program->mainLoop().workRunning(); }, 30000));
    const qint64 endedAt = since.elapsed();
    ASSERT_GE(lastFrameAt, 0);
    EXPECT_GE(endedAt - lastFrameAt, 100) << "the sync cycle's last pause was cut short";
}

// Two windows' close boxes used while a handler waits are kept, and carried out afterwards in the order
// they were used.
TEST_F(MainLoopTest, closesKeptDuringAWaitAreCarriedOutInTheirOrder) {
    windowRegistry().registerFactory("frmFirst", [] { return new QWidget; });
    windowRegistry().registerFactory("frmSecond", [] { return new QWidget; });
    startConnected();
    clock.pauseScale = 1.0;
    QWidget* first = windowRegistry().window("frmFirst");
    QWidget* second = windowRegistry().window("frmSecond");
    ASSERT_TRUE(first && second);
    first->show();
    second->show();
    QStringList closed;
    const QObject told; // the order is noted for as long as the test runs
    QObject::connect(&windowKeeper(), &WindowKeeper::closed, &told, [&](QWidget* w) {
        closed << (w == first ? "first" : w == second ? "second" : "other");
    });
    const auto closeBox = [](QWidget* w) {
        QCloseEvent request;
        QSpontaneKeyEvent::setSpontaneous(&request);
        QApplication::sendEvent(w->windowHandle(), &request);
    };
    QTimer::singleShot(10, [&] {
        closeBox(first);
        closeBox(second);
    });
    testsupport::runOperation(&window(), [&closed] {
        return pauseThen(100, [&closed] { EXPECT_TRUE(closed.isEmpty()) << "a close ran inside the wait"; });
    });
    settle();
    EXPECT_EQ(closed, QStringList({"first", "second"}));
}

namespace {
// A main window whose sync lamp throws as the loop's work lights it.
class ThrowingLampWindow : public ProgramWindow {
public:
    shell::Op Form_Load(QString, NoDatabaseKey) override { co_return; }
    void showCardLook(CardLook) override {}
    cardlink::LinkTask<CardOutcome> readAndShowCard() override { co_return CardOutcome::Shown; }
    cardlink::LinkTask<void> showNoParameters() override { co_return; }
    void showAtStartUp(int) override {}
    void setSyncLamp(bool lit) override {
        if (lit) throw std::runtime_error("the lamp broke");
    }
    QLineEdit* syncVerticalBox() const override { return nullptr; }
    QLineEdit* syncHorizontalBox() const override { return nullptr; }
    QPushButton* syncButton() const override { return nullptr; }
    cardlink::LinkTask<void> showLinkMessage(QString) override { co_return; }
    void closeAllWindows() override {}
    void closeOtherWindows() override {}
    void applyLinkLostLook(cardlink::LinkLostLook) override {}
};

QStringList g_criticals;
void keepCriticals(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg) g_criticals << text;
}
} // namespace

// An exception that escapes the loop's work is a fault of the program: it is reported, and the work
// counts as ended, so that the loop goes on.
TEST_F(MainLoopTest, anExceptionThatEndsTheLoopsWorkIsReported) {
    startConnected();
    ThrowingLampWindow lamp;
    MainLoop loop(lamp);
    shellState().SyncRequest = 1;
    g_criticals.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepCriticals);
    loop.serviceTick();
    qInstallMessageHandler(before);
    shellState().SyncRequest = 0;
    EXPECT_EQ(g_criticals, QStringList({"The main loop's card work ended with an exception: the lamp broke"}));
    EXPECT_FALSE(loop.workRunning());
}
