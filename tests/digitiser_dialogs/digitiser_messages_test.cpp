// The digitiser editor's messages, those of its Save As and of "Load / Read Register", as the user
// reads them, each made to show by what the user clicks and chooses.

#include "card_test_helpers.h"
#include "command_gate.h"
#include "digitiser_windows.h"
#include "frmAD9888.h"
#include "frmRLReg.h"
#include "presets_database.h"
#include "presetsdb_fixture.h"
#include "shell_windows.h"
#include "text_combo_box.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace digitiser;
using shell::MsgAnswer;

namespace {

class DigitiserMessagesTest : public testsupport::CardSimulatorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CardSimulatorTest::SetUp());
        registerDigitiserWindows();
        shell::registerShellWindows(shell::windowRegistry());
        db = copy.open();
        ASSERT_TRUE(db);
        cardlink::state().Db = db.get();
    }
    void TearDown() override {
        CardSimulatorTest::TearDown();
        cardlink::state().Db = nullptr;
    }

    // Opens the editor as the main window's menu does, with or without a card.
    void openEditor(bool connected) {
        shell::windowRegistry().close(QString::fromLatin1(frmAD9888::kName));
        settle();
        cardlink::state().Connected = connected;
        editor =
            qobject_cast<frmAD9888*>(shell::windowRegistry().window(QString::fromLatin1(frmAD9888::kName)));
        ASSERT_NE(editor, nullptr);
        editor->show();
        testsupport::runOperation(editor, [this] { return editor->readChipOnOpening(); });
    }
    static void click(QWidget* window, const char* button) {
        QTest::mouseClick(testsupport::namedChild<QPushButton>(window, QString::fromLatin1(button)),
                          Qt::LeftButton);
    }
    // Save As with `name` typed into the name box, the question answered Cancel.
    void saveAs(const char* name) {
        testsupport::typeIntoNameBoxWhenShown(QString::fromLatin1(name));
        shell::dialogs::answerNextMessage(MsgAnswer::Cancel);
        click(editor, "cmdSave");
    }

    presetsdb_test::DatabaseCopy copy;
    std::unique_ptr<presetsdb::Database> db;
    QPointer<frmAD9888> editor;
};

} // namespace

TEST_F(DigitiserMessagesTest, everyMessageReadsAsWritten) {
    testsupport::expectMessagesShown({
        {"No USB connection",
         [&] {
             openEditor(false);
             testsupport::chooseMenuItem(editor, "mnuLoad");
         }},
        {"Failure",
         [&] {
             openEditor(true);
             faultOnRequest(QByteArray("RDEE") + testsupport::bytes({32, 255}), cardsim::Fault::Garbage);
             click(editor, "cmdLoad");
         }},
        {"Are you sure to add new settings?", [&] { saveAs("1366x768x60"); }},
        {"Are you sure to change Settings of 1024x768x60?", [&] { saveAs("1024x768x60"); }},
        {"Are you sure to load info to the Chip?",
         [&] {
             // The dialog runs modally: register 04H chosen, Load, then Close, once it waits for the user.
             QTimer::singleShot(0, [] {
                 // Ready once it has read the register it opens on.
                 testsupport::pumpUntil([] {
                     auto* d = qobject_cast<frmRLReg*>(QApplication::activeModalWidget());
                     return d != nullptr && !cardlink::inputHeld() &&
                            d->findChild<QPushButton*>("cmdLoad")->isEnabled();
                 });
                 QWidget* dialog = QApplication::activeModalWidget();
                 ASSERT_NE(qobject_cast<frmRLReg*>(dialog), nullptr);
                 ASSERT_TRUE(testsupport::chooseFromList(dialog->findChild<TextComboBox*>("cboRAddr"), "04"));
                 shell::dialogs::answerNextMessage(MsgAnswer::No);
                 click(dialog, "cmdLoad");
                 click(dialog, "cmdClose");
             });
             testsupport::chooseMenuItem(editor, "mnuLRReg");
         }},
    });
}
