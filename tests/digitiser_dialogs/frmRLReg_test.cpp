// "Load / Read Register" against the card simulator, opened as the editor's Tools menu opens it, with
// the digitiser editor open on the chip: Load with its masks and read-back, Read, refused register
// texts, failed reads, the list, bar and bits, and the opening.

#include "card_simulator.h"
#include "card_test_helpers.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "digitiser_windows.h"
#include "frmAD9888.h"
#include "frmRLReg.h"
#include "h_scroll_bar.h"
#include "module_state.h"
#include "settings_store.h"
#include "test_support.h"
#include "text_combo_box.h"
#include "twips.h"
#include "ucBitsField.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace digitiser;
using cardsim::Fault;
using testsupport::bytes;

namespace {

// A chip with something in every register.
QByteArray chip() {
    return bytes({0x03, 0x69, 0xF7, 0x5D, 0x83, 0x08, 0x14, 0x20, 0x28, 0x0A, 0x19, 0x81, 0x83,
                  0x7F, 0x5A, 0x95, 0x7D, 0x20, 0x0A, 0x0B, 0xA4, 0xB9, 0xFE, 0x00, 0x12, 0x34});
}

constexpr int kStatusPause = 2000;

QByteArray writeFrame(int reg, int value) {
    return QByteArray("WREE") + bytes({32, reg, value});
}
QByteArray readFrame(int reg) {
    return QByteArray("RDEE") + bytes({32, reg});
}

class SingleRegisterDialogTest : public testsupport::CardSimulatorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CardSimulatorTest::SetUp());
        sim.digitiserRegisters() = chip();

        // The editor, open on the chip, then the dialog as the Tools menu opens it.
        registerDigitiserWindows();
        cardlink::state().Connected = true;
        editor = shell::windowRegistry().findAs<frmAD9888>(frmAD9888::kName);
        if (editor == nullptr)
            editor = qobject_cast<frmAD9888*>(shell::windowRegistry().window(frmAD9888::kName));
        ASSERT_NE(editor, nullptr);
        editor->show();
        testsupport::runOperation(editor, [this] { return editor->readChipOnOpening(); });
        openDialog();
        sim.clearFrames();
        clock.clear();
    }

    void openDialog() {
        // Shown modal, as the editor's handler runs it, holding the editor.
        const shell::HandlerRuns command(editor);
        const shell::WindowHold hold(editor);
        shell::windowRegistry().window(frmRLReg::kName)->show();
        dialog = shell::windowRegistry().findAs<frmRLReg>(frmRLReg::kName);
        ASSERT_NE(dialog, nullptr);
    }

    template <typename T> T* child(const char* name) {
        return testsupport::namedChild<T>(dialog, QString::fromLatin1(name));
    }
    template <typename T> T* editorChild(const char* name) {
        return testsupport::namedChild<T>(editor, QString::fromLatin1(name));
    }
    QString editorText(const char* name) { return testsupport::shownText(editor, name); }

    TextComboBox* list() { return child<TextComboBox>("cboRAddr"); }
    ucBitsField* bits() { return child<ucBitsField>("ucBitsFieldR"); }
    HScrollBar* bar() { return child<HScrollBar>("HScrlR"); }

    // Picks an entry of the list as the user does.
    void choose(const char* entry) {
        ASSERT_TRUE(testsupport::chooseFromList(list(), QString::fromLatin1(entry))) << entry;
    }
    // Types into the list's text, character by character, as the user does.
    void type(const QString& text) {
        list()->lineEdit()->clear();
        QTest::keyClicks(list()->lineEdit(), text);
    }
    void load(shell::MsgAnswer answer = shell::MsgAnswer::Yes) {
        shell::dialogs::answerNextMessage(answer);
        child<QPushButton>("cmdLoad")->click();
    }
    void read() { child<QPushButton>("cmdRead")->click(); }
    // Ticked as the user ticks it: before the dialog opens over the editor (under it, the editor's box
    // starts nothing).
    void tickEditorBox() {
        dialog->close();
        settle();
        editorChild<QCheckBox>("ChkChange")->click();
        ASSERT_TRUE(editor->LoadOnChange());
        openDialog();
    }

    QList<int> editorRows(int first, int last) const {
        QList<int> values;
        for (int k = first; k <= last; ++k)
            values << editor->row(k)->ReadByte();
        return values;
    }

    frmAD9888* editor = nullptr;
    frmRLReg* dialog = nullptr;
};

} // namespace

TEST_F(SingleRegisterDialogTest, opensCentredWithNothingChosenAndClosesWithoutStoringItsPlace) {
    EXPECT_EQ(dialog->windowTitle(), "Load / Read Register");
    EXPECT_TRUE(dialog->isModal());
    // A fixed border: a title and a close box, no minimise or maximise button, and no resizing.
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlags(Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    QStringList entries;
    for (int i = 0; i < list()->count(); ++i)
        entries << list()->itemText(i);
    EXPECT_EQ(entries, (QStringList{"01", "02", "03", "04", "05", "06", "07", "08", "09", "0A", "0B",
                                    "0C", "0D", "0E", "0F", "10", "11", "12", "13", "15", "16", "17"}));
    EXPECT_EQ(list()->text(), "");
    EXPECT_EQ(list()->ListIndex(), -1);
    EXPECT_EQ(child<QLineEdit>("txtDevAddr")->text(), "1 0 0 1 1 0 0 0");
    EXPECT_FALSE(child<QCheckBox>("ChkChange")->isChecked());
    EXPECT_FALSE(child<QLineEdit>("txtMsg")->isVisible());
    for (int bit = 0; bit < 8; ++bit) {
        bits()->setBitIndex(bit);
        EXPECT_TRUE(bits()->BitVisible() && bits()->BitEnable()) << bit;
    }
    const QSize screen = controls::pixelsToTwips(QGuiApplication::primaryScreen()->geometry().size());
    const QSize size = controls::pixelsToTwips(dialog->frameGeometry().size());
    const QPoint at = controls::pixelsToTwips(dialog->pos());
    EXPECT_NEAR(at.x(), (screen.width() - size.width()) / 2, 30);
    EXPECT_NEAR(at.y(), (screen.height() - size.height()) / 2, 30);

    // The whole device address shows.
    auto* address = child<QLineEdit>("txtDevAddr");
    EXPECT_GE(address->width(), address->fontMetrics().horizontalAdvance(address->text()) + 4);
    const QDir shots(testsupport::buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(shots.mkpath(QStringLiteral(".")));
    dialog->grab().save(shots.filePath(QStringLiteral("frmRLReg.png")));

    child<QCheckBox>("ChkChange")->click();
    EXPECT_TRUE(dialog->LoadOnChange());
    child<QPushButton>("cmdClose")->click();
    settle();
    EXPECT_FALSE(shell::windowRegistry().isLoaded(frmRLReg::kName));
    EXPECT_EQ(shell::SettingsStore().value(frmRLReg::kName, "Layout"), "");

    // A stored place is used; the next opening starts unticked again.
    shell::SettingsStore().storeWindowPosition(frmRLReg::kName, {1200, 900});
    openDialog();
    EXPECT_EQ(dialog->pos(), controls::twipsToPixels(QPoint(1200, 900)));
    EXPECT_FALSE(dialog->LoadOnChange());
    EXPECT_FALSE(child<QCheckBox>("ChkChange")->isChecked());
}

TEST_F(SingleRegisterDialogTest, loadOfAPlainRegisterMasksWritesVerifiesAndTheEditorFollows) {
    choose("04");
    EXPECT_EQ(bits()->ReadByte(), editor->row(5)->ReadByte());
    EXPECT_EQ(bar()->value(), editor->row(5)->ReadByte());
    bar()->setValue(255);
    EXPECT_EQ(bits()->ReadByte(), 255);

    load();

    EXPECT_EQ(frames(), (QList<QByteArray>{writeFrame(0x04, 0xF8), readFrame(0x04)}));
    EXPECT_EQ(sim.digitiserRegisters().at(0x04), '\xF8');
    EXPECT_EQ(bits()->ReadByte(), 0xF8);
    EXPECT_EQ(bar()->value(), 0xF8);
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{"Are you sure to load info to the Chip?"});
    EXPECT_EQ(child<QLineEdit>("txtMsg")->text(), "OK");
    EXPECT_EQ(child<QLineEdit>("txtMsg")->x(), child<QPushButton>("cmdLoad")->x());
    EXPECT_FALSE(child<QLineEdit>("txtMsg")->isVisible());
    EXPECT_EQ(clock.pauses().last(), kStatusPause);
    // The editor's row and its companions.
    EXPECT_EQ(editor->row(5)->ReadByte(), 0xF8);
    EXPECT_EQ(editorChild<HScrollBar>("HScrlPhA")->value(), 31);
    EXPECT_EQ(editorText("txtPhAdj"), "31");
}

TEST_F(SingleRegisterDialogTest, bothWritesOnChangeFollowTheirBoxHoweverItChanges) {
    // By the keyboard (Space on the focused box) and by the program, not only by a click; the editor's
    // box once the dialog has gone from over it.
    struct Box {
        QWidget* window;
        std::function<QCheckBox*()> box;
        std::function<bool()> flag;
    };
    const Box boxes[] = {
        {dialog, [&] { return child<QCheckBox>("ChkChange"); }, [&] { return dialog->LoadOnChange(); }},
        {editor, [&] { return editorChild<QCheckBox>("ChkChange"); },
         [&] { return editor->LoadOnChange(); }}};
    for (const Box& b : boxes) {
        if (b.window == editor) {
            dialog->close();
            settle();
        }
        QApplication::setActiveWindow(b.window);
        QCheckBox* box = b.box();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(b.flag());
        box->setChecked(false);
        EXPECT_FALSE(b.flag());
    }
}

TEST_F(SingleRegisterDialogTest, aTypedRegisterIsLoadedWithTheValueSetAfterIt) {
    // Typing the register, setting the value and clicking Load (the list loses the focus to the
    // button) loads the value set, not the editor's.
    QApplication::setActiveWindow(dialog);
    list()->setFocus();
    type("0E");
    bar()->setValue(0x05);
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
    QTest::mouseClick(child<QPushButton>("cmdLoad"), Qt::LeftButton);
    ASSERT_FALSE(frames().isEmpty());
    EXPECT_EQ(frames().first(), writeFrame(0x0E, 0x05));
}

TEST_F(SingleRegisterDialogTest, loadMasksTheBitsTheRegisterDoesNotUse) {
    const struct {
        const char* entry;
        int value;
        int written;
    } cases[] = {
        {"02", 0xFF, 0xF0}, {"03", 0xFF, 0xF8}, {"0B", 0x01, 0x00}, {"0C", 0xFF, 0xFE},
        {"0F", 0xFF, 0xFE}, {"10", 0xFF, 0xFE}, {"05", 0xFF, 0xFF}, {"16", 0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        sim.clearFrames();
        choose(c.entry);
        bar()->setValue(c.value);
        load();
        const int reg = QString::fromLatin1(c.entry).toInt(nullptr, 16);
        EXPECT_EQ(frames(), (QList<QByteArray>{writeFrame(reg, c.written), readFrame(reg)})) << c.entry;
        EXPECT_EQ(bits()->ReadByte(), c.written) << c.entry;
    }
    // 16H has no editor row: its row keeps what the editor read.
    EXPECT_EQ(editor->row(52)->ReadByte(), 0xFE);
}

TEST_F(SingleRegisterDialogTest, loadOfASplitRegisterSpreadsIntoItsRowsAndWritesNothingElse) {
    tickEditorBox(); // the editor's own writes would rewrite the registers it refreshes
    const struct {
        const char* entry;
        int value;
        int first;
        QList<int> rows;
        QList<std::pair<const char*, const char*>> texts;
    } cases[] = {
        {"0E",
         0xA5,
         15,
         {0xA5, 0x00, 0x20, 0x00, 0x00, 0x04, 0x00, 0x01},
         {{"txt0E_7", "Pol set by next bit"}, {"txt0E_6", "Active Low"}, {"txt0E_0", "Sync On Green(SOG)"}}},
        {"15",
         0x83,
         45,
         {0x83, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01},
         {{"txt15_7", "Dual Channel (48 bit)"}, {"cbo15_2", "150 MHz"}, {"txt15_0", "Use External Clock"}}},
        {"10", 0x4F, 30, {0x4E, 0x04, 0x02, 0x00}, {{"txt10", "9"}, {"txt10_2", "Midscale"}}},
        {"03", 0x6F, 3, {0x68, 0x28}, {{"cbo03_1", "1"}, {"cbo03_2", "5"}}},
    };
    for (const auto& c : cases) {
        sim.clearFrames();
        choose(c.entry);
        bar()->setValue(c.value);
        load();
        const int reg = QString::fromLatin1(c.entry).toInt(nullptr, 16);
        const int written = c.rows.first();
        EXPECT_EQ(frames(), (QList<QByteArray>{writeFrame(reg, written), readFrame(reg)})) << c.entry;
        EXPECT_EQ(editorRows(c.first, c.first + c.rows.size() - 1), c.rows) << c.entry;
        for (const auto& [name, text] : c.texts)
            EXPECT_EQ(editorText(name), text) << c.entry << " " << name;
        EXPECT_EQ(static_cast<quint8>(editor->DigitizerLoadBlock().at(reg - 1)), written) << c.entry;
    }
    // The editor's box is still ticked and still writes.
    EXPECT_TRUE(editor->LoadOnChange());
    EXPECT_TRUE(editorChild<QCheckBox>("ChkChange")->isChecked());
}

TEST_F(SingleRegisterDialogTest, readShowsTheChipAndTheEditorFollowsWithoutWriting) {
    tickEditorBox();
    sim.digitiserRegisters()[0x06] = '\x77';
    sim.digitiserRegisters()[0x0F] = '\x6D'; // bit 0 is no row's, the holder keeps it as read
    const RowValues before = editor->rowValues();

    choose("06");
    bar()->setValue(3);
    type("06");
    read();
    EXPECT_EQ(bits()->ReadByte(), 0x77);
    EXPECT_EQ(bar()->value(), 3); // the bar stays where it was
    EXPECT_EQ(editor->row(7)->ReadByte(), 0x77);
    EXPECT_EQ(editorChild<HScrollBar>("HScrlClDur")->value(), 0x77);
    EXPECT_EQ(child<QLineEdit>("txtMsg")->text(), "OK");
    EXPECT_EQ(child<QLineEdit>("txtMsg")->x(), child<QPushButton>("cmdRead")->x());

    choose("0F");
    read();
    EXPECT_EQ(bits()->ReadByte(), 0x6D);
    EXPECT_EQ(editorRows(23, 29), (QList<int>{0x6D, 0x40, 0x20, 0x00, 0x08, 0x04, 0x00}));
    EXPECT_EQ(editorText("txt0F_6"), "Active Low");
    EXPECT_EQ(editorText("txt0F_1"), "Powered Down");

    EXPECT_EQ(frames(), (QList<QByteArray>{readFrame(0x06), readFrame(0x0F)}));
    RowValues expected = before;
    expected[7] = 0x77;
    for (int k = 23; k <= 29; ++k)
        expected[k] = editor->row(k)->ReadByte();
    EXPECT_EQ(editor->rowValues(), expected); // nothing else moved
    EXPECT_TRUE(editor->LoadOnChange());
}

TEST_F(SingleRegisterDialogTest, aFailedReadIsAFailureAndChangesNothing) {
    const RowValues before = editor->rowValues();
    choose("05");
    bar()->setValue(0x42);

    faultOnRequest(readFrame(0x05), Fault::Silence);
    read();
    EXPECT_EQ(child<QLineEdit>("txtMsg")->text(), "Failure");
    EXPECT_EQ(bits()->ReadByte(), 0x42);
    EXPECT_EQ(editor->rowValues(), before);

    bar()->setValue(0); // a Load of 0 must not pass for the failure marker

    for (Fault fault : {Fault::Silence, Fault::Short}) {
        shell::dialogs::clear();
        faultOnRequest(readFrame(0x05), fault, 6 + 2);
        load();
        EXPECT_EQ(shell::dialogs::shownMessages(),
                  (QStringList{"Are you sure to load info to the Chip?", "Failure"}));
        EXPECT_EQ(editor->rowValues(), before);
    }

    // A read-back that differs: 14H keeps its read-only bits.
    shell::dialogs::clear();
    type("14");
    bar()->setValue(0);
    load();
    EXPECT_EQ(shell::dialogs::shownMessages(),
              (QStringList{"Are you sure to load info to the Chip?", "Failure"}));
    EXPECT_EQ(editor->rowValues(), before);
}

TEST_F(SingleRegisterDialogTest, aTextThatNamesNoRegisterSendsNothing) {
    child<QCheckBox>("ChkChange")->click();
    for (const char* text : {"", "FF", "1FF", "1A", "20", "G", "0x1"}) {
        type(QString::fromLatin1(text));
        bar()->setValue(0x42);
        load();
        read();
        QTest::mouseClick(bits()->findChild<QWidget*>(QStringLiteral("txtBit_0")), Qt::LeftButton);
        EXPECT_TRUE(frames().isEmpty()) << text;
        EXPECT_TRUE(shell::dialogs::shownMessages().isEmpty()) << text;
        shell::dialogs::clear();
    }
}

TEST_F(SingleRegisterDialogTest, listBarAndBitsMoveTheValueAndOnlyTickedBitClicksWrite) {
    // Selecting 16H (no editor row) keeps the bits and moves the bar to them; typing keeps the bar.
    choose("05");
    EXPECT_EQ(bits()->ReadByte(), 0x08);
    EXPECT_EQ(bar()->value(), 0x08);
    type("07");
    EXPECT_EQ(bits()->ReadByte(), 0x20);
    EXPECT_EQ(bar()->value(), 0x08);
    choose("16");
    EXPECT_EQ(bits()->ReadByte(), 0x20);
    EXPECT_EQ(bar()->value(), 0x20);

    // No to the question changes nothing, not even the bits.
    choose("0B");
    bar()->setValue(0x81);
    load(shell::MsgAnswer::No);
    EXPECT_EQ(bits()->ReadByte(), 0x81);

    // The bar writes nothing; a bit click writes at once, unmasked, only while the box is ticked.
    auto* bit0 = bits()->findChild<QWidget*>(QStringLiteral("txtBit_0"));
    ASSERT_NE(bit0, nullptr);
    QTest::mouseClick(bit0, Qt::LeftButton);
    EXPECT_EQ(bits()->ReadByte(), 0x80);
    child<QCheckBox>("ChkChange")->click();
    bar()->setValue(0x10);
    QTest::mouseClick(bit0, Qt::LeftButton);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !frames().isEmpty(); }));
    EXPECT_EQ(frames(), QList<QByteArray>{writeFrame(0x0B, 0x11)});
    EXPECT_EQ(editor->row(12)->ReadByte(), 0x80); // the editor does not follow a bit click
}
