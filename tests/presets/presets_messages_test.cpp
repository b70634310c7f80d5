// The presets list's messages and prompt as the user reads them, each made to show by what the user
// picks, types and clicks.

#include "presets_fixture.h"

#include "printed_table.h"

#include <QPushButton>

namespace presetstest {

TEST_F(PresetsTest, everyMessageOfTheListReadsAsWritten) {
    openList(true);
    const QString third = combo()->itemText(3);
    auto click = [&](const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); };
    testsupport::expectMessagesShown({
        {"Enter your password :", [&] { enterAccessCode(QString::fromLatin1(kServiceCode)); }},
        {"Are you sure to load Settings of " + third + "?",
         [&] {
             pick(3);
             shell::dialogs::answerNextMessage(shell::MsgAnswer::No);
             click("cmdLoad");
         }},
        {"It can't be deleted",
         [&] {
             pick(0);
             click("cmdRemove");
         }},
        {"There is no row selected",
         [&] {
             typeIntoBox(QStringLiteral("no such preset"));
             click("cmdRemove");
         }},
        {"Are you sure to delete '" + third + "'?",
         [&] {
             pick(3);
             shell::dialogs::answerNextMessage(shell::MsgAnswer::No);
             click("cmdRemove");
         }},
        {"Printer is unabled",
         [&] {
             // A printer that cannot start: a file printer given no file.
             shell::dialogs::answerNextPrinter(QString());
             QTest::keyClick(combo(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
         }},
    });
}

} // namespace presetstest
