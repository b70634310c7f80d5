// The main window's menu items that open windows: what each closes first, what it hands over, its
// refusals in DVI mode and the choice of the laser editor. The windows of later folders are stood in
// for by small windows registered under their names.

#include "program_fixture.h"
#include "test_support.h"

#include "dialogs.h"
#include "frmWait.h"
#include "module_state.h"
#include "shell_state.h"
#include "window_registry.h"

#include <QProgressBar>
#include <QPushButton>

using namespace shell;
using namespace mainwindow;
using testsupport::ProgramFixture;

// The messages as the user reads them.
namespace {
// Both refusal texts are compared whole with the messages shown, so they must match the program's
// text character for character, spacing included.
constexpr char kDviNoAdjustmentText[] = "Card set in DVI mode. Display Adjustment works only in DEMO mode.";
constexpr char kDviNoPresetsText[] = "Card set in DVI mode. No Presets in this mode.";
} // namespace

namespace {

// What a window found when it opened (its opening ran: the main window's hand-over is done by then).
struct Opened {
    QString name;
    // The shell state's DemoMode as the opening found it; the display adjustment cases expect 0
    // once a connected RGB card's mode was read and 1 otherwise.
    int demoMode = 0;
    QString presetName;
    QString page;
    // False also when no frmStart window is registered, since the opening then finds no main
    // window.
    bool mainEnabled = true;
    bool waitShown = false;
    bool shown = false; // the window itself
};

// Each name in kWindows is registered as a plain QWidget whose opening records an Opened snapshot
// of the shell state, the main window and the progress window; the tests then judge each menu item
// by those snapshots and by the registry's loaded names.
class MenusTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        for (const char* name : kWindows) {
            const QString n = QString::fromLatin1(name);
            windowRegistry().registerFactory(n, [] { return new QWidget; });
            // The opening's second argument is ignored. With Shows::BeforeRead the window is
            // already shown when the opening runs, so shown is recorded true. The lambda captures
            // this, which is why TearDown must clear every opening.
            windowRegistry().setOpening(n, {[this, n](QWidget* w, const std::function<void()>&) {
                                                const shell::ShellState& st = shell::shellState();
                                                QWidget* main = windowRegistry().find("frmStart");
                                                frmWait* wait = waitWindow();
                                                openings << Opened{n,
                                                                   st.DemoMode,
                                                                   st.SelectedPresetName,
                                                                   st.AutoPresetPage,
                                                                   main != nullptr && main->isEnabled(),
                                                                   wait != nullptr && wait->isVisible(),
                                                                   w->isVisible()};
                                            },
                                            Opening::Shows::BeforeRead,
                                            {}});
        }
    }
    void TearDown() override {
        // The registry outlives the test: its openings hold the test.
        for (const char* name : kWindows)
            windowRegistry().setOpening(QString::fromLatin1(name), {});
        // The fixture is torn down only after the openings are cleared, so none of them can run
        // against a destroyed test.
        ProgramFixture::TearDown();
    }

    // The registry loads each window that is not loaded yet, so the names show up in loaded()
    // afterwards, without any opening having been recorded by the menus.
    void openAll(const QStringList& names) {
        for (const QString& n : names)
            windowRegistry().window(n)->show();
    }
    // The tests compare this with a sorted list, so its order counts.
    QStringList loaded() { return windowRegistry().loadedNames(); }
    // Names in the order the openings ran; a window that was already open and is only brought up
    // again adds none.
    QStringList opened() {
        QStringList names;
        for (const Opened& o : openings)
            names << o.name;
        return names;
    }
    // Chooses a menu item (its state, shown and enabled, is the looks' business, tested with them).
    void trigger(const char* item) {
        // QAction::trigger does nothing on a disabled action, so the item is forced visible and
        // enabled first.
        action(item)->setVisible(true);
        action(item)->setEnabled(true);
        action(item)->trigger();
        // Lets the work the item queued finish before the test checks its results.
        settle();
    }

    // One list serves both SetUp and TearDown, so every opening that is set is cleared again.
    static constexpr const char* kWindows[] = {
        "frmConsole", "frmAD9888",    "frmTransmitter", "frmLaser",         "frmLaserOmron", "frmSettings",
        "frmStatus",  "frmReadEEMon", "frmRLReg",       "frmReadEEPresets", "frmMem_card",
    };
    // Tests clear it before each case so that only the item under test counts.
    QList<Opened> openings;
};

} // namespace

// Expected loaded set = the five open windows, minus the item's closed list, plus the window it
// opens, plus frmStart. For example, mnuPanel leaves frmSettings, adds frmAD9888 and frmStart;
// mnuLaser closes all five, and with the Yes answer it leaves frmLaserOmron and frmStart.
TEST_F(MenusTest, eachItemClosesItsListFirstAndOpensItsWindow) {
    const QStringList others{"frmConsole", "frmLaser", "frmRLReg", "frmSettings", "frmStatus"};
    const struct {
        const char* item;
        const char* opens;
        QStringList closed;
    } cases[] = {
        {"mnuPanel", "frmAD9888", {"frmConsole", "frmLaser", "frmRLReg", "frmStatus"}},
        {"mnuTransmitter", "frmTransmitter", {"frmConsole", "frmLaser", "frmRLReg", "frmStatus"}},
        {"mnuLaser", "frmLaserOmron", {"frmConsole", "frmLaser", "frmRLReg", "frmSettings", "frmStatus"}},
        {"mnuDisplayAdj", "frmConsole", {}},
        {"mnuParams", "frmStatus", {}},
        {"mnuCardMemory", "frmMem_card", {}},
        {"mnuReadMonInfo", "frmReadEEMon", {}},
        {"mnuDatabase", "frmSettings", {"frmRLReg"}},
    };
    startProgram();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        windowRegistry().closeAllExcept({"frmStart"});
        settle();
        openAll(others);
        openings.clear();
        // Queued for every case, though only mnuLaser asks here; dialogs::clear at the end of the
        // case drops an answer that was not taken.
        dialogs::answerNextMessage(MsgAnswer::Yes); // the laser question: the Omron editor
        trigger(c.item);

        QStringList expected = others;
        for (const QString& n : c.closed)
            expected.removeAll(n);
        // Keeps a window that stays open from being counted twice, as with mnuParams and
        // frmStatus.
        if (!expected.contains(c.opens)) expected << c.opens;
        expected << "frmStart";
        expected.sort();
        EXPECT_EQ(loaded(), expected);
        EXPECT_TRUE(windowRegistry().find(c.opens)->isVisible());
        // A window that was open is only brought up again.
        EXPECT_EQ(opened(), others.contains(c.opens) && !c.closed.contains(c.opens) ? QStringList()
                                                                                    : QStringList({c.opens}));
        EXPECT_TRUE(window().isEnabled());
        EXPECT_EQ(waitWindow(), nullptr);
        dialogs::clear();
    }
    EXPECT_TRUE(sim.frames().isEmpty()); // nothing of this talks to a card that is not connected
}

// The second trigger finds frmStatus open, so its opening is not run again and opened() stays at
// one name.
TEST_F(MenusTest, openingStepsRunOnceWhenAWindowIsFirstShown) {
    startProgram();
    trigger("mnuParams");
    trigger("mnuParams");
    ASSERT_EQ(opened(), QStringList({"frmStatus"}));
    EXPECT_TRUE(openings[0].shown);
}

// The snapshot is taken inside the opening: there the main window is disabled and the progress
// window is shown. Once it has ended, the main window is enabled again and the progress window is
// gone.
TEST_F(MenusTest, monitorInfoDisablesTheMainWindowWithTheProgressWindowShownWhileItLoads) {
    startProgram();
    trigger("mnuReadMonInfo");
    ASSERT_EQ(openings.size(), 1);
    EXPECT_FALSE(openings[0].mainEnabled);
    EXPECT_TRUE(openings[0].waitShown);
    EXPECT_TRUE(window().isEnabled());
    EXPECT_EQ(waitWindow(), nullptr);
}

// A connected RGB card is read once (PARR) and its mode becomes the preset name with demo mode 0.
// Not connected, no video or DVI leave demo mode 1 and no preset name. In every case, the DVI one
// included, the console still opens.
TEST_F(MenusTest, displayAdjustmentHandsTheCardsResolutionToTheConsole) {
    const struct {
        const char* name;
        bool connected;
        bool dvi;
        const char* mode; // nullptr: no video
        int demoMode;
        const char* presetName;
        QStringList messages;
    } cases[] = {
        {"not connected", false, false, "1024x768x60", 1, "", {}},
        {"RGB, a known mode", true, false, "1024x768x60", 0, "1024x768x60", {}},
        {"RGB, no video", true, false, nullptr, 1, "", {}},
        {"DVI", true, true, "1024x768x60", 1, "", {kDviNoAdjustmentText}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh program and state for each case, so that one case's connection, mode or kept
        // block cannot carry over into the next.
        program.reset();
        shell::resetState();
        dialogs::clear();
        openings.clear();
        sim.config().dvi = c.dvi;
        if (c.mode)
            ASSERT_TRUE(sim.setMode(c.mode));
        else
            sim.config().vPeriodCount = sim.config().hPeriodCount = 0;
        storeUserSetting("StartUp", "PORT", c.connected ? "3" : "");
        startProgram();
        ASSERT_EQ(cardlink::state().Connected, c.connected);
        // Drops the start-up's frames so that commandsReceived holds only what the menu item sent.
        sim.clearFrames();
        {
            const testsupport::ExpectedBoxes expected(c.messages);
            trigger("mnuDisplayAdj");
        }

        ASSERT_EQ(opened(), QStringList({"frmConsole"}));
        EXPECT_EQ(openings[0].demoMode, c.demoMode);
        EXPECT_EQ(openings[0].presetName, c.presetName);
        EXPECT_EQ(dialogs::shownMessages(), c.messages);
        // Only a connected card is read, and what it sends becomes the kept block; without a
        // connection the block stays empty.
        EXPECT_EQ(commandsReceived(), c.connected ? QStringList({"PARR"}) : QStringList());
        EXPECT_EQ(cardlink::state().CardParams, c.connected ? sim.parameterBlock() : QByteArray());
        windowRegistry().closeAllExcept({"frmStart"});
        settle();
    }
}

// The block kept from start-up makes the refusal without any exchange; after a disconnect the same
// block no longer refuses, and frmSettings opens.
TEST_F(MenusTest, theListOfPresetsRefusesAConnectedDviCardOnly) {
    sim.config().dvi = true;
    storeUserSetting("StartUp", "PORT", "3");
    startProgram();
    sim.clearFrames();
    {
        const testsupport::ExpectedBoxes expected({kDviNoPresetsText});
        trigger("mnuDatabase");
    }
    EXPECT_EQ(dialogs::shownMessages(), QStringList({kDviNoPresetsText}));
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_TRUE(sim.frames().isEmpty()); // the block kept last decides

    // Disconnected, the stale block of the DVI card does not refuse.
    dialogs::clear();
    child<QPushButton>("cmdDisconnect")->click();
    trigger("mnuDatabase");
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    EXPECT_EQ(opened(), QStringList({"frmSettings"}));
}

// Firmware 10 to 20 picks the Omron editor without asking and 9 the old one; 21 and no connection
// ask. A 12-byte kept block causes one PARR read again; if the card is silent, the user is asked
// instead.
TEST_F(MenusTest, theLaserEditorFollowsTheFirmwareOrTheUsersAnswer) {
    const struct {
        const char* name;
        bool connected;
        int firmware;
        std::optional<MsgAnswer> answer; // the question is asked
        bool shortBlock;                 // the block kept last is too short to tell: read again
        bool noParameters;               // and the card sends none
        const char* opens;
    } cases[] = {
        {"not connected, Yes", false, 10, MsgAnswer::Yes, false, false, "frmLaserOmron"},
        {"not connected, No", false, 10, MsgAnswer::No, false, false, "frmLaser"},
        {"firmware 9", true, 9, std::nullopt, false, false, "frmLaser"},
        {"firmware 10", true, 10, std::nullopt, false, false, "frmLaserOmron"},
        {"firmware 20", true, 20, std::nullopt, false, false, "frmLaserOmron"},
        {"firmware 21, No", true, 21, MsgAnswer::No, false, false, "frmLaser"},
        {"a short block is read again", true, 10, std::nullopt, true, false, "frmLaserOmron"},
        {"no parameters: the user chooses", true, 10, MsgAnswer::No, true, true, "frmLaser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        shell::resetState();
        dialogs::clear();
        openings.clear();
        sim.config().firmwareMajor = static_cast<std::uint8_t>(c.firmware);
        storeUserSetting("StartUp", "PORT", c.connected ? "3" : "");
        startProgram();
        ASSERT_EQ(cardlink::state().Connected, c.connected);
        // Twelve bytes are too few to tell the firmware, so the menu must read the parameters
        // again.
        if (c.shortBlock) cardlink::state().CardParams = QByteArray(12, '\x01');
        if (c.noParameters) sim.setFault(cardsim::Fault::Silence, 0, 1);
        sim.clearFrames();
        if (c.answer) dialogs::answerNextMessage(*c.answer);
        trigger("mnuLaser");

        EXPECT_EQ(opened(), QStringList({c.opens}));
        if (c.answer) {
            ASSERT_EQ(dialogs::shown().size(), 1);
            EXPECT_EQ(dialogs::shown()[0].text,
                      "For NEW(Omron) Laser click 'YES', for OLD laser click 'NO'  ");
            EXPECT_EQ(dialogs::shown()[0].title, "Choose the LASER");
            EXPECT_EQ(dialogs::shown()[0].buttons, MsgButtons::YesNo);
        } else {
            EXPECT_TRUE(dialogs::shown().isEmpty());
        }
        // Only the short-block cases send anything, one parameter read; the others decide from the
        // block they already hold.
        EXPECT_EQ(commandsReceived(), c.shortBlock ? QStringList({"PARR"}) : QStringList());
        // Cleared before the next case, so a silent card cannot carry over into it.
        sim.clearFault();
        windowRegistry().closeAllExcept({"frmStart"});
        settle();
    }
}

// The sync reads the block of a card now in DVI. Both menus then act on that block: presets
// refuse, and the laser item picks frmLaser from firmware 9 with no further frame.
TEST_F(MenusTest, afterASyncDisplayTheMenusKnowTheBlockItRead) {
    sim.config().firmwareMajor = 9;
    ASSERT_TRUE(sim.setMode("1024x768x60"));
    storeUserSetting("StartUp", "PORT", "3");
    startProgram();
    ASSERT_TRUE(cardlink::state().Connected);
    // The card's input is switched to DVI; a sync display then reads its block and the transmitter.
    sim.config().dvi = true;
    sim.clearFrames();
    child<QPushButton>("cmdSync")->click();
    tick();
    ASSERT_EQ(commandsReceived(), QStringList({"PARR", "RDEE"}));

    sim.clearFrames();
    {
        const testsupport::ExpectedBoxes expected({kDviNoPresetsText});
        trigger("mnuDatabase");
    }
    EXPECT_EQ(dialogs::shownMessages(), QStringList({kDviNoPresetsText}));
    EXPECT_TRUE(opened().isEmpty());

    sim.clearFrames();
    openings.clear();
    trigger("mnuLaser");
    EXPECT_EQ(opened(), QStringList({"frmLaser"})); // firmware 9
    EXPECT_TRUE(sim.frames().isEmpty());
}
