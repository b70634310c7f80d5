// The presets list and the card-memory dump opened from the main window's menus of the running
// program, against the card simulator.

#include "program_fixture.h"

#include "dialogs.h"
#include "frmReadEEPresets.h"
#include "frmSettings.h"
#include "module_state.h"
#include "presets_windows.h"
#include "shell_state.h"
#include "test_support.h"
#include "text_combo_box.h"
#include "window_registry.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

class PresetsFromMainWindowTest : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        presets::registerPresetsWindows();
    }
    QWidget* loaded(const char* name) { return shell::windowRegistry().find(QString::fromLatin1(name)); }
    // Starts the program (connected to a card showing 1024x768x60 when connected) and opens the presets
    // list from its menu.
    presets::frmSettings* openListFromMenu(bool connected) {
        if (connected) {
            EXPECT_TRUE(sim.setMode(QStringLiteral("1024x768x60")));
            storeUserSetting("StartUp", "PORT", "3");
        }
        startProgram();
        EXPECT_EQ(cardlink::state().Connected, connected);
        action("mnuDatabase")->trigger();
        return qobject_cast<presets::frmSettings*>(loaded("frmSettings"));
    }
};

TEST_F(PresetsFromMainWindowTest, theListOpensOnTheCardsResolutionAndTheDumpHoldsTheMenuEntry) {
    auto* list = openListFromMenu(true);
    ASSERT_NE(list, nullptr);
    auto* combo = list->findChild<TextComboBox*>("cboPresets");
    ASSERT_TRUE(testsupport::pumpUntil([&] { return combo->text() == "1024x768x60"; }));
    EXPECT_EQ(shell::shellState().SelectedPresetName, "1024x768x60");
    EXPECT_TRUE(list->findChild<QPushButton*>("cmdLoad")->isEnabled());
    EXPECT_TRUE(list->findChild<QPushButton*>("cmdAdjust")->isEnabled());

    sim.clearFrames();
    // The item shows once the full access code is given.
    window().applyLook(mainwindow::Look::FullCode);
    shell::dialogs::answerNextInput(QStringLiteral("&H20"));
    action("mnuReadAutopresets")->trigger();
    auto* dump = qobject_cast<presets::frmReadEEPresets*>(loaded("frmReadEEPresets"));
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->grTable()->rowCount(), 32);
    EXPECT_EQ(commandsReceived().size(), 64);
    EXPECT_FALSE(loaded("frmWait"));
    EXPECT_FALSE(enabled("mnuReadAutopresets"));
    dump->close();
    settle();
    EXPECT_TRUE(enabled("mnuReadAutopresets"));
}

TEST_F(PresetsFromMainWindowTest, theListChecksTheServiceCodeAgainstTheProgramsSettings) {
    // The program's defaults folder holds this test's own access codes; the list takes the service code
    // from the same store as the main window, not from the defaults beside the program.
    auto* list = openListFromMenu(false);
    ASSERT_NE(list, nullptr);
    auto* cmdRemove = list->findChild<QPushButton*>("cmdRemove");
    list->activateWindow();
    shell::dialogs::answerNextInput(QString::fromLatin1(testsupport::kServiceCode));
    QTest::keyClick(list->findChild<TextComboBox*>("cboPresets"), Qt::Key_E,
                    Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(shell::dialogs::shown().size(), 1);
    EXPECT_FALSE(cmdRemove->isHidden());
}

// A Load runs for seconds, nearly all of it waiting for the card: clicks meanwhile do nothing, and the
// pointer says so from 0.3 s on, through the short gaps between its exchanges, until the Load has ended.
TEST_F(PresetsFromMainWindowTest, aLoadShowsTheBusyPointerFromAThirdOfASecondToItsEnd) {
    auto* list = openListFromMenu(true);
    ASSERT_NE(list, nullptr);
    auto* load = list->findChild<QPushButton*>("cmdLoad");
    ASSERT_TRUE(testsupport::pumpUntil([&] { return load->isEnabled(); }));
    settle();
    ASSERT_FALSE(testsupport::PointerWatch::busyNow());

    clock.pauseScale = 0.5; // the chips' writes and the verdict in 1.6 s
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
    testsupport::PointerWatch watch;
    QTest::mouseClick(load, Qt::LeftButton);
    const qsizetype looksDuringLoad = watch.looks().size();
    ASSERT_EQ(commandsReceived().count("WREE"), 2) << "the Load did not run";

    EXPECT_GE(watch.firstBusyMs(), 300);
    EXPECT_LE(watch.firstBusyMs(), 400);
    EXPECT_TRUE(watch.looks()[looksDuringLoad - 1].busy) << "the pointer came back before the Load ended";
    settle();
    EXPECT_FALSE(watch.flickered());
    EXPECT_FALSE(testsupport::PointerWatch::busyNow()) << "the pointer stayed busy after the Load";
}

} // namespace
