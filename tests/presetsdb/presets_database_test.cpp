/*
 * Checks the presets database through its Database calls: register columns at their ordinals, Save
 * As adding and editing rows in tblDefValues and tblCustValues, marked rows, case-blind lookups,
 * two-table writes, customer value updates, files that cannot be opened, and border lists. Most
 * tests work on their own DatabaseCopy, so nothing one test writes reaches another. Raw SQL
 * through execDirect with the default key sets up states the Database calls cannot make, such as a
 * marked row, a gap in the numbers or failing triggers. The Database calls are then checked
 * against those states.
 */
#include "presetsdb_fixture.h"
#include "stored_register.h"

#include <value_conversions.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using namespace presetsdb;
using namespace presetsdb_test;
using testsupport::storedRegister;

namespace {

// The register columns at ordinals 4 to 37.
const QStringList kRegisterColumnNames{"01",  "02",  "03",  "04",  "05",  "06",  "07",  "08",   "09",
                                       "0AH", "0BH", "0CH", "0DH", "0EH", "0FH", "10H", "11H",  "12H",
                                       "13H", "14H", "15H", "16H", "17H", "08T", "09T", "0AHT", "32H",
                                       "33H", "34H", "35H", "36H", "37H", "38H", "39H"};

// The register column at an ordinal, as a test names it (also one that holds no register).
RegisterColumn at(int ordinal) {
    // Casts without a check, so a test can also name ordinal 38, which holds no register and must
    // be refused.
    return static_cast<RegisterColumn>(ordinal);
}

// The sort name and the vertical rate both come from the name: "800x600x77" gives "0800x0600x0077"
// and 77.
SaveAsRequest saveAsRequest(const QString& name, const QString& description, RegisterValues registers) {
    return {name, cardlink::FormatResolution(name), cardlink::ParseVertical(name), description,
            std::move(registers)};
}

// A failed query or a missing row is reported, and an empty PresetRow comes back so the test goes
// on instead of dereferencing an empty result.
PresetRow presetOf(const Database& db, PresetTable table, const QString& name) {
    const auto found = db.findPreset(table, name);
    EXPECT_TRUE(found.ok()) << qPrintable(found.error());
    EXPECT_TRUE(found && found->has_value()) << "no row " << qPrintable(name);
    return found && found->has_value() ? **found : PresetRow();
}

// Unlike presetOf, a missing row is an answer here; only a failed query counts as a failure.
bool hasPreset(const Database& db, PresetTable table, const QString& name) {
    const auto found = db.findPreset(table, name);
    EXPECT_TRUE(found.ok()) << qPrintable(found.error());
    return found && found->has_value();
}

// -1 marks a failed query, so it can never match a real row count.
int rowCount(const Database& db, PresetTable table) {
    const auto rows = db.printRows(table);
    EXPECT_TRUE(rows.ok()) << qPrintable(rows.error());
    return rows ? static_cast<int>(rows->size()) : -1;
}

} // namespace

TEST(PresetsDatabase, registerColumnsStandAtTheirOrdinals) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    for (PresetTable table : {PresetTable::Defaults, PresetTable::Customer}) {
        const PresetRow row = presetOf(*db, table, "1024x768x60");
        // Four leading columns at ordinals 0 to 3, then the 34 register columns at 4 to 37.
        ASSERT_GE(row.columnCount(), 38);
        for (int i = 0; i < kRegisterColumnNames.size(); ++i)
            EXPECT_EQ(row.columns()[4 + i], kRegisterColumnNames[i]);
    }
    // Each named column stands for the stored column of its name, at its ordinal.
    using enum RegisterColumn;
    const RegisterColumn named[] = {R01,  R02,   R03,  R04,  R05,  R06,  R07,  R08,  R09,  R0AH, R0BH, R0CH,
                                    R0DH, R0EH,  R0FH, R10H, R11H, R12H, R13H, R14H, R15H, R16H, R17H, R08T,
                                    R09T, R0AHT, R32H, R33H, R34H, R35H, R36H, R37H, R38H, R39H};
    // Keeps the enum list and the name list the same length, so the paired checks below cannot
    // silently skip entries.
    ASSERT_EQ(std::size(named), static_cast<size_t>(kRegisterColumnNames.size()));
    for (int i = 0; i < kRegisterColumnNames.size(); ++i) {
        EXPECT_EQ(columnName(named[i]), kRegisterColumnNames[i]);
        EXPECT_EQ(ordinalOf(named[i]), 4 + i) << qPrintable(kRegisterColumnNames[i]);
    }

    // tblDefPresetsQ: ordinals 2 to 31 are the card-memory record bytes, in record order.
    const QStringList record{"01",  "02",  "03",   "04",  "05",  "06",  "07",  "08",  "09",  "0AH",
                             "0BH", "0CH", "0DH",  "0EH", "0FH", "10H", "11H", "12H", "13H", "15H",
                             "08T", "09T", "0AHT", "32H", "33H", "34H", "36H", "37H", "38H", "39H"};
    // The 32 columns are Name and Vertical at ordinals 0 and 1, then 30 record bytes; the record
    // leaves out 14H, 16H, 17H and 35H.
    const auto rows = db->presetsOfRate(60);
    ASSERT_TRUE(rows.ok()) << qPrintable(rows.error());
    ASSERT_EQ(rows->columns.size(), 32);
    EXPECT_TRUE(rows->columns.contains("Vertical"));
    ASSERT_FALSE(rows->rows.isEmpty());
    for (const QVariantList& values : rows->rows) {
        const PresetRow preset =
            presetOf(*db, PresetTable::Defaults, values[rows->columns.indexOf("Name")].toString());
        for (int i = 0; i < record.size(); ++i) {
            EXPECT_EQ(rows->columns[2 + i], record[i]);
            // Each record byte must equal the Defaults row's stored register of the same name,
            // found through the row's Name.
            EXPECT_EQ(values[2 + i].toInt(), storedRegister(preset, record[i]));
        }
    }
}

TEST(PresetsDatabase, saveAsAddsThenEditsKeepingItsNumber) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    // The digitiser's Save As: ordinals 4 to 22 and 24 to 26, not 23 (the status register).
    RegisterValues digitiser;
    // 22 registers in all; the loop skips only ordinal 23.
    for (int ordinal = 4; ordinal <= 26; ++ordinal)
        if (ordinal != 23) digitiser[at(ordinal)] = ordinal * 3;

    ASSERT_TRUE(db->saveAs(saveAsRequest("800x600x77", "first", digitiser)).ok());
    for (PresetTable table : {PresetTable::Defaults, PresetTable::Customer}) {
        const PresetRow row = presetOf(*db, table, "800x600x77");
        // The copy starts with 23 rows, so the new row is numbered 24 in both tables.
        EXPECT_EQ(row.nn(), 24); // 23 rows before
        EXPECT_EQ(row.nameSort(), "0800x0600x0077");
        EXPECT_EQ(row.vertical(), 77);
        EXPECT_EQ(row.description(), "first");
        // A new row gets a stored Mark value that still reads as unmarked.
        EXPECT_FALSE(row.mark().isNull());
        EXPECT_FALSE(row.isMarked());
        EXPECT_EQ(row.registerValue(5), 15);
        EXPECT_EQ(row.registerValue(23), 0); // left at the table's default
        EXPECT_EQ(row.registerValue(30), 0);
    }

    // Marks the row in tblDefValues only; the Save As that follows must clear the mark.
    ASSERT_TRUE(execDirect(copy.path(), defaultKey(),
                           "UPDATE tblDefValues SET Mark = 'x' WHERE Name = '800x600x77'"));
    // The name differs only in case, so this edits the existing row, keeping its stored name,
    // number and sort name. Only ordinals 4 and 30 are given, so ordinal 5 keeps its 15.
    ASSERT_TRUE(db->saveAs(saveAsRequest("800X600X77", "", {{at(4), 1}, {at(30), 200}})).ok());
    for (PresetTable table : {PresetTable::Defaults, PresetTable::Customer}) {
        const PresetRow row = presetOf(*db, table, "800x600x77");
        EXPECT_EQ(row.nn(), 24);
        EXPECT_EQ(row.name(), "800x600x77");
        EXPECT_EQ(row.nameSort(), "0800x0600x0077");
        EXPECT_EQ(row.description(), "first"); // an empty description keeps the stored one
        EXPECT_FALSE(row.isMarked());
        EXPECT_EQ(row.registerValue(4), 1);
        EXPECT_EQ(row.registerValue(5), 15);
        EXPECT_EQ(row.registerValue(30), 200);
        // Still 24 rows: the row was edited, not added.
        EXPECT_EQ(rowCount(*db, table), 24);
    }
}

TEST(PresetsDatabase, saveAsDecidesPerTableAndNeverReusesANumber) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    const PresetRow before = presetOf(*db, PresetTable::Customer, "1024x768x60");
    ASSERT_LT(before.nn(), 23);
    // A removed row leaves a gap: 22 rows, the highest number still 23.
    ASSERT_TRUE(execDirect(copy.path(), defaultKey(), "DELETE FROM tblDefValues WHERE Name = '1024x768x60'"));

    ASSERT_TRUE(db->saveAs(saveAsRequest("1024x768x60", "", {{at(34), 7}})).ok());
    const PresetRow added = presetOf(*db, PresetTable::Defaults, "1024x768x60");
    // The number is one past the highest number (23), not the deleted row's freed number, which is
    // below 23.
    EXPECT_EQ(added.nn(), 24);
    EXPECT_EQ(added.registerValue(34), 7);
    // Registers not in the request take the table's default of 0.
    EXPECT_EQ(added.registerValue(4), 0);
    const PresetRow changed = presetOf(*db, PresetTable::Customer, "1024x768x60");
    EXPECT_EQ(changed.nn(), before.nn());
    EXPECT_EQ(changed.registerValue(34), 7);
    // The customer row is edited in place: its number, its other registers and its description
    // stay as they were.
    EXPECT_EQ(changed.registerValue(4), before.registerValue(4));
    EXPECT_EQ(changed.description(), before.description());
}

TEST(PresetsDatabase, markedRowIsLeftOutOfListsButPrinted) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    ASSERT_TRUE(execDirect(copy.path(), defaultKey(),
                           "UPDATE tblDefValues SET Mark = 'x' WHERE Name = '640x480x72'"));

    // The marked row is left out of the names, the grid and the rate query, but printRows still
    // returns all 23 rows.
    const auto names = db->listPresetNames();
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names->size(), 22);
    EXPECT_FALSE(names->contains("640x480x72"));
    EXPECT_EQ(names->first(), "640x480x60");
    // 640x480x60 comes first and 1920x1080x60 last, which is not plain text order, where "1920"
    // sorts before "640".
    EXPECT_EQ(names->last(), "1920x1080x60");

    const auto grid = db->defValuesQuery();
    ASSERT_TRUE(grid.ok());
    EXPECT_EQ(grid->rows.size(), 22);

    const auto loading = db->presetsOfRate(72);
    ASSERT_TRUE(loading.ok());
    ASSERT_EQ(loading->rows.size(), 1);
    // Of the rate-72 presets, only 800x600x72 is left once 640x480x72 is marked.
    EXPECT_EQ(loading->rows.first()[loading->columns.indexOf("Name")], "800x600x72");

    const auto printed = db->printRows(PresetTable::Defaults);
    ASSERT_TRUE(printed.ok());
    ASSERT_EQ(printed->size(), 23);
    const auto marked = std::find_if(printed->begin(), printed->end(),
                                     [](const PresetRow& row) { return row.name() == "640x480x72"; });
    ASSERT_NE(marked, printed->end());
    EXPECT_TRUE(marked->isMarked());
    EXPECT_EQ(
        std::count_if(printed->begin(), printed->end(), [](const PresetRow& row) { return row.isMarked(); }),
        1);
}

TEST(PresetsDatabase, seeksCompareNamesWithoutRegardToCase) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    EXPECT_EQ(presetOf(*db, PresetTable::Defaults, "1024X768X60").name(), "1024x768x60");
    EXPECT_EQ(presetOf(*db, PresetTable::Customer, "1280X1024x75").name(), "1280x1024x75");
    // Case is ignored but a trailing blank is not, so this name matches no row.
    EXPECT_FALSE(hasPreset(*db, PresetTable::Defaults, "1024x768x60 ")); // blanks count

    const auto lower = db->resolutionCode("1280x1024x60");
    const auto upper = db->resolutionCode("1280X1024X60");
    ASSERT_TRUE(lower.ok() && upper.ok());
    ASSERT_TRUE(lower->has_value());
    // The code lookup ignores case the same way, giving the same code for both spellings.
    EXPECT_EQ(**upper, **lower);

    const auto removed = db->removePreset("800X600X75");
    ASSERT_TRUE(removed.ok());
    // Removal finds the row even though its case differs.
    EXPECT_EQ(*removed, RemoveOutcome::Removed);
}

TEST(PresetsDatabase, writesAcrossBothTablesAreOneTransaction) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    const QString key = defaultKey();
    // The triggers abort every delete and insert on tblCustValues, so the customer-table half of
    // any two-table write fails.
    ASSERT_TRUE(execDirect(copy.path(), key,
                           "CREATE TRIGGER failDelete BEFORE DELETE ON tblCustValues "
                           "BEGIN SELECT RAISE(ABORT, 'forced failure'); END;"
                           "CREATE TRIGGER failInsert BEFORE INSERT ON tblCustValues "
                           "BEGIN SELECT RAISE(ABORT, 'forced failure'); END;"));

    const auto failedRemove = db->removePreset("1024x768x60");
    EXPECT_FALSE(failedRemove.ok());
    // The error names the database file in native separators.
    EXPECT_TRUE(failedRemove.error().contains(QDir::toNativeSeparators(copy.path())));
    // Neither table lost its row, so the tblDefValues part of the failed removal did not stay.
    EXPECT_TRUE(hasPreset(*db, PresetTable::Defaults, "1024x768x60"));
    EXPECT_TRUE(hasPreset(*db, PresetTable::Customer, "1024x768x60"));

    // A new name needs inserts in both tables; after the customer insert fails, tblDefValues has
    // no row of that name either.
    EXPECT_FALSE(db->saveAs(saveAsRequest("1366x768x60", "", {{at(4), 1}})).ok());
    EXPECT_FALSE(hasPreset(*db, PresetTable::Defaults, "1366x768x60"));

    ASSERT_TRUE(execDirect(copy.path(), key, "DROP TRIGGER failDelete; DROP TRIGGER failInsert;"));
    const auto removed = db->removePreset("1024x768x60");
    ASSERT_TRUE(removed.ok()) << qPrintable(removed.error());
    EXPECT_EQ(*removed, RemoveOutcome::Removed);
    EXPECT_FALSE(hasPreset(*db, PresetTable::Defaults, "1024x768x60"));
    EXPECT_FALSE(hasPreset(*db, PresetTable::Customer, "1024x768x60"));
    // Removing a name that is already gone gives NotFound rather than an error.
    EXPECT_EQ(*db->removePreset("1024x768x60"), RemoveOutcome::NotFound);

    // A preset that only tblDefValues still holds goes from there.
    ASSERT_TRUE(execDirect(copy.path(), key, "DELETE FROM tblCustValues WHERE Name = '800x600x60'"));
    // Only the tblDefValues row exists, and the outcome says so while still removing it.
    EXPECT_EQ(*db->removePreset("800x600x60"), RemoveOutcome::RemovedDefaultsOnly);
    EXPECT_FALSE(hasPreset(*db, PresetTable::Defaults, "800x600x60"));
}

TEST(PresetsDatabase, customerValuesChangeOnlyTheCustomerRow) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    const PresetRow factory = presetOf(*db, PresetTable::Defaults, "1024x768x60");

    // Ordinal 7 is column "04" and ordinal 30 is column "32H".
    const auto changed = db->updateCustomerValues("1024x768x60", {{at(7), 99}, {at(30), 12}});
    ASSERT_TRUE(changed.ok()) << qPrintable(changed.error());
    EXPECT_TRUE(*changed);
    const PresetRow customer = presetOf(*db, PresetTable::Customer, "1024x768x60");
    EXPECT_EQ(storedRegister(customer, "04"), 99);
    EXPECT_EQ(storedRegister(customer, "32H"), 12);
    // The registers not given keep their values, and the Defaults row stays as it was.
    EXPECT_EQ(storedRegister(customer, "01"), storedRegister(factory, "01"));
    EXPECT_EQ(storedRegister(presetOf(*db, PresetTable::Defaults, "1024x768x60"), "04"),
              storedRegister(factory, "04"));

    // An unknown name is not an error: the call succeeds with false.
    EXPECT_FALSE(*db->updateCustomerValues("1366x768x60", {{at(7), 1}}));
    // A value of 256 and the non-register ordinal 38 both give errors, and the stored 99 is left
    // unchanged.
    EXPECT_FALSE(db->updateCustomerValues("1024x768x60", {{at(7), 256}}).ok());
    EXPECT_FALSE(db->updateCustomerValues("1024x768x60", {{at(38), 1}}).ok());
    EXPECT_EQ(storedRegister(presetOf(*db, PresetTable::Customer, "1024x768x60"), "04"), 99);
}

TEST(PresetsDatabase, unusableFilesGiveOneMessageNamingTheFile) {
    QTemporaryDir dir;
    DatabaseCopy copy;
    const QString key = defaultKey();

    const QString textFile = dir.filePath("notes.MDB");
    QFile notes(textFile);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // 4096 bytes of text are not a database file; they get the same message as a wrong key.
    notes.write(QByteArray(4096, 'x'));
    notes.close();

    const QString fifo = dir.filePath("pipe.MDB");
    // A named pipe with mode 0600, so the path exists but is not a regular file.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    const QString foreign = dir.filePath("foreign.MDB");
    // A real database opened with the right key, but its tblDefValues holds only two columns.
    ASSERT_TRUE(execDirect(foreign, key, "CREATE TABLE tblDefValues (NN INTEGER, Name TEXT);"));

    struct Case {
        const char* what;
        QString path;
        QString key;
        const char* phrase;
    };
    const Case cases[] = {
        {"missing file", dir.filePath("absent.MDB"), key, "was not found"},
        {"wrong key", copy.path(), key + "x",
         "cannot be opened with the database key from the installation's defaults file"},
        {"not a database", textFile, key,
         "cannot be opened with the database key from the installation's defaults file"},
        {"other tables", foreign, key, "is not a presets database of this program"},
        {"no key", copy.path(), QString(), "no database key is set"},
        {"a folder", dir.path(), key, "is not a database file"},
        {"a pipe", fifo, key, "is not a database file"},
    };
    for (const Case& c : cases) {
        const auto opened = Database::open(c.path, c.key);
        EXPECT_FALSE(opened.ok()) << c.what;
        EXPECT_TRUE(opened.error().contains(QDir::toNativeSeparators(c.path)))
            << c.what << ": " << qPrintable(opened.error());
        EXPECT_TRUE(opened.error().contains(c.phrase)) << c.what << ": " << qPrintable(opened.error());
        // In the wrong-key case the given key contains the right one, so this check also shows
        // that the given key is not echoed.
        EXPECT_FALSE(opened.error().contains(key)) << c.what; // the key is never shown
    }
}

TEST(PresetsDatabase, aLockHeldForAMomentByAnotherProgramIsWaitedFor) {
    DatabaseCopy copy;
    const QString key = defaultKey();
    // Another connection holds the file locked for 700 ms.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    const QByteArray keyBytes = key.toUtf8();
    ASSERT_EQ(sqlite3_key(other, keyBytes.constData(), static_cast<int>(keyBytes.size())), SQLITE_OK);
    // An exclusive transaction on a second connection locks the file until the thread commits 700
    // ms later. Database::open passes only if it waits that long rather than failing while the
    // file is locked.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    const auto opened = Database::open(copy.path(), key);
    // Joined before closing, so the COMMIT runs on a handle that is still open.
    release.join();
    sqlite3_close_v2(other);
    ASSERT_TRUE(opened.ok()) << qPrintable(opened.error());
    EXPECT_TRUE((*opened)->listPresetNames().ok());
}

TEST(PresetsDatabase, borderListsSkipZerosAndKeepStoredOrder) {
    QTemporaryDir dir;
    SeedContent seed;
    // Each pair's zeros are skipped on their own: {0, 25} adds border 25 but no group, and {60, 0}
    // adds group 60 but no border.
    seed.vValues = {{56, 3500}, {0, 25}, {60, 0}, {72, 2700}};
    seed.hBorders = {560, 0, 700};
    auto opened = Database::open(buildSmallDatabase(dir, seed), defaultKey());
    ASSERT_TRUE(opened.ok()) << qPrintable(opened.error());
    const auto lists = (*opened)->readBorderLists();
    ASSERT_TRUE(lists.ok());
    EXPECT_EQ(lists->vGroups, QStringList({"56", "60", "72"}));
    EXPECT_EQ(lists->vBorders, QStringList({"3500", "25", "2700"}));
    // Stored order is kept, with no sorting: 3500 stays before 25, and the 0 in hBorders is
    // dropped.
    EXPECT_EQ(lists->hBorders, QStringList({"560", "700"}));
}
