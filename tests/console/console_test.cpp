// The console opened from the main window against the card simulator: DEMO and live loading, the
// register writes of every bar, Save's customer row and card-memory record, Default's copy and
// writes, a card that cannot be read, and the test-bar pictures.

#include "console_fixture.h"

#include "command_gate.h"
#include "frmTest.h"
#include "frmTestC.h"
#include "settings_store.h"
#include "shell_state.h"
#include "stored_register.h"
#include "twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <set>
#include <utility>

using namespace consoletest;
using shell::MsgAnswer;
using shell::windowRegistry;
using testsupport::storedRegister;

TEST_F(ConsoleTest, withoutACardItRunsInDemoModeAndSendsNothing) {
    startProgram();
    ASSERT_FALSE(cardlink::state().Connected);
    frmConsole* c = openConsole();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->windowTitle(), "Adjustment Interface");
    EXPECT_EQ(part<QLabel>("lblRez")->text(), "DEMO");
    EXPECT_EQ(part<QLineEdit>("txtSerial")->text(), "XXXXX");
    EXPECT_FALSE(part<QPushButton>("cmdSave")->isEnabled());
    EXPECT_FALSE(part<QPushButton>("cmdDefault")->isEnabled());
    EXPECT_EQ(bounds("ucScrlHPoz"), (std::array<int, 3>{0, 511, 0}));
    screenshot(c, "console_demo");

    // The bars move; brightness moves the three colour bars.
    clickArrow("ucScrlR", true);
    clickArrow("ucScrlBrite", true);
    clickArrow("ucScrlCoarse", true);
    EXPECT_EQ(bar("ucScrlR")->Value(), 2);
    EXPECT_EQ(bar("ucScrlG")->Value(), 1);
    EXPECT_EQ(bar("ucScrlB")->Value(), 1);
    EXPECT_EQ(bar("ucScrlCoarse")->Value(), 1);
    EXPECT_TRUE(sim.frames().isEmpty());
    EXPECT_EQ(console::consoleFields().changed(console::Bar::R), 1);

    // Tab from the card serial box passes the disabled Default and Save; Space presses Close.
    part<QLineEdit>("txtCardSN")->setFocus();
    QTest::keyClick(part<QLineEdit>("txtCardSN"), Qt::Key_Tab);
    ASSERT_EQ(c->focusWidget(), part<QPushButton>("cmdClose"));
    QTest::keyClick(c->focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(console(), nullptr);
    EXPECT_FALSE(userSetting("frmConsole", "Layout").isEmpty());
}

TEST_F(ConsoleTest, liveLoadingPlacesTheBarsFromTheCardInsideTheDefaultWindows) {
    stageDefaultWindow();
    startConnected();
    const struct {
        const char* name;
        int divisor;
        int h;
        std::array<int, 3> coarse; // Min, Max, Value
        std::array<int, 3> hPoz;
    } cases[] = {
        {"inside both windows", 1029, 200, {969, 1095, 60}, {73, 327, 127}},
        {"low divisor, H far right", 40, 400, {0, 103, 40}, {146, 400, 254}},
        {"divisor at the top, H left of the window", 4060, 50, {3997, 4095, 63}, {50, 304, 0}},
        {"divisor on the lower bound", 969, 300, {906, 1032, 63}, {73, 327, 227}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setCardDivisor(c.divisor);
        setCardPosition(c.h % 256, 0x50 + c.h / 256, 0x9A);
        sim.clearFrames();
        frmConsole* w = openConsole();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(part<QLabel>("lblRez")->text(), kMode);
        EXPECT_EQ(bounds("ucScrlCoarse"), c.coarse);
        EXPECT_EQ(bounds("ucScrlHPoz"), c.hPoz);
        EXPECT_EQ(bar("ucScrlPhase")->Value(), 16);
        EXPECT_EQ(bar("ucScrlR")->Value(), 77);
        EXPECT_EQ(bar("ucScrlG")->Value(), 67);
        EXPECT_EQ(bar("ucScrlB")->Value(), 57);
        EXPECT_EQ(bar("ucScrlBrite")->Value(), 67);
        EXPECT_EQ(bar("ucScrlContrast")->Value(), 154);
        EXPECT_EQ(bar("ucScrlVPoz")->Value(), 26);
        EXPECT_EQ(part<QLineEdit>("txtSerial")->text(), "LS042");
        EXPECT_TRUE(part<QPushButton>("cmdSave")->isEnabled());
        EXPECT_TRUE(part<QPushButton>("cmdDefault")->isEnabled());
        const QList<QByteArray> expected{
            QByteArray("PARR") + bytes({0, 0}), QByteArray("RDEE") + bytes({32, 255}),
            QByteArray("RDEE") + bytes({96, 254}), QByteArray("RDEE") + bytes({88, 255})};
        EXPECT_EQ(framesReceived(), expected);
        if (c.divisor == 1029) screenshot(w, "console_live");
        w->close();
        settle();
    }
}

// Chosen from the menu, the console is built while the main window's parameter read runs (at no cost:
// the card's time runs anyway), and its default row is looked up while its first register read runs.
TEST_F(ConsoleTest, isBuiltWhileTheParametersAreReadAndLooksUpItsDefaultsInTheFirstRead) {
    stageDefaultWindow();
    startConnected();
    sim.clearFrames();
    // At the start of every pause: whether a console exists (loaded or not), and its coarse bar's
    // bounds.
    QStringList seen;
    clock.onPause = [&](int) {
        QString look;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* console = qobject_cast<frmConsole*>(w)) {
                const auto* coarse = console->findChild<ucScrollChange*>(QStringLiteral("ucScrlCoarse"));
                look += QStringLiteral("console %1..%2").arg(coarse->Min()).arg(coarse->Max());
            }
        seen << look;
    };
    testsupport::chooseMenuItem(&window(), "mnuDisplayAdj");
    settle();
    clock.onPause = nullptr;
    ASSERT_NE(console(), nullptr);
    EXPECT_TRUE(console()->isVisible());
    EXPECT_EQ(bounds("ucScrlCoarse"), (std::array<int, 3>{969, 1095, 60}));
    // The parameter read's pauses (20, 20 ms), then the first register read's (20, 20, 50 ms).
    ASSERT_GE(seen.size(), 5);
    const QString initial = seen[1];
    EXPECT_TRUE(initial.startsWith(QLatin1String("console"))) << initial.toStdString();
    EXPECT_NE(initial, "console 969..1095");
    EXPECT_EQ(seen.mid(0, 5),
              (QStringList{QString(), initial, initial, "console 969..1095", "console 969..1095"}));
}

// A first opening shows while the laser serial number is read (its last read), with the bars placed
// and live, at its stored position; a load whose serial read fails does not take that position.
TEST_F(ConsoleTest, aFirstOpeningShowsAtItsStoredPlaceWhileTheSerialNumberIsRead) {
    stageDefaultWindow();
    storeUserSetting("frmConsole", "Layout", "1500,900");
    startConnected();
    const QPoint stored = controls::twipsToPixels(QPoint(1500, 900));
    const struct {
        const char* name;
        bool serialAnswered;
        const char* serial;
    } cases[] = {{"serial number read", true, "LS042"}, {"no serial number", false, "XXXXX"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.serialAnswered)
            testsupport::faultOnRequest(sim, QByteArray("RDEE") + bytes({88}), cardsim::Fault::Short, 6);
        // At the start of every pause: how the console looks.
        QStringList seen;
        QPoint builtAt;
        clock.onPause = [&](int) {
            frmConsole* w = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<frmConsole*>(top)) w = found;
            if (w == nullptr || !w->isVisible()) {
                if (w != nullptr) builtAt = w->pos();
                seen << QStringLiteral("hidden");
                return;
            }
            const auto* h = w->findChild<ucScrollChange*>(QStringLiteral("ucScrlHPoz"));
            const bool saveOn = w->findChild<QPushButton*>(QStringLiteral("cmdSave"))->isEnabled();
            seen << QStringLiteral("shown %1, H %2, Save %3")
                        .arg(w->pos() == stored ? "at the stored place" : "elsewhere")
                        .arg(h->Min() + h->Value())
                        .arg(saveOn ? "on" : "off");
        };
        frmConsole* w = openConsole();
        clock.onPause = nullptr;
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(part<QLineEdit>("txtSerial")->text(), c.serial);
        // The parameter read and the three register reads, three pauses each but the first's two.
        ASSERT_EQ(seen.size(), 11);
        EXPECT_EQ(seen.mid(0, 9), QStringList(9, QStringLiteral("hidden")));
        EXPECT_EQ(seen.mid(9), QStringList(2, QStringLiteral("shown at the stored place, H 200, Save on")));
        EXPECT_EQ(w->pos(), c.serialAnswered ? stored : builtAt);
        EXPECT_NE(builtAt, stored);
        w->close();
        settle();
    }
}

TEST_F(ConsoleTest, withoutADefaultRowTheCardsValuesPlaceTheBarsAndDefaultRefuses) {
    stage(QStringLiteral("DELETE FROM tblDefValues WHERE Name = '%1'").arg(kMode));
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    // From the design windows (coarse 0..15, H 0..511) around the card's 1029 and 200.
    EXPECT_EQ(bounds("ucScrlCoarse"), (std::array<int, 3>{966, 1092, 63}));
    EXPECT_EQ(bounds("ucScrlHPoz"), (std::array<int, 3>{0, 511, 200}));
    sim.clearFrames();
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    click("cmdDefault");
    EXPECT_EQ(shell::dialogs::shownMessages().last(),
              "Unable to change Settings. No data of default resolution.");
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(ConsoleTest, loadingAgainOnTheOpenConsoleFollowsTheCard) {
    stageDefaultWindow();
    startConnected();
    frmConsole* c = openConsole();
    ASSERT_NE(c, nullptr);
    clickArrow("ucScrlPhase", true);
    sim.digitiserRegisters()[0x04] = char(0x40);
    // As the main window's Connect and the presets list run it, from inside their handlers.
    {
        const shell::HandlerRuns connect;
        testsupport::runOperation(c, [c] { return c->Form_Load(); });
    }
    EXPECT_EQ(console(), c);
    EXPECT_EQ(bar("ucScrlPhase")->Value(), 8);
    EXPECT_EQ(console::consoleFields().changed(console::Bar::Phase), 1); // only Save clears it
}

namespace {
// An operation of another window's that awaits the console's work in a role, run as the console's own,
// and then sees where the phase bar stands.
template <typename Role>
shell::Op awaitedOver(QPointer<QWidget> console, shell::Op (Role::*work)(), QPointer<ucScrollChange> phase,
                      int* phaseSeen) {
    co_await shell::overAs(console, work);
    *phaseSeen = phase ? phase->Value() : -1;
}
} // namespace

// A preset loaded in the presets list, and Connect, have the open console load again through its roles,
// as an operation of the console's that their own operation awaits: the load has ended when they go on.
TEST_F(ConsoleTest, theOtherWindowsLoadTheOpenConsoleAgainAndAwaitIt) {
    stageDefaultWindow();
    startConnected();
    frmConsole* c = openConsole();
    ASSERT_NE(c, nullptr);
    const QPointer<QWidget> loaded = c;
    const QPointer<ucScrollChange> phaseBar = bar("ucScrlPhase");
    int seen = -1;
    const std::pair<const char*, std::function<shell::Op()>> ways[] = {
        {"a preset loaded",
         [&] { return awaitedOver(loaded, &shell::ReloadsFromCard::reloadFromCard, phaseBar, &seen); }},
        {"Connect", [&] { return awaitedOver(loaded, &shell::FollowsConnect::cardConnected, phaseBar, &seen); }},
    };
    int phase = 4;
    for (const auto& [way, loadAgain] : ways) {
        SCOPED_TRACE(way);
        phase += 2;
        sim.digitiserRegisters()[0x04] = char(phase * 8);
        seen = -1;
        testsupport::runOperation(&window(), loadAgain);
        EXPECT_EQ(seen, phase);
        EXPECT_EQ(console(), c);
        EXPECT_TRUE(part<QPushButton>("cmdSave")->isEnabled());
    }
}

// Connect from the main window with the console open: the console loads again as a part of Connect,
// before Connect reads the card's parameters.
TEST_F(ConsoleTest, connectLoadsTheOpenConsoleAgainBeforeItReadsTheCard) {
    stageDefaultWindow();
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    child<QPushButton>("cmdDisconnect")->click();
    ASSERT_FALSE(cardlink::state().Connected);
    ASSERT_NE(console(), nullptr);
    sim.digitiserRegisters()[0x04] = char(10 * 8);
    sim.clearFrames();
    connectOnPort();
    ASSERT_TRUE(cardlink::state().Connected);
    EXPECT_EQ(bar("ucScrlPhase")->Value(), 10);
    // Connect's check of the card, the console's reads of the chips, then Connect's read of the parameters.
    QStringList commands;
    for (const QByteArray& f : framesReceived())
        commands << QString::fromLatin1(f.left(4));
    EXPECT_EQ(commands, QStringList({"5USB", "RDEE", "RDEE", "RDEE", "PARR"}));
}

TEST_F(ConsoleTest, aStoredPositionOutsideTheScreenIsPulledBack) {
    storeUserSetting("frmConsole", "Layout", "-500,99999");
    startConnected();
    frmConsole* c = openConsole();
    ASSERT_NE(c, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(c->pos().x(), 0);
    // At least half of the window stays on the screen.
    EXPECT_NEAR(c->pos().y(), screen.height() - c->frameGeometry().height() / 2, 3); // twips rounding
}

TEST_F(ConsoleTest, eachArrowStepWritesItsRegistersAtOnce) {
    stageDefaultWindow();
    startConnected();
    const struct {
        const char* bar;
        bool right;
        QList<Write> expected;
    } cases[] = {
        {"ucScrlCoarse", true, {dig(0x01, 64), dig(0x02, 96)}}, // 1030
        {"ucScrlPhase", true, {dig(0x04, 136)}},
        {"ucScrlR", true, {dig(0x0B, 98)}},
        {"ucScrlG", false, {dig(0x0C, 122)}},
        {"ucScrlB", true, {dig(0x0D, 138)}},
        {"ucScrlContrast", false, {dig(0x08, 102), dig(0x09, 102), dig(0x0A, 102)}},
        {"ucScrlHPoz", true, {tx(0x32, 201), tx(0x33, 0x50)}}, // 33h's upper bits as read
        {"ucScrlVPoz", true, {tx(0x34, 27)}},
        {"ucScrlBrite", true, {dig(0x0B, 98), dig(0x0C, 118), dig(0x0D, 138)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        console::resetConsoleFields();
        setCardRegisters(); // as before the earlier cases' writes
        ASSERT_NE(openConsole(), nullptr);
        sim.clearFrames();
        clock.clear();
        clickArrow(c.bar, c.right);
        EXPECT_EQ(writes(), c.expected);
        // Each write: 10 ms before sending, 40 ms after; coarse and phase pause 1 ms first.
        QList<int> pauses;
        if (QString(c.bar) == "ucScrlCoarse" || QString(c.bar) == "ucScrlPhase") pauses << 1;
        for (int i = 0; i < c.expected.size(); ++i)
            pauses << 10 << 40;
        EXPECT_EQ(clock.pauses(), pauses);
        console()->close();
        settle();
    }
}

// Only bit 0 of 33h belongs to the horizontal start (its bit 8); DE_CTL (bit 1) and the other upper bits
// are the chip's own, read with the start and sent back unchanged with every start the console writes.
TEST_F(ConsoleTest, theHorizontalStartTakesBit0Of33hAndWritesItsOtherBitsBackAsTheCardHadThem) {
    // The default row's start is 200 with every upper bit of "33H" set: the bar's window 73..327.
    stage(QStringLiteral("UPDATE tblDefValues SET \"01\" = 64, \"02\" = 128, \"32H\" = 200, \"33H\" = 254 "
                         "WHERE Name = '%1'")
              .arg(kMode));
    setCardPosition(0, 0xDF, 0x9A); // H 256, with DE_CTL and bits 2-4, 6 and 7 set
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    EXPECT_EQ(bounds("ucScrlHPoz"), (std::array<int, 3>{73, 327, 183}));
    sim.clearFrames();
    clickArrow("ucScrlHPoz", false); // 255
    clickArrow("ucScrlHPoz", true);  // 256
    EXPECT_EQ(writes(), (QList<Write>{tx(0x32, 255), tx(0x33, 0xDE), tx(0x32, 0), tx(0x33, 0xDF)}));

    // Default takes the row's start, 200, and sends the card's upper bits (DEh), not the row's (FEh).
    sim.clearFrames();
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    click("cmdDefault");
    EXPECT_EQ(bounds("ucScrlHPoz"), (std::array<int, 3>{73, 327, 127}));
    QList<Write> position;
    for (const Write& w : writes())
        if (w.selector == 96 && (w.reg == 0x32 || w.reg == 0x33)) position << w;
    EXPECT_EQ(position, (QList<Write>{tx(0x32, 200), tx(0x33, 0xDE)}));
}

TEST_F(ConsoleTest, aBrightnessStepKeepsEveryColourBarInsideItsRange) {
    stageDefaultWindow();
    sim.digitiserRegisters()[0x0B] = char(0);   // red at its Max (127)
    sim.digitiserRegisters()[0x0C] = char(254); // green at 0
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    ASSERT_EQ(bar("ucScrlR")->Value(), 127);
    sim.clearFrames();
    clickArrow("ucScrlBrite", true);
    clickArrow("ucScrlBrite", false);
    clickArrow("ucScrlBrite", false);
    EXPECT_EQ(bar("ucScrlR")->Value(), 125);
    EXPECT_EQ(bar("ucScrlG")->Value(), 0);
    EXPECT_EQ(writes(), (QList<Write>{dig(0x0B, 0), dig(0x0C, 252), dig(0x0D, 138), //
                                      dig(0x0B, 2), dig(0x0C, 254), dig(0x0D, 140), //
                                      dig(0x0B, 4), dig(0x0C, 254), dig(0x0D, 142)}));
}

TEST_F(ConsoleTest, aCardThatCannotBeReadLeavesAConsoleThatWritesNothing) {
    stageDefaultWindow();
    startConnected();
    const struct {
        const char* name;
        QByteArray request;
        int replyBytes; // header included
    } cases[] = {
        {"no digitiser registers", QByteArray("RDEE") + bytes({32}), 6},
        {"digitiser reply ending before 0DH", QByteArray("RDEE") + bytes({32}), 6 + 10},
        {"transmitter reply ending before 34h", QByteArray("RDEE") + bytes({96}), 6 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto armed = std::make_shared<bool>(true);
        auto connection = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                                           [this, c, armed](const cardsim::FrameRecord& f) {
                                               if (*armed && f.bytes.startsWith(c.request)) {
                                                   *armed = false;
                                                   sim.setFault(cardsim::Fault::Short, c.replyBytes, 1);
                                               }
                                           });
        frmConsole* w = openConsole();
        QObject::disconnect(connection);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(part<QPushButton>("cmdSave")->isEnabled());
        EXPECT_FALSE(part<QPushButton>("cmdDefault")->isEnabled());
        sim.clearFrames();
        clickArrow("ucScrlHPoz", true);
        clickArrow("ucScrlR", true);
        clickArrow("ucScrlBrite", false);
        EXPECT_TRUE(writes().isEmpty());
        w->close();
        settle();
    }
}

TEST_F(ConsoleTest, saveStoresTheMovedBarsAndCopiesTheWholeRowIntoItsSlot) {
    stageDefaultWindow();
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    const presetsdb::PresetRow before = customerRow();
    clickArrow("ucScrlPhase", true); // 04H = 136
    clickArrow("ucScrlHPoz", true);  // H = 201: 32H = 201, 33H bit 0 clear, bits 7-1 as stored
    sim.clearFrames();

    // No and Cancel change nothing.
    for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Cancel}) {
        shell::dialogs::answerNextMessage(answer);
        click("cmdSave");
    }
    EXPECT_EQ(storedRegister(customerRow(), "04"), storedRegister(before, "04"));
    EXPECT_EQ(
        shell::dialogs::shownMessages(),
        QStringList(2, QString("Are you sure to change Settings of %1 in the Card Memory?").arg(kMode)));

    shell::dialogs::clear();
    sim.clearFrames();
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdSave");
    EXPECT_EQ(shell::dialogs::shownMessages().size(), 1); // the question only
    const presetsdb::PresetRow after = customerRow();
    EXPECT_EQ(storedRegister(after, "04"), 136);
    EXPECT_EQ(storedRegister(after, "32H"), 201);
    EXPECT_EQ(storedRegister(after, "33H"), *storedRegister(before, "33H") & 0xFE);
    // The unmoved bars' columns keep their stored values.
    for (const char* column : {"01", "02", "08", "0BH", "34H"})
        EXPECT_EQ(storedRegister(after, column), storedRegister(before, column)) << column;
    EXPECT_EQ(console::consoleFields().changed(console::Bar::Phase), 0);
    EXPECT_EQ(console::consoleFields().changed(console::Bar::HPoz), 0);

    const auto code = cardlink::state().Db->resolutionCode(kMode);
    ASSERT_TRUE(code.ok() && code->has_value());
    const int address = 0x2000 + (**code - 16) * 32;
    QByteArray record;
    for (const char* column : {"01",  "02",  "03",   "04",  "05",  "06",  "07",  "08",  "09",  "0AH",
                               "0BH", "0CH", "0DH",  "0EH", "0FH", "10H", "11H", "12H", "13H", "15H",
                               "08T", "09T", "0AHT", "32H", "33H", "34H", "36H", "37H", "38H", "39H"})
        record.append(char(*storedRegister(after, column)));
    // The card memory write ends after an idle gap.
    testsupport::pumpUntil([&] { return framesReceived().size() >= 2; });
    const QList<QByteArray> frames = framesReceived();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(frames[0].startsWith("PARR"));
    EXPECT_EQ(frames[1], QByteArray("WRDB") + bytes({166, 66, address / 256, address % 256}) + record);
    EXPECT_EQ(sim.cardMemory().mid(address, 30), record);
    EXPECT_TRUE(part<QPushButton>("cmdSave")->isEnabled());
    EXPECT_TRUE(part<QPushButton>("cmdClose")->isEnabled());
}

TEST_F(ConsoleTest, saveWritesNothingOutsideThePresetArea) {
    // The mode's resolution code is stored as 5 in its first tblCodesRez row; a later row still names
    // the mode for its real code, so the card's video is recognised.
    stageDefaultWindow();
    {
        auto db = copy.open();
        const auto code = db->resolutionCode(kMode);
        ASSERT_TRUE(code.ok() && code->has_value());
        const int realCode = **code;
        db.reset();
        stage(QStringLiteral("UPDATE tblCodesRez SET CodeRez = 5 WHERE NameRez = '%1'; "
                             "INSERT INTO tblCodesRez (CodeRez, NameRez) VALUES (%2, '%1');")
                  .arg(kMode)
                  .arg(realCode));
    }
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    const QByteArray memory = sim.cardMemory();
    sim.clearFrames();
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    click("cmdSave");
    EXPECT_EQ(shell::dialogs::shownMessages().last(),
              "Unable to change Settings. No data of current resolution.");
    EXPECT_EQ(sim.cardMemory(), memory);
    for (const QByteArray& f : framesReceived())
        EXPECT_FALSE(f.startsWith("WRDB"));
    EXPECT_TRUE(part<QPushButton>("cmdSave")->isEnabled());
}

TEST_F(ConsoleTest, defaultCopiesTheDefaultRowPutsTheBarsThereAndWritesTheTwelveRegisters) {
    stage(QStringLiteral(
              "UPDATE tblDefValues SET \"01\" = 50, \"02\" = 160, \"04\" = 64, \"05\" = 5, \"06\" = 6, "
              "\"08\" = 100, \"09\" = 90, \"0AH\" = 80, \"0BH\" = 100, \"0CH\" = 120, \"0DH\" = 140, "
              "\"32H\" = 10, \"33H\" = 0, \"34H\" = 30, \"36H\" = 36, \"37H\" = 37, \"38H\" = 0, "
              "\"39H\" = 3 WHERE Name = '%1'")
              .arg(kMode));
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    clickArrow("ucScrlPhase", true); // a changed flag that Default keeps
    sim.clearFrames();

    shell::dialogs::answerNextMessage(MsgAnswer::Cancel);
    click("cmdDefault");
    EXPECT_TRUE(writes().isEmpty());

    shell::dialogs::clear();
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    click("cmdDefault");
    EXPECT_EQ(shell::dialogs::shownMessages(),
              QStringList({QString("You are about to change Settings of %1? ").arg(kMode),
                           "Settings are changed. To save these Settings click button 'Save'"}));
    EXPECT_EQ(bounds("ucScrlCoarse"), (std::array<int, 3>{747, 873, 63}));
    EXPECT_EQ(bounds("ucScrlHPoz"), (std::array<int, 3>{-117, 137, 127}));
    EXPECT_EQ(bar("ucScrlPhase")->Value(), 8);
    EXPECT_EQ(bar("ucScrlContrast")->Value(), 155);
    EXPECT_EQ(bar("ucScrlR")->Value(), 77);
    EXPECT_EQ(bar("ucScrlG")->Value(), 67);
    EXPECT_EQ(bar("ucScrlB")->Value(), 57);
    EXPECT_EQ(bar("ucScrlBrite")->Value(), 67);
    EXPECT_EQ(bar("ucScrlVPoz")->Value(), 30);
    EXPECT_EQ(writes(), (QList<Write>{dig(0x01, 50), dig(0x02, 160), dig(0x04, 64), dig(0x08, 100),
                                      dig(0x09, 100), dig(0x0A, 100), dig(0x0B, 100), dig(0x0C, 120),
                                      dig(0x0D, 140), tx(0x32, 10), tx(0x33, 0x50), tx(0x34, 30)}));
    const presetsdb::PresetRow row = customerRow();
    const std::pair<const char*, int> copied[] = {
        {"01", 50}, {"02", 160}, {"04", 64},   {"05", 5},    {"06", 6},    {"08", 100},
        {"09", 90}, {"0AH", 80}, {"0BH", 100}, {"0CH", 120}, {"0DH", 140}, {"32H", 10},
        {"33H", 0}, {"34H", 30}, {"36H", 36},  {"37H", 37},  {"38H", 0},   {"39H", 3}};
    for (const auto& [column, value] : copied)
        EXPECT_EQ(storedRegister(row, column), value) << column;
    EXPECT_EQ(console::consoleFields().changed(console::Bar::Phase), 1);
    EXPECT_TRUE(part<QPushButton>("cmdDefault")->isEnabled());
}

TEST_F(ConsoleTest, defaultRefusesADefaultRowWhoseValueIsNoWholeNumberFrom0To255) {
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    const QStringList copiedColumns{"01",  "02",  "04",  "05",  "06",  "08",  "09",  "0AH", "0BH",
                                    "0CH", "0DH", "32H", "33H", "34H", "36H", "37H", "38H", "39H"};
    auto stored = [&] {
        const presetsdb::PresetRow row = customerRow();
        QStringList values;
        for (const QString& column : copiedColumns)
            values << row.field(column).toString();
        return values.join(' ').toStdString();
    };
    const std::string customerBefore = stored();
    const std::array<int, 3> coarseBefore = bounds("ucScrlCoarse");
    const int contrastBefore = bar("ucScrlContrast")->Value();
    const struct {
        const char* stored; // SQL literal
        const char* column;
    } cases[] = {
        {"'abc'", "08"}, {"X'0C'", "08"}, {"12.5", "08"}, {"''", "08"},   {"'0x41'", "0BH"},
        {"'   '", "08"}, {"256", "34H"},  {"-1", "33H"},  {"NULL", "01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.stored);
        stage(QStringLiteral("UPDATE tblDefValues SET \"%1\" = %2 WHERE Name = '%3'")
                  .arg(c.column, c.stored, kMode));
        sim.clearFrames();
        shell::dialogs::clear();
        shell::dialogs::answerNextMessage(MsgAnswer::Ok);
        shell::dialogs::answerNextMessage(MsgAnswer::Ok);
        click("cmdDefault");
        EXPECT_EQ(shell::dialogs::shownMessages().join('|').toStdString(),
                  QString("You are about to change Settings of %1? |Unable to change Settings. The value of "
                          "%2 stored for %1 is not a whole number from 0 to 255.")
                      .arg(kMode, c.column)
                      .toStdString());
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_EQ(stored(), customerBefore);
        EXPECT_EQ(bounds("ucScrlCoarse"), coarseBefore);
        EXPECT_EQ(bar("ucScrlContrast")->Value(), contrastBefore);
        EXPECT_TRUE(part<QPushButton>("cmdDefault")->isEnabled());
        stage(QStringLiteral("UPDATE tblDefValues SET \"%1\" = 100 WHERE Name = '%2'").arg(c.column, kMode));
    }
    // Whole numbers, however written, are values.
    stage(QStringLiteral("UPDATE tblDefValues SET \"08\" = ' 90 ', \"09\" = 91.0 WHERE Name = '%1'")
              .arg(kMode));
    sim.clearFrames();
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    click("cmdDefault");
    EXPECT_EQ(shell::dialogs::shownMessages().last(),
              "Settings are changed. To save these Settings click button 'Save'");
    EXPECT_EQ(writes().size(), 12);
    EXPECT_EQ(storedRegister(customerRow(), "08"), 90);
    EXPECT_EQ(storedRegister(customerRow(), "09"), 91);
}

// The pace of a held arrow as its repeat timer sets it: the first repeat 600 ms after the press, then one
// every 200 ms, each on a precise timer, so never early; how late a step comes is the machine's load,
// not the bar's.
TEST_F(ConsoleTest, aHeldArrowStepsFirstAfter600MsAndThenEvery200Ms) {
    startProgram(); // DEMO: a step sends nothing, so its pace is the repeat timer's alone
    ASSERT_NE(openConsole(), nullptr);
    ucScrollChange* contrast = bar("ucScrlContrast");
    auto* arrow = contrast->findChild<QLabel*>("imRite");
    auto* repeat = contrast->findChild<QTimer*>("tmScrl");
    ASSERT_NE(repeat, nullptr);
    QElapsedTimer held;
    struct Step {
        qint64 ns;      // after the press
        int intervalMs; // the repeat's interval as the step runs
    };
    QList<Step> steps;
    QObject::connect(contrast, &ucScrollChange::StepRight, contrast,
                     [&] { steps << Step{held.nsecsElapsed(), repeat->interval()}; });
    held.start();
    QTest::mousePress(arrow, Qt::LeftButton);
    EXPECT_TRUE(repeat->isActive());
    EXPECT_EQ(repeat->interval(), 600);
    EXPECT_EQ(repeat->timerType(), Qt::PreciseTimer);
    constexpr int kRepeats = 12;
    testsupport::pumpUntil([&] { return steps.size() >= kRepeats; }, 600 + kRepeats * 200 + 20000);
    QTest::mouseRelease(arrow, Qt::LeftButton);
    ASSERT_GE(steps.size(), kRepeats + 1); // the release's click raises one more
    constexpr qint64 ms = 1000 * 1000;
    EXPECT_GE(steps[0].ns, 600 * ms);
    for (int i = 0; i < kRepeats; ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        if (i > 0) {
            EXPECT_GE(steps[i].ns - steps[i - 1].ns, 200 * ms);
        }
        // From the first repeat on, every 200 ms.
        EXPECT_EQ(steps[i].intervalMs, 200);
    }
}

TEST_F(ConsoleTest, reopeningTheConsoleDrawsItsButtonsFromTheSamePalettes) {
    // The style keeps its pictures of buttons and scroll bars in the shared pixmap cache, one set per
    // palette: controls that get a new palette at every opening leave a new set there each time.
    startConnected();
    std::set<qint64> palettes;
    std::size_t firstOpening = 0;
    for (int opening = 0; opening < 4; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_NE(openConsole(), nullptr);
        for (const QWidget* control : console()->findChildren<QAbstractButton*>())
            palettes.insert(control->palette().cacheKey());
        if (opening == 0) firstOpening = palettes.size();
        EXPECT_EQ(palettes.size(), firstOpening);
        click("cmdClose");
        settle();
        ASSERT_EQ(console(), nullptr);
    }
}

TEST_F(ConsoleTest, withoutVideoTheConsoleOpenedForTheCardsResolutionIsNeverShown) {
    sim.config().vPeriodCount = sim.config().hPeriodCount = 0;
    startConnected();
    shell::shellState().SelectedPresetName.clear();
    shell::shellState().DemoMode = 0;
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    EXPECT_EQ(testsupport::openWindow(frmConsole::kName), nullptr);
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList({"Video signal is not valid!"}));
    EXPECT_EQ(console(), nullptr);
}

TEST_F(ConsoleTest, theTestBarPicturesOpenSwitchAndCloseThePatternWindows) {
    startProgram();
    frmConsole* c = openConsole();
    ASSERT_NE(c, nullptr);
    const shell::ShellState& st = shell::shellState();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    c->move(0, 0);
    settle();
    auto* picSharp = part<QLabel>("picSharp");
    auto* color = part<QLabel>("impicColor");
    auto* gray = part<QLabel>("impicGray");
    auto hover = [c](QWidget* w) { QTest::mouseMove(c->windowHandle(), w->mapTo(c, w->rect().center())); };

    QTest::mouseClick(picSharp, Qt::LeftButton);
    auto* test = windowRegistry().findAs<shell::frmTest>("frmTest");
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->isVisible());
    EXPECT_EQ(st.PhaseBarState, 1);
    EXPECT_EQ(test->frameGeometry().top(), c->frameGeometry().bottom() + 1); // just below the console
    EXPECT_EQ(test->frameGeometry().left(), screen.left());
    EXPECT_EQ(test->frameGeometry().width(), QGuiApplication::primaryScreen()->availableGeometry().width());
    // The tooltip follows the state at the press, before its click.
    EXPECT_EQ(picSharp->toolTip(), "Click on it to show 'TEST BAR'");

    hover(color);
    EXPECT_EQ(color->toolTip(), "Click on it to show 'TEST BAR'");
    QTest::mouseClick(color, Qt::LeftButton);
    auto* bars = windowRegistry().findAs<shell::frmTestC>("frmTestC");
    ASSERT_NE(bars, nullptr);
    EXPECT_TRUE(bars->isVisible());
    EXPECT_EQ(st.ColorBarState, 1);
    const QRect placed = bars->frameGeometry();
    QTest::mouseClick(gray, Qt::LeftButton); // the same window, now gray bars
    EXPECT_EQ(st.ColorBarState, 11);
    EXPECT_EQ(bars->frameGeometry(), placed);
    hover(gray);
    EXPECT_EQ(gray->toolTip(), "Click on it to close 'TEST BAR'");
    hover(color);
    EXPECT_EQ(color->toolTip(), "Click on it to close 'TEST BAR'");
    QTest::mouseClick(color, Qt::LeftButton);
    EXPECT_EQ(st.ColorBarState, 1);
    QTest::mouseClick(color, Qt::LeftButton); // the colour bars' own picture closes them
    settle();
    EXPECT_FALSE(windowRegistry().isLoaded("frmTestC"));
    EXPECT_EQ(st.ColorBarState, 0);
    QTest::mouseClick(gray, Qt::LeftButton);
    EXPECT_EQ(st.ColorBarState, 11);

    // Closing the console closes what it shows.
    click("cmdClose");
    settle();
    EXPECT_FALSE(windowRegistry().isLoaded("frmTestC"));
    EXPECT_FALSE(windowRegistry().isLoaded("frmTest") && windowRegistry().find("frmTest")->isVisible());
    EXPECT_EQ(st.PhaseBarState, 0);
    EXPECT_EQ(st.ColorBarState, 0);
}

// The bars take the state the console opens them in as the console means it: placed beside the console,
// the colour and the gray bars close at a click on their picture, and the phase pattern at its third click.
TEST_F(ConsoleTest, theBarsTheConsolePlacesBesideItCloseAsBarsBesideIt) {
    startProgram();
    frmConsole* c = openConsole();
    ASSERT_NE(c, nullptr);
    c->move(0, 0);
    settle();
    for (const char* picture : {"impicColor", "impicGray"}) {
        SCOPED_TRACE(picture);
        QTest::mouseClick(part<QLabel>(picture), Qt::LeftButton);
        auto* bars = windowRegistry().findAs<shell::frmTestC>("frmTestC");
        ASSERT_NE(bars, nullptr);
        QTest::mouseClick(bars->imPicT(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(windowRegistry().isLoaded("frmTestC"));
    }
    QTest::mouseClick(part<QLabel>("picSharp"), Qt::LeftButton);
    auto* test = windowRegistry().findAs<shell::frmTest>("frmTest");
    ASSERT_NE(test, nullptr);
    QTest::mouseClick(test, Qt::LeftButton);
    QTest::mouseClick(test, Qt::LeftButton);
    settle();
    ASSERT_TRUE(windowRegistry().isLoaded("frmTest"));
    QTest::mouseClick(test, Qt::LeftButton);
    settle();
    EXPECT_FALSE(windowRegistry().isLoaded("frmTest"));
}

TEST_F(ConsoleTest, thePatternGoesAboveAConsoleWithoutRoomBelowAndAClickClosesIt) {
    startProgram();
    frmConsole* c = openConsole();
    ASSERT_NE(c, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    c->move(0, screen.bottom() - c->frameGeometry().height() - 10);
    settle();
    QTest::mouseClick(part<QLabel>("picSharp"), Qt::LeftButton);
    auto* test = windowRegistry().findAs<shell::frmTest>("frmTest");
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->frameGeometry().bottom() + 1, c->frameGeometry().top());
    QTest::mouseClick(part<QLabel>("picSharp"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(windowRegistry().isLoaded("frmTest"));
    EXPECT_EQ(shell::shellState().PhaseBarState, 0);
}

TEST_F(ConsoleTest, aResolutionNameThatLooksLikeMarkupIsShownAsWritten) {
    const QString name = QStringLiteral("<h1>A&amp;B</h1>");
    stage(QStringLiteral("UPDATE tblCodesRez SET NameRez = '%1' WHERE NameRez = '%2'").arg(name, kMode));
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    auto* rez = part<QLabel>("lblRez");
    EXPECT_EQ(rez->text(), name);
    // Shown as its characters on one line, not as a heading of "A&B".
    const QFontMetrics fm(rez->font());
    EXPECT_GE(rez->sizeHint().width(), fm.horizontalAdvance(name));
    EXPECT_LT(rez->sizeHint().height(), 2 * fm.height());
}
