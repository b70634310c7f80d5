// The card memory window against the card simulator's memory, opened as the main window's menu opens it
// and driven with clicks and keys: the opening read and the locks, Apply, Add and Clear with their
// read-back checks, and what a card that does not answer or does not keep a write leads to.

#include "card_contents.h"
#include "card_simulator.h"
#include "card_test_helpers.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmMem_card.h"
#include "link_clock.h"
#include "module_state.h"
#include "service_record.h"
#include "service_windows.h"
#include "test_support.h"
#include "window_registry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Readable failures: texts as texts, bytes in hexadecimal.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& data, std::ostream* os) {
    *os << data.toHex(' ').toStdString();
}
QT_END_NAMESPACE

using namespace service;
using shell::MsgAnswer;
using testsupport::bytes;

// The messages as the user reads them.
namespace {
constexpr char kWhenWhoPrompt[] = "Enter Date of repair and Name who repairs :";
constexpr char kWhatPrompt[] = "Enter the Information of what was repaired :";
constexpr char kWriteRepairTitle[] = "Write to Card/Module Memory";
constexpr char kEraseTableTitle[] = "Memory Erase";
constexpr char kSaveChangesText[] = "Are you sure you want to save changes?";
constexpr char kTableFullText[] = "The table of repairs is full: no further repair can be added.";
constexpr char kWhenWhoTooLongText[] = "The date and name of a repair may have at most %1 characters.";
constexpr char kWhatTooLongText[] = "The description of this repair may have at most %1 characters.";
constexpr char kNotOneByteText[] =
    "The card memory keeps Latin characters only (one byte each). Please type the text again.";
constexpr char kWhenWhoNotListedText[] =
    "The date and name of a repair must begin with four plain characters (letters without accents, digits or "
    "signs): the table of repairs ends at a record that does not.";
constexpr char kWhatNotShownText[] =
    "The description of a repair must begin with a plain character (a letter without accent, a digit or a "
    "sign): a description that does not is not shown.";
constexpr char kWrongRepairText[] = "Wrong write to mem Repair";
constexpr char kNotReadText[] =
    "The card memory could not be read: the card did not answer. The window closes.";
constexpr char kClearMemoryText[] = "Are you sure to clear memory?";
constexpr char kEraseTableText[] = "Would you like to erase Table of repairs?";
constexpr char kWrongResetText[] = "Wrong writing to mem ";
constexpr char kNotErasedText[] = "Couldn't clear memory(i)";
} // namespace

namespace {

QByteArray slot(const QByteArray& text) {
    return text + QByteArray(32 - text.size(), '\0');
}

class CardMemoryTest : public testsupport::CardSimulatorTest {
protected:
    void SetUp() override {
        // A memory write ends when the card's input falls silent: its pause must take some real time.
        clock.pauseScale = 0.05;
        ASSERT_NO_FATAL_FAILURE(CardSimulatorTest::SetUp());
        registerServiceWindows();
    }

    // Opens the window as the main window's menu item does; the frames of the opening are forgotten.
    frmMem_card* open() {
        openCounted();
        sim.clearFrames();
        return window;
    }
    // Opens the window; the frames are those of the opening.
    frmMem_card* openCounted() {
        sim.clearFrames();
        window =
            qobject_cast<frmMem_card*>(testsupport::openWindow(QString::fromLatin1(frmMem_card::kName)));
        return window;
    }

    template <typename T = QWidget> T* child(const char* name) {
        return testsupport::namedChild<T>(window, QString::fromLatin1(name));
    }
    QString text(const char* name) { return child<QLineEdit>(name)->text(); }
    QStringList gridRows() {
        QStringList rows;
        auto* grid = child<QTableWidget>("grRepair");
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << grid->item(r, 0)->text() + " | " + grid->item(r, 1)->text();
        return rows;
    }

    // A key released with modifiers where the user's keyboard sends it: the control with the focus.
    void keyCombination(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && window->isAncestorOf(focus) ? focus : window.data(), key,
                        modifiers);
    }
    void unlock() {
        keyCombination(Qt::Key_M, Qt::ControlModifier);
        ASSERT_TRUE(window->unlocked());
    }
    // Clicks into a box and types text in place of what it held.
    void retype(const char* box, const QString& typed) {
        auto* b = child<QLineEdit>(box);
        QTest::mouseClick(b, Qt::LeftButton);
        b->selectAll();
        QTest::keyClicks(b, typed);
    }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }

    // The card's frames as "RDDB 0040" or "WRDB 0500", oldest first.
    QStringList exchanges() const {
        QStringList list;
        for (const cardsim::FrameRecord& f : sim.frames())
            if (!f.dropped && f.bytes.size() >= 8)
                list << QString::fromLatin1(f.bytes.left(4)) + " " + f.bytes.mid(6, 2).toHex();
        return list;
    }
    QStringList writes() const { return exchanges().filter("WRDB"); }
    QByteArray memory(int address, int n) { return sim.cardMemory().mid(address, n); }

    // The card keeps something else than what was written at `address`: the next read there finds it.
    void spoilNextReadAt(int address, int times = 1) {
        auto left = std::make_shared<int>(times);
        QObject::connect(
            &sim, &cardsim::CardSimulator::frameReceived, &sim,
            [this, address, left](const cardsim::FrameRecord& f) {
                if (*left == 0 || !f.bytes.startsWith("RDDB")) return;
                if ((static_cast<quint8>(f.bytes[6]) << 8 | static_cast<quint8>(f.bytes[7])) != address)
                    return;
                --*left;
                sim.cardMemory()[address] = static_cast<char>(sim.cardMemory().at(address) ^ 0x55);
            });
    }

    void screenshot(const QString& name) { testsupport::saveScreenshot(window, name); }

    QPointer<frmMem_card> window;
};

} // namespace

TEST_F(CardMemoryTest, opensLockedWithTheRecordTheCardHolds) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(window->windowTitle(), "Card Memory");
    EXPECT_EQ(child<QLabel>("lblCapture")->text(), "Card Information");
    EXPECT_EQ(text("txtDays"), "1461");
    EXPECT_EQ(text("txtTemp"), "33");
    EXPECT_EQ(text("txtDuration"), "2");
    EXPECT_EQ(text("txtPartN"), "TRV-FO-2200-T");
    EXPECT_EQ(text("txtSerN"), "T22-0418-07");
    EXPECT_EQ(text("txtDate"), "03/17/2009");
    EXPECT_EQ(text("txtSalesOrder"), "SO-55102");
    EXPECT_EQ(text("txtTechCode"), "K.M. 12/2009");
    EXPECT_EQ(gridRows(), (QStringList{"When/Who | What", "06/02/2010 A.Brenner | Fibre connector replaced",
                                       "11/23/2011 K.Mills | Power supply capacitor C14",
                                       "04/08/2013 A.Brenner | Laser driver recalibrated"}));

    // Only the identification and the running time show, and nothing can be changed.
    for (const char* name : {"txtPartN", "txtSerN", "txtDate", "cmdClear", "cmdAddR"})
        EXPECT_FALSE(child(name)->isEnabled()) << name;
    for (const char* name :
         {"txtSalesOrder", "txtTechCode", "cmdApplyMem", "grRepair", "lblRepiar", "cmdClear"})
        EXPECT_TRUE(child(name)->isHidden()) << name;
    const int lockedHeight = window->height();
    const auto bottomOf = [this](const char* name) {
        return child(name)->mapTo(window, QPoint(0, child(name)->height())).y();
    };
    EXPECT_LE(bottomOf("fraVariables"), lockedHeight);
    EXPECT_GE(child("Line2")->mapTo(window, QPoint()).y(), lockedHeight);
    screenshot("frmMem_card_locked.png");

    // Unlocked, the lower part shows.
    unlock();
    EXPECT_GT(window->height(), lockedHeight);
    for (const char* name : {"txtSalesOrder", "txtTechCode", "cmdApplyMem", "grRepair", "lblRepiar"})
        EXPECT_TRUE(child(name)->isVisible()) << name;
    EXPECT_LE(bottomOf("grRepair"), window->height());
    screenshot("frmMem_card_unlocked.png");
    EXPECT_TRUE(exchanges().isEmpty());
}

TEST_F(CardMemoryTest, opensWithOneReadOfEachField) {
    sim.clearFrames();
    testsupport::openWindow(QString::fromLatin1(frmMem_card::kName));
    // Six reads of 30 bytes for the running time and the five texts, then the When/Who and the What head
    // of each of the three records, 32 bytes each, and the When/Who that ends the table.
    const struct {
        int count;
        int address;
    } reads[] = {{30, 0x0000}, {30, 0x0040}, {30, 0x0060}, {30, 0x0200}, {30, 0x0220},
                 {30, 0x0240}, {32, 0x0500}, {32, 0x0520}, {32, 0x0560}, {32, 0x0580},
                 {32, 0x05C0}, {32, 0x05E0}, {32, 0x0620}};
    QList<QByteArray> expected;
    for (const auto& r : reads)
        expected << QByteArray("RDDB") + bytes({166, r.count, r.address / 256, r.address % 256});
    EXPECT_EQ(frames(), expected);
}

TEST_F(CardMemoryTest, aShortAnswerGivesAShorterTextWithoutAskingAgain) {
    // A short answer ends when the reply time runs out: keep that short.
    clock.timerScale = 0.05;
    sim.setFault(cardsim::Fault::Short, 6 + 10);
    clock.clear();
    ASSERT_NE(openCounted(), nullptr);
    // Each field read once, with one reply wait each.
    EXPECT_EQ(exchanges(), (QStringList{"RDDB 0000", "RDDB 0040", "RDDB 0060", "RDDB 0200", "RDDB 0220",
                                        "RDDB 0240", "RDDB 0500", "RDDB 0520", "RDDB 0560", "RDDB 0580",
                                        "RDDB 05c0", "RDDB 05e0", "RDDB 0620"}));
    EXPECT_EQ(clock.events().count({cardlink::RecordingClock::Kind::ReplyTimer, 1200}), 13);
    EXPECT_EQ(text("txtDays"), "1461");
    EXPECT_EQ(text("txtPartN"), "TRV-FO-220");
    EXPECT_EQ(text("txtTechCode"), "K.M. 12/20");
    EXPECT_EQ(gridRows(), (QStringList{"When/Who | What", "06/02/2010 | Fibre conn",
                                       "11/23/2011 | Power supp", "04/08/2013 | Laser driv"}));

    // A card that answers one byte: the running time is not there, and the opening ends after one read.
    shell::windowRegistry().close(QString::fromLatin1(frmMem_card::kName));
    settle();
    sim.setFault(cardsim::Fault::Short, 6 + 1);
    EXPECT_EQ(openCounted(), nullptr);
    EXPECT_EQ(exchanges(), QStringList{"RDDB 0000"});
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{kNotReadText});
}

TEST_F(CardMemoryTest, theTableEndsWhereItsStoredRuleEndsItAndAddWritesThere) {
    // The first record's description fills its head and goes on; the second record's When/Who starts with
    // a control character, which ends the table for every tool that reads it.
    const QByteArray head = "Fibre connector replaced, cleaned";
    sim.cardMemory().replace(0x0520, 64, head.left(32) + slot(head.mid(32)));
    sim.cardMemory().replace(0x0560, 32,
                             slot("\x01"
                                  "1/23/2011 K.Mills"));
    ASSERT_NE(openCounted(), nullptr);
    EXPECT_EQ(gridRows(), (QStringList{"When/Who | What", "06/02/2010 A.Brenner | " + head.left(32)}));
    EXPECT_EQ(exchanges().mid(6), (QStringList{"RDDB 0500", "RDDB 0520", "RDDB 0560"}));

    // Add writes the record where the table ends.
    sim.clearFrames();
    unlock();
    shell::dialogs::answerNextInput(QStringLiteral("12/12/2026 R.T."));
    shell::dialogs::answerNextInput(QStringLiteral("Laser replaced"));
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdAddR");
    EXPECT_EQ(writes(), (QStringList{"WRDB 0560", "WRDB 0580"}));
    EXPECT_EQ(memory(0x0560, 32), slot("12/12/2026 R.T."));
    EXPECT_EQ(gridRows().size(), 3);
}

// Texts garbled in the card show each control character as "?", the rest as it is; an Apply of another
// box leaves them on the card byte for byte.
TEST_F(CardMemoryTest, garbledTextsShowWithoutControlCharactersAndStayOnTheCardAsTheyAre) {
    const QByteArray serial = "T22\x0e\r04\x04-07" + QByteArray(19, ' ');
    sim.cardMemory().replace(0x0060, 30, serial);
    sim.cardMemory().replace(0x0500, 32,
                             slot("06/02/2010 A.\x7f"
                                  "Brenner"));
    sim.cardMemory().replace(0x0520, 32, slot("Fibre\tconnector\x9f"));
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(text("txtSerN"), "T22??04?-07");
    EXPECT_EQ(gridRows()[1], "06/02/2010 A.?Brenner | Fibre?connector?");

    unlock();
    retype("txtPartN", "PN-7");
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdApplyMem");
    EXPECT_EQ(writes(), QStringList{"WRDB 0040"});
    EXPECT_EQ(memory(0x0060, 30), serial);
    EXPECT_EQ(text("txtSerN"), "T22??04?-07");
}

TEST_F(CardMemoryTest, keyCombinationsNeedAModifier) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool unlocked;
        bool clearEnabled;
    } cases[] = {
        {Qt::Key_M, Qt::NoModifier, false, false},      {Qt::Key_C, Qt::NoModifier, false, false},
        {Qt::Key_X, Qt::ControlModifier, false, false}, {Qt::Key_M, Qt::ShiftModifier, true, false},
        {Qt::Key_M, Qt::AltModifier, true, false},      {Qt::Key_C, Qt::ControlModifier, false, true},
        {Qt::Key_C, Qt::ShiftModifier, false, true},    {Qt::Key_C, Qt::AltModifier, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        ASSERT_NE(open(), nullptr);
        keyCombination(c.key, c.modifiers);
        settle();
        ASSERT_TRUE(window && window->isVisible());
        EXPECT_EQ(window->unlocked(), c.unlocked);
        EXPECT_EQ(child("txtPartN")->isEnabled(), c.unlocked);
        EXPECT_EQ(child("cmdAddR")->isEnabled(), c.unlocked);
        EXPECT_EQ(child("cmdClear")->isEnabled(), c.clearEnabled);
        // The lower part's buttons are reachable only in an unlocked window.
        EXPECT_EQ(child("cmdClear")->isVisible(), c.unlocked);
        if (c.clearEnabled) {
            unlock();
            EXPECT_TRUE(child("cmdClear")->isVisible() && child("cmdClear")->isEnabled());
        }
        shell::windowRegistry().close(QString::fromLatin1(frmMem_card::kName));
        settle();
    }
}

TEST_F(CardMemoryTest, applyWritesWholeFieldsAndChecksWhatWasWritten) {
    ASSERT_NE(open(), nullptr);
    unlock();
    // A part number typed with blanks around it, and shorter texts over longer ones.
    retype("txtPartN", "  PN-7  ");
    retype("txtSalesOrder", "S1");
    retype("txtDate", "2024");
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdApplyMem");

    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{kSaveChangesText});
    EXPECT_EQ(memory(0x40, 30), "PN-7" + QByteArray(26, ' '));
    EXPECT_EQ(memory(0x200, 30), "2024" + QByteArray(26, '\0'));
    EXPECT_EQ(memory(0x220, 30), "S1" + QByteArray(28, '\0'));
    EXPECT_EQ(memory(0x60, 11), "T22-0418-07"); // not changed, not written
    EXPECT_EQ(writes(), (QStringList{"WRDB 0040", "WRDB 0200", "WRDB 0220"}));
    EXPECT_EQ(text("txtPartN"), "PN-7");
    EXPECT_EQ(window->EditState, 0);

    // Nothing changed since: a second Apply asks nothing and writes nothing.
    shell::dialogs::clear();
    sim.clearFrames();
    click("cmdApplyMem");
    EXPECT_TRUE(shell::dialogs::shown().isEmpty());
    EXPECT_TRUE(exchanges().isEmpty());

    // Opened again, the window shows what was written.
    shell::windowRegistry().close(QString::fromLatin1(frmMem_card::kName));
    settle();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(text("txtPartN"), "PN-7");
    EXPECT_EQ(text("txtDate"), "2024");
    EXPECT_EQ(text("txtSalesOrder"), "S1");
}

// Each Apply writes the boxes edited since the card last took their texts: what an Apply wrote is the
// card's, so a later Apply leaves it alone, and a box typed back to the text it opened with is an edit.
TEST_F(CardMemoryTest, aLaterApplyWritesOnlyWhatWasEditedSinceTheCardTookTheLast) {
    ASSERT_NE(open(), nullptr);
    unlock();
    const struct {
        const char* box;
        QString typed;
        QString written;
    } applies[] = {
        {"txtPartN", QStringLiteral("PN-8"), QStringLiteral("WRDB 0040")},
        {"txtSalesOrder", QStringLiteral("S2"), QStringLiteral("WRDB 0220")},
        {"txtPartN", QStringLiteral("TRV-FO-2200-T"), QStringLiteral("WRDB 0040")},
    };
    for (const auto& a : applies) {
        SCOPED_TRACE(std::string(a.box) + " " + a.typed.toStdString());
        sim.clearFrames();
        retype(a.box, a.typed);
        shell::dialogs::answerNextMessage(MsgAnswer::Yes);
        click("cmdApplyMem");
        EXPECT_EQ(writes(), QStringList{a.written});
    }
    EXPECT_EQ(memory(0x40, 30), "TRV-FO-2200-T" + QByteArray(17, ' '));
    EXPECT_EQ(memory(0x220, 30), "S2" + QByteArray(28, '\0'));
}

TEST_F(CardMemoryTest, anEditReachedWithTheKeyboardIsSaved) {
    ASSERT_NE(open(), nullptr);
    unlock();
    child("txtPartN")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), child("txtSerN"));
    QTest::keyClick(child("txtSerN"), Qt::Key_End);
    QTest::keyClicks(child("txtSerN"), "-B");
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdApplyMem");
    EXPECT_EQ(memory(0x60, 30), "T22-0418-07-B" + QByteArray(17, ' '));
}

TEST_F(CardMemoryTest, boxesTakeNoMoreThanTheirField) {
    ASSERT_NE(open(), nullptr);
    unlock();
    const struct {
        const char* box;
        int room;
    } boxes[] = {
        {"txtPartN", 30}, {"txtSerN", 30}, {"txtDate", 20}, {"txtSalesOrder", 30}, {"txtTechCode", 30}};
    for (const auto& b : boxes) {
        retype(b.box, QString(40, 'Z'));
        EXPECT_EQ(text(b.box), QString(b.room, 'Z')) << b.box;
    }
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdApplyMem");
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{kSaveChangesText});
    // Each text stays in its own field: the serial number behind the part number is the one typed.
    EXPECT_EQ(memory(0x40, 30), QByteArray(30, 'Z'));
    EXPECT_EQ(memory(0x60, 30), QByteArray(30, 'Z'));
}

TEST_F(CardMemoryTest, aWriteTheCardDoesNotKeepIsReportedAndTheBoxRestored) {
    ASSERT_NE(open(), nullptr);
    unlock();
    retype("txtPartN", "NEW");
    retype("txtTechCode", "T-9");
    spoilNextReadAt(0x40);
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdApplyMem");
    EXPECT_EQ(shell::dialogs::shownMessages(), (QStringList{kSaveChangesText, "Wrong write to mem PartN"}));
    EXPECT_EQ(text("txtPartN"), "TRV-FO-2200-T");
    EXPECT_EQ(text("txtTechCode"), "T-9");
    EXPECT_EQ(memory(0x240, 4), QByteArray("T-9\0", 4));

    // "No" to the question writes nothing.
    retype("txtSerN", "X");
    shell::dialogs::clear();
    sim.clearFrames();
    shell::dialogs::answerNextMessage(MsgAnswer::No);
    click("cmdApplyMem");
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(CardMemoryTest, addWritesTheRecordsSlotsAndReadsThemBack) {
    const struct {
        int length;
        QStringList writes;
    } cases[] = {
        {31, {"WRDB 0620", "WRDB 0640"}},
        {32, {"WRDB 0620", "WRDB 0640", "WRDB 0660"}},
        {33, {"WRDB 0620", "WRDB 0640", "WRDB 0660"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // What an erased record left: its When/Who is zero, its description is still there.
        sim.cardMemory().replace(0x0640, 64, QByteArray(64, '\xEE'));
        ASSERT_NE(open(), nullptr);
        unlock();
        const QString what = QString(c.length - 1, 'w') + "!";
        shell::dialogs::answerNextInput(QStringLiteral("12/12/2026 R.T."));
        shell::dialogs::answerNextInput(what);
        shell::dialogs::answerNextMessage(MsgAnswer::Yes);
        click("cmdAddR");

        EXPECT_EQ(writes(), c.writes);
        EXPECT_EQ(exchanges().filter("RDDB").size(), c.writes.size()); // each slot read back once
        EXPECT_EQ(memory(0x0620, 32), slot("12/12/2026 R.T."));
        EXPECT_EQ(memory(0x0640, 32), slot(what.left(32).toLatin1()));
        EXPECT_EQ(memory(0x0660, 32), c.length < 32    ? QByteArray(32, '\xEE')
                                      : c.length == 32 ? slot("")
                                                       : slot("!"));
        EXPECT_EQ(gridRows().last(), "12/12/2026 R.T. | " + what);
        const QList<shell::dialogs::Shown> shown = shell::dialogs::shown();
        ASSERT_EQ(shown.size(), 3);
        EXPECT_EQ(shown[0].text, kWhenWhoPrompt);
        EXPECT_EQ(shown[1].text, kWhatPrompt);
        EXPECT_EQ(shown[2].text,
                  "You are going to write to Card/Module memory : \n\rWhen/Who :  ' 12/12/2026 R.T. '\n\r"
                  "What     :  ' " +
                      what + " '\n\rIs it correct? ");
        EXPECT_EQ(shown[2].title, kWriteRepairTitle);

        // Opened again, the window lists the new record with the head of its description.
        shell::windowRegistry().close(QString::fromLatin1(frmMem_card::kName));
        settle();
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(gridRows().size(), 5);
        EXPECT_EQ(gridRows().last(), "12/12/2026 R.T. | " + what.left(32));
        sim.cardMemory().replace(0x0620, 96, QByteArray(96, '\0'));
        shell::windowRegistry().close(QString::fromLatin1(frmMem_card::kName));
        settle();
        shell::dialogs::clear();
    }
}

TEST_F(CardMemoryTest, addRefusesWhatTheTableCannotHold) {
    const QString tooLongWhat(65, 'd');
    const struct {
        const char* name;
        int recordsOnCard;
        QList<std::optional<QString>> inputs;
        QString message;
    } cases[] = {
        {"a full table", 27, {}, kTableFullText},
        {"a long When/Who", 3, {QString(33, 'x')}, QString::fromLatin1(kWhenWhoTooLongText).arg(32)},
        {"a long description",
         3,
         {QStringLiteral("when"), tooLongWhat},
         QString::fromLatin1(kWhatTooLongText).arg(64)},
        {"a long description in the last record",
         26,
         {QStringLiteral("when"), QString(33, 'd')},
         QString::fromLatin1(kWhatTooLongText).arg(32)},
        {"a character the card cannot keep", 3, {QStringLiteral("\u4E2D 12/2026")}, kNotOneByteText},
        // Texts the table's rule would not list or show.
        {"a When/Who of three characters", 3, {QStringLiteral("R.T")}, kWhenWhoNotListedText},
        {"a When/Who with an accent first", 3, {QStringLiteral("\u00C5 12/2026")}, kWhenWhoNotListedText},
        {"a description with an accent first",
         3,
         {QStringLiteral("12/2026 R.T."), QStringLiteral("\u00DCberhitzt")},
         kWhatNotShownText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 3; n < c.recordsOnCard; ++n)
            sim.cardMemory().replace(repairRecordAddress(n), 64,
                                     slot("record " + QByteArray::number(n)) + slot("w"));
        ASSERT_NE(open(), nullptr);
        unlock();
        for (const auto& input : c.inputs)
            shell::dialogs::answerNextInput(input);
        click("cmdAddR");
        EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{c.message});
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_EQ(gridRows().size(), c.recordsOnCard + 1);
        shell::windowRegistry().close(QString::fromLatin1(frmMem_card::kName));
        settle();
        shell::dialogs::clear();
        sim.cardMemory() = cardsim::powerUpCardMemory();
    }
}

TEST_F(CardMemoryTest, aRecordWhoseWhenWhoIsNotKeptLeavesNoRow) {
    ASSERT_NE(open(), nullptr);
    unlock();
    spoilNextReadAt(0x0620);
    for (int k = 0; k < 2; ++k) {
        shell::dialogs::answerNextInput(QStringLiteral("when"));
        shell::dialogs::answerNextInput(QStringLiteral("what"));
        shell::dialogs::answerNextMessage(MsgAnswer::Yes);
        click("cmdAddR");
    }
    EXPECT_EQ(shell::dialogs::shownMessages().filter(kWrongRepairText).size(), 1);
    // The second Add takes the place the first could not fill: the table has no gap.
    EXPECT_EQ(writes(), (QStringList{"WRDB 0620", "WRDB 0620", "WRDB 0640"}));
    EXPECT_EQ(gridRows().size(), 5);
}

TEST_F(CardMemoryTest, clearResetsTheRunningTimeAndErasesTheListedRecords) {
    ASSERT_NE(open(), nullptr);
    unlock();
    keyCombination(Qt::Key_C, Qt::ControlModifier);
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdClear");

    EXPECT_EQ(shell::dialogs::shownMessages(), (QStringList{kClearMemoryText, kEraseTableText}));
    EXPECT_EQ(shell::dialogs::shown().at(1).title, kEraseTableTitle);
    EXPECT_FALSE(child("cmdClear")->isEnabled());
    EXPECT_EQ(memory(0, 32), runningTimeResetValue());
    EXPECT_EQ(text("txtDays"), "0");
    EXPECT_EQ(text("txtTemp"), "0");
    EXPECT_EQ(text("txtDuration"), "0");
    EXPECT_EQ(writes(), (QStringList{"WRDB 0000", "WRDB 05c0", "WRDB 0560", "WRDB 0500"}));
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(memory(repairRecordAddress(n), 32), QByteArray(32, '\0')) << n;
    EXPECT_EQ(memory(0x0520, 24), "Fibre connector replaced"); // only When/Who is erased
    EXPECT_EQ(gridRows(), QStringList{"When/Who | What"});

    // An erase with nothing listed writes nothing; "No" to the first question still asks the second.
    keyCombination(Qt::Key_C, Qt::ShiftModifier);
    shell::dialogs::clear();
    sim.clearFrames();
    shell::dialogs::answerNextMessage(MsgAnswer::No);
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdClear");
    EXPECT_EQ(shell::dialogs::shownMessages(), (QStringList{kClearMemoryText, kEraseTableText}));
    EXPECT_TRUE(exchanges().isEmpty());

    // Opened again, the window shows the reset value: one day, 0 degrees, no day over.
    shell::windowRegistry().close(QString::fromLatin1(frmMem_card::kName));
    settle();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(text("txtDays"), "1");
    EXPECT_EQ(text("txtTemp"), "0");
    EXPECT_EQ(text("txtDuration"), "0");
}

TEST_F(CardMemoryTest, failedResetAndEraseAreReportedAndLeaveTheTableWhole) {
    ASSERT_NE(open(), nullptr);
    unlock();
    // In a box, Alt+C neither types nor closes the window.
    child("txtPartN")->setFocus();
    keyCombination(Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(child("cmdClear")->isEnabled());
    EXPECT_EQ(text("txtPartN"), "TRV-FO-2200-T");
    spoilNextReadAt(0x0000, 2);
    spoilNextReadAt(0x0560);
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    shell::dialogs::answerNextMessage(MsgAnswer::Ok);
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    click("cmdClear");

    EXPECT_EQ(shell::dialogs::shownMessages(),
              (QStringList{kClearMemoryText, kWrongResetText, kEraseTableText, kNotErasedText}));
    EXPECT_EQ(writes(), (QStringList{"WRDB 0000", "WRDB 0000", "WRDB 05c0", "WRDB 0560"}));
    EXPECT_EQ(text("txtDays"), "1461");
    // The last record is erased; the one that was not ends the erase, so the card's table has no gap.
    EXPECT_EQ(gridRows(), (QStringList{"When/Who | What", "06/02/2010 A.Brenner | Fibre connector replaced",
                                       "11/23/2011 K.Mills | Power supply capacitor C14"}));
    EXPECT_EQ(memory(0x0500, 10), "06/02/2010");
}

// Every memory write waits 10 ms before and 1000 ms after its frame, the window then waits 100 ms, and
// the read-back waits 20, 20 and 50 ms around its reply; the erase waits 20 ms after each record.
TEST_F(CardMemoryTest, applyAddAndClearWaitAsLongAsTheCardNeeds) {
    const QList<int> writeAndReadBack{10, 1000, 100, 20, 20, 50};
    const QList<int> erasedRecord = writeAndReadBack + QList<int>{20};
    ASSERT_NE(open(), nullptr);
    unlock();

    retype("txtPartN", "PN-7");
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    clock.clear();
    click("cmdApplyMem");
    EXPECT_EQ(clock.pauses(), writeAndReadBack);

    shell::dialogs::answerNextInput(QStringLiteral("12/12/2026 R.T."));
    shell::dialogs::answerNextInput(QStringLiteral("Laser replaced"));
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    clock.clear();
    click("cmdAddR");
    EXPECT_EQ(clock.pauses(), writeAndReadBack + writeAndReadBack);

    // The running time, then the four records now listed.
    keyCombination(Qt::Key_C, Qt::ControlModifier);
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    clock.clear();
    click("cmdClear");
    EXPECT_EQ(clock.pauses(), writeAndReadBack + erasedRecord + erasedRecord + erasedRecord + erasedRecord);
}

TEST_F(CardMemoryTest, aCardThatDoesNotAnswerShowsNothingMadeUp) {
    sim.setFault(cardsim::Fault::Silence);
    EXPECT_EQ(testsupport::openWindow(QString::fromLatin1(frmMem_card::kName)), nullptr);
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{kNotReadText});
    EXPECT_EQ(exchanges(), QStringList{"RDDB 0000"});
    settle();
    EXPECT_FALSE(shell::windowRegistry().isLoaded(QString::fromLatin1(frmMem_card::kName)));

    // An answer that breaks off inside the table is no table either: Add would write over a record.
    sim.clearFault();
    shell::dialogs::clear();
    auto reads = std::make_shared<int>(0);
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                     [this, reads](const cardsim::FrameRecord& f) {
                         if (f.bytes.startsWith("RDDB") && f.bytes.at(6) == 5 && ++*reads == 3)
                             sim.setFault(cardsim::Fault::Silence, 0, 1);
                     });
    EXPECT_EQ(testsupport::openWindow(QString::fromLatin1(frmMem_card::kName)), nullptr);
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{kNotReadText});
}

// The port fails with another error while Apply writes (the adapter's device is gone before the next
// exchange opens it): the link closes the windows and the Apply ends there, with nothing more sent to
// the card and no report of fields not written for a window that is closed.
TEST_F(CardMemoryTest, aLinkFailureDuringApplyEndsTheApplyWithItsWindow) {
    ASSERT_NE(open(), nullptr);
    unlock();
    retype("txtPartN", "PN-7");
    retype("txtSalesOrder", "S1");
    testsupport::ClosingObserver observer;
    link->setObserver(&observer);
    // Gone while the first write waits for the card to store it (its 1000 ms after the frame): the frame
    // went out, the next exchange finds no device, however late the simulator reads the frame.
    bool gone = false;
    clock.onPause = [&](int ms) {
        if (ms != 1000 || gone) return;
        gone = true;
        transport.setDevice(QStringLiteral("/nonexistent/trivelm-port"));
    };
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    QPointer<frmMem_card> shown(window);
    click("cmdApplyMem");
    clock.onPause = nullptr;
    link->setObserver(nullptr);
    ASSERT_TRUE(gone);
    testsupport::pumpUntil([&] { return !writes().isEmpty(); }, 10000);

    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{kSaveChangesText});
    EXPECT_EQ(writes(), QStringList{"WRDB 0040"});
    EXPECT_EQ(exchanges().size(), 1);
    settle();
    EXPECT_TRUE(shown.isNull());
}
