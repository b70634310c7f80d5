// The transmitter editor's messages and those of its Save As, as the user reads them, each made to
// show by what the user clicks and chooses.

#include "transmitter_fixture.h"

#include "presets_database.h"
#include "presetsdb_fixture.h"
#include "shell_windows.h"

using namespace transmittertest;
using shell::MsgAnswer;

namespace {

class TransmitterMessagesTest : public TransmitterEditorTest {
protected:
    void SetUp() override {
        TransmitterEditorTest::SetUp();
        shell::registerShellWindows(shell::windowRegistry());
        db = copy.open();
        ASSERT_TRUE(db);
        cardlink::state().Db = db.get();
    }
    void TearDown() override {
        TransmitterEditorTest::TearDown();
        cardlink::state().Db = nullptr;
    }
    // Save As with `name` typed into the name box, the question answered Cancel.
    void saveAs(const char* name) {
        testsupport::typeIntoNameBoxWhenShown(QString::fromLatin1(name));
        shell::dialogs::answerNextMessage(MsgAnswer::Cancel);
        QTest::mouseClick(child<QPushButton>("cmdSave"), Qt::LeftButton);
        settle();
    }

    presetsdb_test::DatabaseCopy copy;
    std::unique_ptr<presetsdb::Database> db;
};

} // namespace

TEST_F(TransmitterMessagesTest, everyMessageReadsAsWritten) {
    open(false);
    testsupport::expectMessagesShown({
        {"No USB connection", [&] { testsupport::chooseMenuItem(editor, "mnuLoad"); }},
        {"Are you sure to add new settings?", [&] { saveAs("1366x768x60"); }},
        {"Are you sure to change Settings of 1024x768x60?", [&] { saveAs("1024x768x60"); }},
    });
}
