// The console's messages as the user reads them, each made to show by the buttons the user clicks, with
// their boxes' titles and buttons.

#include "console_fixture.h"

#include "card_test_helpers.h"

using namespace consoletest;
using shell::MsgAnswer;
using shell::MsgButtons;

namespace {

// A mode of the card whose default row the database lacks.
constexpr char kModeWithoutDefaults[] = "800x600x60";

} // namespace

TEST_F(ConsoleTest, everyMessageOfSaveAndDefaultReadsAsWritten) {
    stage(QStringLiteral("DELETE FROM tblDefValues WHERE Name = '%1'").arg(kModeWithoutDefaults));
    startConnected();
    ASSERT_NE(openConsole(), nullptr);
    testsupport::expectMessagesShown({
        {"Are you sure to change Settings of 1024x768x60 in the Card Memory?",
         [&] {
             shell::dialogs::answerNextMessage(MsgAnswer::No);
             click("cmdSave");
         },
         "Save Settings to Card Memory", MsgButtons::YesNoCancel},
        {"You are about to change Settings of 1024x768x60? ",
         [&] {
             shell::dialogs::answerNextMessage(MsgAnswer::Cancel);
             click("cmdDefault");
         },
         "Default Settings", MsgButtons::OkCancel},
        {"Settings are changed. To save these Settings click button 'Save'",
         [&] {
             shell::dialogs::answerNextMessage(MsgAnswer::Ok);
             click("cmdDefault");
         },
         "Trivelm", MsgButtons::Ok},
        {"Unable to change Settings. No data of current resolution.",
         [&] {
             // The card's parameter block comes short.
             testsupport::faultOnRequest(sim, "PARR", cardsim::Fault::Short, 6 + 10);
             click("cmdSave");
         },
         "Trivelm", MsgButtons::Ok},
        {"Unable to change Settings. No data of default resolution.",
         [&] {
             ASSERT_TRUE(sim.setMode(QString::fromLatin1(kModeWithoutDefaults)));
             shell::dialogs::answerNextMessage(MsgAnswer::Ok);
             click("cmdDefault");
         },
         "Trivelm", MsgButtons::Ok},
    });
}
