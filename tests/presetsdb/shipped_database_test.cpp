#include "presetsdb_fixture.h"
#include "stored_register.h"

#include <vesa_modes.h>

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <set>

using namespace presetsdb;
using namespace presetsdb_test;
using testsupport::storedRegister;

namespace {

// The line counts of the card-memory preset slots 0 to 8.
const QList<int> kSlotLineCounts{480, 600, 720, 768, 864, 960, 1024, 1080, 1200};

QString modeName(const cardlink::VesaMode& mode) {
    return QString::fromStdString(cardlink::vesaModeName(mode));
}

// Runs the command-line shell on a database file with the given input; stdout and stderr together.
QString runShell(const QString& path, const QString& input) {
    QProcess shell;
    // -batch makes the shell read its statements from standard input without prompts.
    shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), path});
    EXPECT_TRUE(shell.waitForStarted()) << "the sqlcipher shell is not installed";
    shell.write(input.toUtf8());
    // Closing standard input ends the shell's input, so it exits and waitForFinished can return.
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(60000));
    return QString::fromUtf8(shell.readAllStandardOutput() + shell.readAllStandardError());
}

} // namespace

TEST(ShippedDatabase, opensOnlyWithItsKey) {
    DatabaseCopy copy;
    QFile file(copy.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("tblDefValues"));
    EXPECT_FALSE(bytes.contains("1024x768x60"));

    const QString query = QStringLiteral("SELECT 'rows=' || count(*) FROM tblDefValues;\n");
    const QString withoutKey = runShell(copy.path(), query);
    EXPECT_FALSE(withoutKey.contains("rows=")) << qPrintable(withoutKey);
    // Without a key the encrypted file looks like no database at all to the shell.
    EXPECT_TRUE(withoutKey.contains("not a database")) << qPrintable(withoutKey);

    QString key = defaultKey();
    const QString withKey =
        runShell(copy.path(), QStringLiteral("PRAGMA key = '%1';\n").arg(key.replace("'", "''")) + query);
    EXPECT_TRUE(withKey.contains("rows=23")) << qPrintable(withKey);
}

TEST(ShippedDatabase, seededRegistersFollowTheTimings) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    std::set<int> numbers;
    for (const cardlink::VesaMode& mode : cardlink::kVesaModes) {
        SCOPED_TRACE(qPrintable(modeName(mode)));
        const auto found = db->findPreset(PresetTable::Defaults, modeName(mode));
        ASSERT_TRUE(found.ok() && found->has_value());
        const PresetRow& row = **found;
        // A register missing from the row reads as -1, which fails the comparisons below.
        const auto reg = [&row](const char* column) { return storedRegister(row, column).value_or(-1); };
        // The divisor is split between register 01 and the upper nibble of 02: for an hTotal of
        // 1344, 1343 = 83 × 16 + 15.
        EXPECT_EQ(reg("01") * 16 + reg("02") / 16, mode.hTotal() - 1);           // PLL divisor
        // Bits 0 to 2 of 37H extend 36H: a width of 1024 needs 0 in 36H and 4 in 37H's low bits.
        EXPECT_EQ(reg("36H") + 256 * (reg("37H") & 7), mode.width);              // DE_CNT
        EXPECT_EQ(reg("38H") + 256 * (reg("39H") & 7), mode.height);             // DE_LIN
        // Register 33H carries bit 8 here in bit 0, and the sync polarities in bits 4 and 5 below.
        EXPECT_EQ(reg("32H") + 256 * (reg("33H") & 1), mode.hSync + mode.hBack); // DE_DLY
        EXPECT_EQ(reg("34H"), mode.vSync + mode.vBack);                          // DE_TOP
        EXPECT_EQ(reg("33H") & 0x10, mode.hSyncPositive ? 0x10 : 0);
        EXPECT_EQ(reg("33H") & 0x20, mode.vSyncPositive ? 0x20 : 0);
        EXPECT_EQ(reg("16H"), 0xFE);
        EXPECT_EQ(reg("17H"), 0);
        EXPECT_EQ(row.vertical(), mode.rate);
        EXPECT_FALSE(row.isMarked());
        numbers.insert(row.nn());

        const auto customer = db->findPreset(PresetTable::Customer, modeName(mode));
        ASSERT_TRUE(customer.ok() && customer->has_value());
        for (int ordinal = kFirstRegisterOrdinal; ordinal <= kLastRegisterOrdinal; ++ordinal)
            EXPECT_EQ((*customer)->registerValue(ordinal), row.registerValue(ordinal)) << ordinal;
    }
    EXPECT_EQ(numbers.size(), cardlink::kVesaModes.size());
    // Distinct numbers, as many as there are modes, with the largest equal to that count.
    EXPECT_EQ(*numbers.rbegin(), static_cast<int>(cardlink::kVesaModes.size()));
}

TEST(ShippedDatabase, everyRateGroupFillsItsCardMemorySlots) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    const auto lists = db->readBorderLists();
    ASSERT_TRUE(lists.ok());
    ASSERT_FALSE(lists->vGroups.isEmpty());
    int presets = 0;
    for (int g = 0; g < lists->vGroups.size(); ++g) {
        const auto rows = db->presetsOfRate(lists->vGroups[g].toInt());
        ASSERT_TRUE(rows.ok()) << qPrintable(rows.error());
        int previousSlot = -1;
        for (const QVariantList& row : rows->rows) {
            const QString name = row[rows->columns.indexOf("Name")].toString();
            SCOPED_TRACE(qPrintable(name));
            // Preset loading walks the slots upwards by the line count in ordinals 30 and 31.
            const int slot = kSlotLineCounts.indexOf(row[30].toInt() + 256 * row[31].toInt());
            EXPECT_GT(slot, previousSlot);
            previousSlot = slot;
            // The console's single record goes to the same slot: code (g + 1) x 16 + slot.
            const auto code = db->resolutionCode(name);
            ASSERT_TRUE(code.ok() && code->has_value());
            // Example: the first group (g = 0) and slot 3 give code 19.
            EXPECT_EQ(**code, (g + 1) * 16 + slot);
            ++presets;
        }
    }
    EXPECT_EQ(presets, static_cast<int>(cardlink::kVesaModes.size()));
}
