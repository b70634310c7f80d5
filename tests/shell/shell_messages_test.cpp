// The main window's messages and prompts as the user reads them, each made to show by what the user
// does: menu items chosen with the mouse, keys typed, buttons clicked.

#include "program_fixture.h"

#include "dialogs.h"
#include "test_support.h"
#include "window_registry.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace shell;
using testsupport::ProgramFixture;

namespace {

// Fixture that puts a plain widget in place of each window the menus open, then starts the
// program; its helpers act as the user would and let pending events run after each action.
class ShellMessagesTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // The windows the menus open are not this test's business.
        for (const char* name :
             {"frmConsole", "frmLaser", "frmLaserOmron", "frmSettings", "frmReadEEPresets"})
            windowRegistry().registerFactory(QString::fromLatin1(name), [] { return new QWidget; });
        // Called after the factories are registered, so the program finds them when a menu asks
        // for one of these windows.
        startProgram();
    }

    void choose(const char* item) {
        testsupport::chooseMenuItem(&window(), item);
        settle();
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        settle();
    }
    // Ctrl+Shift+E and the code typed into the prompt.
    void enterCode(const char* code) {
        // The answer is queued before the key is pressed, so the prompt that Ctrl+Shift+E opens
        // takes it instead of waiting for the user.
        dialogs::answerNextInput(QString::fromLatin1(code));
        QTest::keyClick(child<QLineEdit>("txtCom"), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    }
    void connectTo(bool dvi) {
        // An existing connection is dropped first, so cmdConnect makes a new one with the dvi
        // setting chosen on the next line.
        if (cardlink::state().Connected) click("cmdDisconnect");
        sim.config().dvi = dvi;
        click("cmdConnect");
        ASSERT_TRUE(cardlink::state().Connected);
        enterCode(testsupport::kFullCode);
    }
    // Fills the file with size bytes of 0x11. EXPECT rather than ASSERT lets the test go on if the
    // file cannot be opened. The 100-byte file gives the "not valid" message and the 128-byte file
    // loads.
    QString monitorFile(const char* name, int size) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, '\x11'));
        return path;
    }
};

} // namespace

TEST_F(ShellMessagesTest, everyMessageOfTheMainWindowReadsAsWritten) {
    const QString wrongSize = monitorFile("short.bin", 100);
    const QString monitor = monitorFile("monitor.bin", 128);
    // Puts the version text in card memory, where mnuDBversion later reads the " 2.06 " it shows.
    sim.cardMemory().replace(0x18E0, 24, "UVersion 2.06 01/23/2009");
    // Each entry pairs a text with the action that makes it show. The actions run in list order,
    // so later entries rely on the connection and DVI mode that earlier ones left.
    testsupport::expectMessagesShown({
        {"Enter your password :", [&] { enterCode(testsupport::kFullCode); }},
        {"No connection with card", [&] { choose("mnuDBversion"); }},
        {"For NEW(Omron) Laser click 'YES', for OLD laser click 'NO'  ",
         [&] {
             dialogs::answerNextMessage(MsgAnswer::No);
             choose("mnuLaser");
         }},
        {"Couldn't import this file : " + wrongSize + ". It is not valid.",
         [&] {
             dialogs::answerNextFile(wrongSize);
             choose("mnuFile2Mem");
         }},
        {"Check USB connection",
         [&] {
             // The simulator is set to stay silent, so the connect attempt fails and shows this
             // message.
             sim.setFault(cardsim::Fault::Silence, 0, 1);
             click("cmdConnect");
         }},
        {"Card set in DVI mode. Display Adjustment works only in DEMO mode.",
         [&] {
             // Stays connected in DVI mode, which the next entry's mnuDatabase also relies on.
             connectTo(true);
             choose("mnuDisplayAdj");
         }},
        {"Card set in DVI mode. No Presets in this mode.", [&] { choose("mnuDatabase"); }},
        {"Autopresets DB Version is  2.06 ",
         [&] {
             connectTo(false);
             choose("mnuDBversion");
         }},
        {"You are about to load Database of Presets to Memory of Trivelm.",
         [&] {
             dialogs::answerNextMessage(MsgAnswer::Cancel);
             choose("mnuAutoPresets");
         }},
        {"Enter EE Address you want to read from (&H00 - &H3E) :",
         [&] {
             dialogs::answerNextInput(std::nullopt);
             choose("mnuReadAutopresets");
         }},
        {"You are about to load the file to Trivelm",
         [&] {
             dialogs::answerNextFile(monitor);
             // The file is answered and then the confirmation is cancelled, so nothing loads. The
             // next entry answers Ok and gets the loaded message.
             dialogs::answerNextMessage(MsgAnswer::Cancel);
             choose("mnuFile2Mem");
         }},
        {"File : " + monitor + " is loaded to the Trivelm.",
         [&] {
             dialogs::answerNextFile(monitor);
             dialogs::answerNextMessage(MsgAnswer::Ok);
             choose("mnuFile2Mem");
         }},
    });
}
