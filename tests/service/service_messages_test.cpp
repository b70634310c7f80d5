// The messages of the card status, card memory and monitor data windows as the user reads them, each
// made to show by what the user does in the program: the windows opened from the main window's
// menus, then buttons clicked, keys pressed and menu items chosen.

#include "program_fixture.h"

#include "dialogs.h"
#include "service_windows.h"
#include "status_pictures.h"
#include "test_support.h"
#include "window_print.h"
#include "window_registry.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace shell;
using testsupport::ProgramFixture;

namespace {

// Fixture that starts the program against the simulated card `sim` and drives the service windows
// through real widget events. The tests call startConnected, then openFromMenu, then queue dialog
// answers before each click or menu choice. The answers are queued first because the dialog they
// answer opens during that click.
class ServiceMessagesTest : public ProgramFixture {
protected:
    // The base setup runs first. The picture folder and the window registration are then in place
    // before any test opens a window through the menus.
    void SetUp() override {
        ProgramFixture::SetUp();
        // A memory write ends when the card's input falls silent: its pause must take some real time.
        clock.pauseScale = 0.05;
        // Status pictures are looked up in the build folder. TearDown clears this again so that
        // later tests do not inherit it.
        service::setPictureFolder(testsupport::buildDir());
        service::registerServiceWindows();
    }
    void TearDown() override {
        ProgramFixture::TearDown();
        // Cleared after the base teardown, undoing the folder set in SetUp.
        service::setPictureFolder({});
    }

    // Sets the simulated card's receiver flag before the program starts, so the card answers as
    // that type from its first exchange. The port is stored under StartUp/PORT, and the assertion
    // requires the link to be connected once start-up ends.
    void startConnected(bool receiver) {
        sim.config().receiver = receiver;
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        // An ASSERT inside a helper returns only from the helper. A test calling it goes on after
        // a failed connection unless it checks for that itself.
        ASSERT_TRUE(cardlink::state().Connected);
    }
    // The window the main window's menu item opens.
    QWidget* openFromMenu(const char* item, const char* windowName) {
        // The main window's menu item is chosen and settle lets the window open. Only then is the
        // window looked up by its object name in the registry.
        testsupport::chooseMenuItem(&window(), item);
        settle();
        QWidget* w = windowRegistry().find(QString::fromLatin1(windowName));
        // EXPECT rather than ASSERT so the helper can still return a value; each caller stops on a
        // null window with its own ASSERT_NE.
        EXPECT_NE(w, nullptr) << windowName;
        return w;
    }
    // Finds the button by object name and clicks it. The settle afterwards lets whatever the click
    // started (dialogs, card exchanges) finish before the next step runs.
    static void click(QWidget* w, const char* button) {
        QTest::mouseClick(testsupport::namedChild<QPushButton>(w, QString::fromLatin1(button)),
                          Qt::LeftButton);
        settle();
    }
    // Sends the key to the focused widget when it lies inside `w`, and otherwise to `w` itself.
    // The shortcut reaches the window whichever of its children holds focus.
    static void keyCombination(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && w->isAncestorOf(focus) ? focus : w, key, modifiers);
    }
    // Clicking gives the box focus and selectAll marks its old text, so the typed characters
    // replace the content instead of being added to it.
    static void retype(QWidget* w, const char* box, const QString& typed) {
        auto* b = testsupport::namedChild<QLineEdit>(w, QString::fromLatin1(box));
        QTest::mouseClick(b, Qt::LeftButton);
        b->selectAll();
        QTest::keyClicks(b, typed);
    }
    // Queued in list order; each answer goes to the next message box shown. For example, {No, No}
    // answers both questions that Clear asks.
    static void answers(std::initializer_list<MsgAnswer> list) {
        for (MsgAnswer a : list)
            dialogs::answerNextMessage(a);
    }
    // The card answers its next `times` reads of the card memory at `address` with noise.
    void garbleReadsAt(int address, int times = 1) {
        // The counter is shared through a pointer because the lambda is stored by the connection
        // and copied. The connection stays for the rest of the test, and once the count reaches
        // zero every further frame is ignored.
        auto left = std::make_shared<int>(times);
        QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                         [this, address, left](const cardsim::FrameRecord& f) {
                             // Only frames starting with "RDDB" and at least 8 bytes long are
                             // inspected. Bytes 6 and 7 hold the address, high byte first: 0x06
                             // then 0x40 gives 0x0640.
                             if (*left == 0 || !f.bytes.startsWith("RDDB") || f.bytes.size() < 8) return;
                             if ((static_cast<quint8>(f.bytes[6]) << 8 | static_cast<quint8>(f.bytes[7])) !=
                                 address)
                                 return;
                             --*left;
                             // The fault is set while the read frame is being received, so it
                             // takes effect for the card's answer to that read.
                             sim.setFault(cardsim::Fault::Garbage, 0, 1);
                         });
    }
};

} // namespace

// Each row pairs a message with the actions that make it appear. The status window is opened once
// and shared by both rows.
TEST_F(ServiceMessagesTest, everyMessageOfTheStatusWindowReadsAsWritten) {
    startConnected(false);
    QWidget* status = openFromMenu("mnuParams", "frmStatus");
    ASSERT_NE(status, nullptr);
    testsupport::expectMessagesShown({
        {"The card status could not be read completely from the card. Its values are not shown.",
         [&] {
             // The card stays silent when the refresh reads the status, so the window gets no
             // block to show.
             sim.setFault(cardsim::Fault::Silence, 0, 1);
             click(status, "cmdRefresh");
         }},
        {"Printer is unabled",
         [&] {
             // A file printer given no file cannot start.
             shell::dialogs::answerNextPrinter(QString());
             // The printer answer is queued before the print item is chosen, because the print
             // dialog opens during the menu choice.
             testsupport::chooseMenuItem(status, "mnuPrintStatusDigCard");
             settle();
         }},
    });
}

// All rows use one card memory window. Later repair rows depend on records added by earlier ones,
// so the order of the rows matters.
TEST_F(ServiceMessagesTest, everyMessageOfTheCardMemoryReadsAsWritten) {
    startConnected(false);
    QWidget* memory = openFromMenu("mnuCardMemory", "frmMem_card");
    ASSERT_NE(memory, nullptr);
    // The Ctrl+M unlock has to come before the rows run, because the field rows and the Add rows
    // need the boxes and the button it unlocks.
    keyCombination(memory, Qt::Key_M, Qt::ControlModifier); // unlocks the identification and Add

    // A field whose write the card does not keep.
    const struct {
        const char* message;
        const char* box;
        int address;
    } fields[] = {
        {"Wrong write to mem PartN", "txtPartN", 0x0040},
        {"Wrong write to mem SerN", "txtSerN", 0x0060},
        {"Wrong write to mem Manufacture date", "txtDate", 0x0200},
        {"Wrong write to mem Sales Order", "txtSalesOrder", 0x0220},
        {"Wrong write to mem Technician Code", "txtTechCode", 0x0240},
    };
    // The first row answers the save question with No, so nothing reaches the card before the
    // field rows run.
    std::vector<testsupport::MessageRow> rows{
        {"Are you sure you want to save changes?",
         [&] {
             retype(memory, "txtPartN", "PN-7");
             answers({MsgAnswer::No});
             click(memory, "cmdApplyMem");
         }},
    };
    // The lambda captures `f` by reference to an element of `fields`. This works because the array
    // lives until the end of the test, when the rows have run.
    for (const auto& f : fields)
        rows.push_back({f.message, [&] {
                            garbleReadsAt(f.address);
                            retype(memory, f.box, "X-1");
                            answers({MsgAnswer::Yes});
                            click(memory, "cmdApplyMem");
                        }});
    const std::vector<testsupport::MessageRow> repairs{
        {"Enter Date of repair and Name who repairs :",
         [&] {
             // A cancelled input (nullopt) at the first prompt ends Add after the first question
             // is shown.
             dialogs::answerNextInput(std::nullopt);
             click(memory, "cmdAddR");
         }},
        {"Enter the Information of what was repaired :",
         [&] {
             // The first prompt is answered and the second is cancelled, so only the second
             // question is checked here.
             dialogs::answerNextInput(QStringLiteral("12/12/2026 R.T."));
             dialogs::answerNextInput(std::nullopt);
             click(memory, "cmdAddR");
         }},
        {"You are going to write to Card/Module memory : \n\rWhen/Who :  ' 12/12/2026 R.T. '\n\r"
         "What     :  ' Laser replaced '\n\rIs it correct? ",
         [&] {
             // Both prompts are answered and the confirmation gets No. The expected text shows the
             // typed values quoted between the `\n\r` line breaks.
             dialogs::answerNextInput(QStringLiteral("12/12/2026 R.T."));
             dialogs::answerNextInput(QStringLiteral("Laser replaced"));
             answers({MsgAnswer::No});
             click(memory, "cmdAddR");
         }},
        {"Wrong write to mem Repair",
         [&] {
             // The description of a record after the three the card holds: the record stays listed.
             garbleReadsAt(0x0640);
             dialogs::answerNextInput(QStringLiteral("12/12/2026 R.T."));
             dialogs::answerNextInput(QStringLiteral("Laser replaced"));
             answers({MsgAnswer::Yes});
             click(memory, "cmdAddR");
         }},
        // Clear asks two questions, each after any modifier key with C.
        {"Are you sure to clear memory?",
         [&] {
             // Ctrl with C before Clear; the two No answers cover both of Clear's questions.
             keyCombination(memory, Qt::Key_C, Qt::ControlModifier);
             answers({MsgAnswer::No, MsgAnswer::No});
             click(memory, "cmdClear");
         }},
        {"Would you like to erase Table of repairs?",
         [&] {
             // The same Clear sequence with Shift as the modifier, checking the second question's
             // text.
             keyCombination(memory, Qt::Key_C, Qt::ShiftModifier);
             answers({MsgAnswer::No, MsgAnswer::No});
             click(memory, "cmdClear");
         }},
        {"Wrong writing to mem ",
         [&] {
             // Alt with C, then two garbled reads at address 0x0000. The three answers Yes, Ok and
             // No are used by the boxes in the order they appear.
             keyCombination(memory, Qt::Key_C, Qt::AltModifier);
             garbleReadsAt(0x0000, 2);
             answers({MsgAnswer::Yes, MsgAnswer::Ok, MsgAnswer::No});
             click(memory, "cmdClear");
         }},
        {"Couldn't clear memory(i)",
         [&] {
             keyCombination(memory, Qt::Key_C, Qt::ControlModifier);
             garbleReadsAt(0x0620); // the record added above, erased first
             answers({MsgAnswer::No, MsgAnswer::Yes});
             click(memory, "cmdClear");
         }},
    };
    // The repair rows go after the field rows, so each field is written before any repair record
    // is added or the memory is cleared.
    rows.insert(rows.end(), repairs.begin(), repairs.end());
    testsupport::expectMessagesShown(rows);
}

TEST_F(ServiceMessagesTest, everyMessageOfTheMonitorDataReadsAsWritten) {
    // A file in the fixture's folder; the later save rows reuse it, so the third save finds it
    // already present.
    const QString saved = dir.filePath("saved.bin");
    startConnected(false);
    QWidget* monitor = openFromMenu("mnuReadMonInfo", "frmReadEEMon");
    ASSERT_NE(monitor, nullptr);
    // Save with the file dialogs answered `files` in turn and the questions `list`.
    auto save = [&](const QStringList& files, std::initializer_list<MsgAnswer> list) {
        for (const QString& file : files)
            dialogs::answerNextFile(file);
        answers(list);
        testsupport::chooseMenuItem(monitor, "mnuSave");
        settle();
    };
    testsupport::expectMessagesShown({
        {"You are sure to load DEFAULT Monitor(DVI) Parameters to the Card?\n\r Current Monitor Parameters "
         "will "
         "be OVERWRITTEN ",
         [&] {
             // Cancel at the DVI question, so no defaults are sent to the card.
             answers({MsgAnswer::Cancel});
             click(monitor, "cmdDefault");
         }},
        {"You are sure to load DEFAULT Monitor(RGB) Parameters to the Card?\n\r Current Monitor Parameters "
         "will "
         "be OVERWRITTEN ",
         [&] {
             answers({MsgAnswer::Cancel});
             click(monitor, "cmdDefaultR");
         }},
        {"You are about to load DEFAULT Monitor Parameters to the Card",
         [&] {
             // Ok goes to the DVI question, so the next box, the one this row checks, receives
             // Cancel.
             answers({MsgAnswer::Ok, MsgAnswer::Cancel});
             click(monitor, "cmdDefault");
         }},
        {"Default Monitor Parameters are loaded to the Card.",
         [&] {
             answers({MsgAnswer::Ok, MsgAnswer::Ok});
             // The refresh after the loading tells of itself too.
             const testsupport::ExpectedBoxes refreshed({"Info is refreshed"});
             click(monitor, "cmdDefaultR");
         }},
        {"Info is refreshed",
         [&] {
             testsupport::chooseMenuItem(monitor, "mnuRefresh");
             settle();
         }},
        {"You are about to save the Info to file " + saved, [&] { save({saved}, {MsgAnswer::Cancel}); }},
        {"The EDID is Saved to file " + saved, [&] { save({saved}, {MsgAnswer::Ok}); }},
        {"This file is already exist. Do you want to rewrite it? " + saved,
         [&] {
             save({saved, QString()}, {MsgAnswer::No});
         }}, // No, then the second dialog cancelled
        {"Printer is unabled",
         [&] {
             // A printer with an empty file name, plus a Cancel for any question asked along the
             // way.
             shell::dialogs::answerNextPrinter(QString());
             answers({MsgAnswer::Cancel});
             testsupport::chooseMenuItem(monitor, "mnuPrint");
             settle();
         }},
        // The main window disconnected while the window stays open.
        {"No Connection",
         [&] {
             // Disconnects through the main window's button while the monitor window stays open.
             click(&window(), "cmdDisconnect");
             click(monitor, "cmdDefault");
         }},
        {"No connection",
         [&] {
             // "No connection" differs from the row above only in the capital C; each text is
             // checked exactly as written.
             testsupport::chooseMenuItem(monitor, "mnuRefresh");
             settle();
         }},
    });
}

// The card is started as a receiver so that the first refresh succeeds.
TEST_F(ServiceMessagesTest, aReceiversRefreshMessagesReadAsWritten) {
    startConnected(true);
    QWidget* monitor = openFromMenu("mnuReadMonInfo", "frmReadEEMon");
    ASSERT_NE(monitor, nullptr);
    auto refresh = [&] {
        testsupport::chooseMenuItem(monitor, "mnuRefresh");
        settle();
    };
    testsupport::expectMessagesShown({
        {"Info is refreshed", refresh},
        // The card says NO when it is no receiver.
        {"Couldn't read info",
         [&] {
             // The receiver flag is changed only for this refresh and then restored, so the next
             // row runs against a receiver again.
             sim.config().receiver = false;
             refresh();
             sim.config().receiver = true;
         }},
        {"No any Data",
         [&] {
             // The card gives no answer to the refresh's read.
             sim.setFault(cardsim::Fault::Silence, 0, 1);
             refresh();
         }},
    });
}
