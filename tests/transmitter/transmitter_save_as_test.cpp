// The transmitter editor's Save As against a copy of the built presets database, the name typed into
// the shell's name input box as the user types it: a new preset and an existing one in both tables,
// and the answers that write nothing.

#include "transmitter_fixture.h"

#include "presetsdb_fixture.h"
#include "shell_windows.h"
#include "stored_register.h"

using namespace transmittertest;
using presetsdb::PresetTable;
using shell::MsgAnswer;
using testsupport::storedRegister;

namespace {

class TransmitterSaveAsTest : public TransmitterEditorTest {
protected:
    void SetUp() override {
        TransmitterEditorTest::SetUp();
        shell::registerShellWindows(shell::windowRegistry());
        db = copy.open();
        ASSERT_TRUE(db);
        cardlink::state().Db = db.get();
        open(false);
        // Handed over as the presets list's Load hands it.
        ASSERT_TRUE(showImage(imageA()));
    }
    void TearDown() override {
        TransmitterEditorTest::TearDown();
        cardlink::state().Db = nullptr;
    }

    // Clicks Save As and, in the name input box, types the name and description and presses OK (or
    // Cancel when name is nothing).
    void saveAs(std::optional<QString> name, const QString& description = {}) {
        testsupport::typeIntoNameBoxWhenShown(name, description);
        QTest::mouseClick(child<QPushButton>("cmdSave"), Qt::LeftButton);
        settle();
    }

    std::optional<presetsdb::PresetRow> find(PresetTable table, const QString& name) const {
        const auto row = db->findPreset(table, name);
        EXPECT_TRUE(row.ok()) << qPrintable(row.error());
        return row.ok() ? *row : std::nullopt;
    }
    QList<int> transmitterColumns(const presetsdb::PresetRow& row) const {
        QList<int> values;
        for (const char* column :
             {"08T", "09T", "0AHT", "32H", "33H", "34H", "35H", "36H", "37H", "38H", "39H"})
            values << storedRegister(row, QString::fromLatin1(column)).value_or(-1);
        return values;
    }

    presetsdb_test::DatabaseCopy copy;
    std::unique_ptr<presetsdb::Database> db;
};

// The rows of imageA as the preset's columns 08T-39H; 35H is never written.
const QList<int> kSaved{0xBF, 0xB5, 0x5E, 0xC8, 0xF1, 0x23, -2, 0x00, 0x05, 0x00, 0x06};

QList<int> withKept35H(QList<int> values, int kept) {
    values[6] = kept;
    return values;
}

} // namespace

TEST_F(TransmitterSaveAsTest, aNewPresetGoesIntoBothTablesWithTheTransmitterColumnsOnly) {
    const QString name = QStringLiteral(" 1234x567x89 ");
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    saveAs(name, QStringLiteral("bench"));
    ASSERT_EQ(shell::dialogs::shown().size(), 1);
    EXPECT_EQ(shell::dialogs::shown()[0].text, "Are you sure to add new settings?");
    EXPECT_EQ(shell::dialogs::shown()[0].title, "Add Settings to Database");
    for (PresetTable table : {PresetTable::Defaults, PresetTable::Customer}) {
        const auto row = find(table, name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->name(), name); // blanks kept
        EXPECT_EQ(row->description(), "bench");
        EXPECT_EQ(row->vertical(), 89);
        const QList<int> saved = transmitterColumns(*row);
        EXPECT_EQ(saved, withKept35H(kSaved, saved[6]));
    }
}

TEST_F(TransmitterSaveAsTest, anExistingPresetChangesItsTransmitterColumnsAndKeepsTheRest) {
    const QStringList names = *db->listPresetNames();
    ASSERT_FALSE(names.isEmpty());
    const QString name = names.first();
    const auto before = find(PresetTable::Defaults, name);
    ASSERT_TRUE(before);
    shell::dialogs::answerNextMessage(MsgAnswer::Yes);
    saveAs(name);
    EXPECT_EQ(shell::dialogs::shown()[0].text, "Are you sure to change Settings of " + name + "?");
    const auto after = find(PresetTable::Defaults, name);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->nn(), before->nn());
    EXPECT_EQ(after->nameSort(), before->nameSort());
    EXPECT_EQ(after->description(), before->description()); // none typed
    EXPECT_EQ(transmitterColumns(*after),
              withKept35H(kSaved, *storedRegister(*before, QStringLiteral("35H"))));
    for (int ordinal = presetsdb::kFirstRegisterOrdinal; ordinal < 27; ++ordinal)
        EXPECT_EQ(after->registerValue(ordinal), before->registerValue(ordinal)) << ordinal;
    const auto customer = find(PresetTable::Customer, name);
    ASSERT_TRUE(customer);
    EXPECT_EQ(transmitterColumns(*customer)[0], 0xBF);
}

TEST_F(TransmitterSaveAsTest, cancelABlankNameOrAnyAnswerButYesWritesNothing) {
    const QString name = QStringLiteral("1111x222x33");
    saveAs(std::nullopt);
    saveAs(QStringLiteral("   "));
    EXPECT_TRUE(shell::dialogs::shown().isEmpty());
    for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Cancel}) {
        shell::dialogs::answerNextMessage(answer);
        saveAs(name);
    }
    EXPECT_EQ(shell::dialogs::shown().size(), 2);
    EXPECT_FALSE(find(PresetTable::Defaults, name));
    EXPECT_FALSE(find(PresetTable::Customer, name));
}
