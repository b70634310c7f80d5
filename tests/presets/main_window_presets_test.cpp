// The presets list and the card-memory dump opened from the main window's menus of the running
// program, against the card simulator.

#include "program_fixture.h"

#include "dialogs.h"
#include "frmReadEEPresets.h"
#include "frmSettings.h"
#include "module_state.h"
#include "presets_windows.h"
#include "test_support.h"
#include "text_combo_box.h"
#include "window_registry.h"

#include <QPushButton>
#include <QTest>
#include <QTableWidget>

namespace {

class PresetsFromMainWindowTest : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        presets::registerPresetsWindows();
    }
    QWidget* loaded(const char* name) { return shell::windowRegistry().find(QString::fromLatin1(name)); }
};

TEST_F(PresetsFromMainWindowTest, theListOpensOnTheCardsResolutionAndTheDumpHoldsTheMenuEntry) {
    ASSERT_TRUE(sim.setMode(QStringLiteral("1024x768x60")));
    storeUserSetting("StartUp", "PORT", "3");
    startProgram();
    ASSERT_TRUE(cardlink::state().Connected);

    action("mnuDatabase")->trigger();
    auto* list = qobject_cast<presets::frmSettings*>(loaded("frmSettings"));
    ASSERT_NE(list, nullptr);
    auto* combo = list->findChild<TextComboBox*>("cboPresets");
    ASSERT_TRUE(testsupport::pumpUntil([&] { return combo->text() == "1024x768x60"; }));
    EXPECT_EQ(cardlink::state().SelectedPresetName, "1024x768x60");
    EXPECT_EQ(cardlink::state().SelectedPresetIndex, combo->ListIndex());
    EXPECT_TRUE(list->findChild<QPushButton*>("cmdLoad")->isEnabled());
    EXPECT_TRUE(list->findChild<QPushButton*>("cmdAdjust")->isEnabled());

    sim.clearFrames();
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
    startProgram();
    action("mnuDatabase")->trigger();
    auto* list = qobject_cast<presets::frmSettings*>(loaded("frmSettings"));
    ASSERT_NE(list, nullptr);
    auto* cmdRemove = list->findChild<QPushButton*>("cmdRemove");
    list->activateWindow();
    shell::dialogs::answerNextInput(QString::fromLatin1(testsupport::kServiceCode));
    QTest::keyClick(list->findChild<TextComboBox*>("cboPresets"), Qt::Key_E,
                    Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(shell::dialogs::shown().size(), 1);
    EXPECT_FALSE(cmdRemove->isHidden());
}

} // namespace
