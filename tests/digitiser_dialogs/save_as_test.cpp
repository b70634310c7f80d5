// The digitiser editor's Save As against a copy of the built presets database: a new preset and an
// existing one in both tables, the questions, names and answers that write nothing, and a database
// that fails half way.

#include "card_test_helpers.h"
#include "dialogs.h"
#include "digitiser_save_as.h"
#include "frmAD9888.h"
#include "frmInputBox.h"
#include "module_state.h"
#include "presetsdb_fixture.h"
#include "shell_state.h"
#include "text_combo_box.h"
#include "ucBitsField.h"
#include "window_registry.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace digitiser;
using presetsdb::PresetTable;
using shell::MsgAnswer;

namespace {

// What the editor's rows hold for register reg in these tests (14H included, which is never saved).
int shownValue(int reg) {
    // Each register gets its own value, so a value written into the wrong column shows up. For
    // example, 01H holds 0x31 and 17H holds 0x47.
    return 0x30 + reg;
}

// Register reg is stored at ordinal 4 + reg - 1, so 14H is at ordinal 4 + 0x14 - 1 = 23.
// expectRegisters checks that ordinal on its own.
constexpr int kStatusOrdinal = 4 + 0x14 - 1;

// Every test starts with a fresh copy of the presets database and an editor whose whole-register
// rows hold shownValue.
class DigitiserSaveAsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the dialog log here means messages() only sees the boxes raised by this test.
        shell::resetState();
        shell::dialogs::clear();
        shell::dialogs::setUnattended(true);
        db = copy.open();
        ASSERT_TRUE(db);
        // The editor reaches the database through this shared card state, so it is set before the
        // editor is made.
        cardlink::state().Db = db.get();
        editor = std::make_unique<frmAD9888>();
        editor->show();
        QCoreApplication::processEvents();
        // 14H is written as well, so the tests can show that Save As leaves it out.
        for (int reg = 0x01; reg <= 0x17; ++reg)
            editor->row(wholeRegisterRow(reg))->WriteByte(shownValue(reg));
    }

    void TearDown() override {
        // The editor goes first, and the shared pointer is cleared before the fixture frees db, so
        // nothing is left pointing at a closed database.
        editor.reset();
        cardlink::state().Db = nullptr;
        shell::dialogs::clear();
        shell::dialogs::setUnattended(false);
    }

    // Save As with the user answering the name box with `answer` (Cancel for nothing) and the
    // question (if one comes) with `question`.
    void saveAs(std::optional<shell::NameBoxAnswer> answer,
                std::optional<MsgAnswer> question = MsgAnswer::Yes) {
        // The answer is queued before the click because the click itself opens the name box. With
        // nullopt the box is cancelled.
        if (answer)
            testsupport::typeIntoNameBoxWhenShown(answer->name, answer->description);
        else
            testsupport::typeIntoNameBoxWhenShown(std::nullopt);
        // The question's answer is queued only when one is given. Callers pass nullopt when no
        // question should come, so no answer is left waiting.
        if (question) shell::dialogs::answerNextMessage(*question);
        QTest::mouseClick(cmdSave(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    QPushButton* cmdSave() const { return editor->findChild<QPushButton*>("cmdSave"); }

    // A lookup that fails both fails the test and yields nullopt. A name that is simply absent
    // yields nullopt without failing, which is what the ASSERT_FALSE checks rely on.
    std::optional<presetsdb::PresetRow> find(PresetTable table, const QString& name) const {
        const auto row = db->findPreset(table, name);
        EXPECT_TRUE(row.ok()) << qPrintable(row.error());
        return row.ok() ? *row : std::nullopt;
    }
    // An empty table gives 0, so its first new row would be expected at NN 1.
    int highestNN(PresetTable table) const {
        int highest = 0;
        const auto rows = db->printRows(table);
        for (const presetsdb::PresetRow& row : *rows)
            highest = std::max(highest, row.nn());
        return highest;
    }
    // Every row of a table as text, for before-and-after comparisons.
    QStringList dump(PresetTable table) const {
        QStringList lines;
        const auto rows = db->printRows(table);
        for (const presetsdb::PresetRow& row : *rows) {
            QStringList fields;
            for (int i = 0; i < row.columnCount(); ++i)
                fields << row.field(i).toString();
            lines << fields.join('|');
        }
        return lines;
    }
    QList<shell::dialogs::Shown> messages() const {
        // Only Kind::Message entries are kept, so the name box itself is not counted.
        QList<shell::dialogs::Shown> shown;
        for (const shell::dialogs::Shown& s : shell::dialogs::shown())
            if (s.kind == shell::dialogs::Kind::Message) shown << s;
        return shown;
    }
    static void expectRegisters(const presetsdb::PresetRow& row, std::optional<int> status,
                                const char* table) {
        // The status ordinal is skipped in the loop and checked on its own. A nullopt status
        // expects an empty 14H.
        for (int reg = 0x01; reg <= 0x17; ++reg) {
            const int ordinal = 4 + reg - 1;
            if (ordinal == kStatusOrdinal) continue;
            EXPECT_EQ(row.registerValue(ordinal), shownValue(reg)) << table << " register " << reg;
        }
        EXPECT_EQ(row.registerValue(kStatusOrdinal), status) << table << " 14H";
    }

    presetsdb_test::DatabaseCopy copy;
    std::unique_ptr<presetsdb::Database> db;
    std::unique_ptr<frmAD9888> editor;
};

} // namespace

TEST_F(DigitiserSaveAsTest, aNewPresetGoesIntoBothTables) {
    const QString name = "1366x768x60";
    ASSERT_FALSE(find(PresetTable::Defaults, name));
    ASSERT_FALSE(find(PresetTable::Customer, name));
    // Each table numbers its rows on its own, so the new row's NN is that table's highest NN plus
    // one.
    const int nextDefaults = highestNN(PresetTable::Defaults) + 1;
    const int nextCustomer = highestNN(PresetTable::Customer) + 1;

    saveAs(shell::NameBoxAnswer{name, "Wide panel"});

    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, "Are you sure to add new settings?");
    EXPECT_EQ(messages()[0].title, "Add Settings to Database");
    EXPECT_EQ(messages()[0].buttons, shell::MsgButtons::YesNoCancel);

    for (auto [table, nn] :
         {std::pair{PresetTable::Defaults, nextDefaults}, {PresetTable::Customer, nextCustomer}}) {
        const auto row = find(table, name);
        ASSERT_TRUE(row) << int(table);
        EXPECT_EQ(row->nn(), nn);
        EXPECT_EQ(row->name(), name);
        // The expected sort key pads each part of the name to four digits: 1366x768x60 becomes
        // 1366x0768x0060.
        EXPECT_EQ(row->nameSort(), "1366x0768x0060");
        EXPECT_EQ(row->vertical(), 60);
        EXPECT_EQ(row->description(), "Wide panel");
        EXPECT_FALSE(row->isMarked());
        // A new preset stores 0 in 14H, whatever the editor's row shows.
        expectRegisters(*row, 0, table == PresetTable::Defaults ? "defaults" : "customer");
    }
}

TEST_F(DigitiserSaveAsTest, anExistingPresetIsChangedInPlaceAndKeepsItsDescriptionWhenNoneIsTyped) {
    const QString name = "1024x768x60";
    const QString key = presetsdb_test::defaultKey();
    // The rows are marked and given descriptions by writing to the file directly. The checks below
    // can then show that the save clears the mark and keeps the description when none is typed.
    ASSERT_TRUE(presetsdb_test::execDirect(copy.path(), key,
                                           "UPDATE tblDefValues SET Mark = 'x', Description = 'Factory' "
                                           "WHERE Name = '1024x768x60';"
                                           "UPDATE tblCustValues SET Mark = 'x', Description = 'Customer' "
                                           "WHERE Name = '1024x768x60';"));
    const auto oldDefaults = find(PresetTable::Defaults, name);
    const auto oldCustomer = find(PresetTable::Customer, name);
    ASSERT_TRUE(oldDefaults && oldCustomer);

    saveAs(shell::NameBoxAnswer{name, ""});

    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, "Are you sure to change Settings of 1024x768x60?");
    EXPECT_EQ(messages()[0].title, "Change Settings to Database");
    const struct {
        PresetTable table;
        const presetsdb::PresetRow& before;
        const char* description;
    } tables[] = {{PresetTable::Defaults, *oldDefaults, "Factory"},
                  {PresetTable::Customer, *oldCustomer, "Customer"}};
    for (const auto& t : tables) {
        const auto row = find(t.table, name);
        ASSERT_TRUE(row);
        // Changing a preset in place keeps its NN and sort key.
        EXPECT_EQ(row->nn(), t.before.nn());
        EXPECT_EQ(row->nameSort(), t.before.nameSort());
        EXPECT_EQ(row->description(), t.description);
        EXPECT_FALSE(row->isMarked());
        // 14H keeps the value the row had before the save, not the editor's value.
        expectRegisters(*row, t.before.registerValue(kStatusOrdinal), t.description);
    }
}

TEST_F(DigitiserSaveAsTest, noNameOrAnyAnswerButYesWritesNothing) {
    const QStringList defaults = dump(PresetTable::Defaults);
    const QStringList customer = dump(PresetTable::Customer);
    const struct {
        const char* what;
        std::optional<shell::NameBoxAnswer> name;
        std::optional<MsgAnswer> question;
        int messages;
    } cases[] = {
        {"box cancelled", std::nullopt, std::nullopt, 0},
        {"blanks only", shell::NameBoxAnswer{"   ", "text"}, std::nullopt, 0},
        {"new name, No", shell::NameBoxAnswer{"1366x768x60", ""}, MsgAnswer::No, 1},
        {"existing name, Cancel", shell::NameBoxAnswer{"1024x768x60", "new"}, MsgAnswer::Cancel, 1},
    };
    for (const auto& c : cases) {
        // The log is cleared on each pass, so the count belongs to that case alone.
        shell::dialogs::clear();
        saveAs(c.name, c.question);
        EXPECT_EQ(messages().size(), c.messages) << c.what;
        EXPECT_EQ(dump(PresetTable::Defaults), defaults) << c.what;
        EXPECT_EQ(dump(PresetTable::Customer), customer) << c.what;
    }
}

TEST_F(DigitiserSaveAsTest, aFailingDatabaseLeavesBothTablesAsTheyWereAndSaysSo) {
    // The triggers abort only writes to the customer table. An unchanged defaults table then shows
    // that the two tables' writes succeed or fail together, for both inserts and updates.
    ASSERT_TRUE(presetsdb_test::execDirect(copy.path(), presetsdb_test::defaultKey(),
                                           "CREATE TRIGGER failInsert BEFORE INSERT ON tblCustValues "
                                           "BEGIN SELECT RAISE(ABORT, 'forced failure'); END;"
                                           "CREATE TRIGGER failUpdate BEFORE UPDATE ON tblCustValues "
                                           "BEGIN SELECT RAISE(ABORT, 'forced failure'); END;"));
    const QStringList defaults = dump(PresetTable::Defaults);
    const QStringList customer = dump(PresetTable::Customer);

    // The first name is new, so it exercises the insert. The second already exists, so it
    // exercises the update.
    for (const char* name : {"1366x768x60", "1024x768x60"}) {
        shell::dialogs::clear();
        saveAs(shell::NameBoxAnswer{name, "d"});
        // Two messages are expected: the question answered Yes, then the failure, which carries
        // the trigger's text.
        ASSERT_EQ(messages().size(), 2) << name;
        EXPECT_TRUE(
            messages()[1].text.startsWith(QStringLiteral("The preset \"%1\" was not saved. ").arg(name)))
            << qPrintable(messages()[1].text);
        EXPECT_TRUE(messages()[1].text.contains("forced failure")) << qPrintable(messages()[1].text);
        EXPECT_EQ(dump(PresetTable::Defaults), defaults) << name;
        EXPECT_EQ(dump(PresetTable::Customer), customer) << name;
    }

    // Without an open database there is nothing to ask: only the message.
    cardlink::state().Db = nullptr;
    shell::dialogs::clear();
    // No answer is queued, because with no open database the save fails before asking.
    saveAs(shell::NameBoxAnswer{"1366x768x60", ""}, std::nullopt);
    EXPECT_EQ(shell::dialogs::shownMessages(),
              QStringList{"The preset \"1366x768x60\" was not saved. The presets database is not open."});
}

TEST_F(DigitiserSaveAsTest, theShellsNameInputBoxOpensAtTheButtonAndItsAnswerIsSaved) {
    shell::WindowRegistry& registry = shell::windowRegistry();
    QPoint openedAt;
    int listed = 0;
    // The user, once the box is up: a new name and a description, then OK.
    QTimer user;
    // A 5 ms poll stands in for the user. The modal box blocks the click below, and the timer
    // keeps firing inside it until the box is visible.
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = registry.findAs<shell::frmInputBox>(shell::frmInputBox::kName);
        if (box == nullptr || !box->isVisible()) return;
        user.stop();
        openedAt = box->pos();
        // The count is taken before typing, to show the box listed the existing presets.
        listed = box->cboPresets()->count();
        box->cboPresets()->setText("1366x768x60");
        box->txtInput()->setText("Wide panel");
        box->findChild<QPushButton*>("cmdOK")->click();
    });
    user.start();
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);

    // This click returns only after the box is closed and the save has run.
    cmdSave()->click(); // the editor's own button

    // A stopped timer means the callback found the box and answered it.
    EXPECT_FALSE(user.isActive());
    EXPECT_GT(listed, 0);
    const QPoint corner = cmdSave()->mapToGlobal(QPoint(cmdSave()->width(), cmdSave()->height()));
    // The box is expected to open at the bottom-right corner of the Save button, within 2 pixels
    // in total of horizontal and vertical offset.
    EXPECT_LE((openedAt - corner).manhattanLength(), 2);
    for (PresetTable table : {PresetTable::Defaults, PresetTable::Customer}) {
        const auto row = find(table, "1366x768x60");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->description(), "Wide panel");
    }
}
