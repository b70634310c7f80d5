// The console's register bytes, the customer preset record and where Save may put it.

#include "console_logic.h"
#include "preset_row.h"

#include <gtest/gtest.h>

using namespace console;

namespace {

// Builds an expected write for selector 32, the same way the fixture's helper of the same name
// does.
RegisterWrite dig(int reg, int value) {
    return {32, reg, value};
}
// Builds an expected write for selector 96.
RegisterWrite tx(int reg, int value) {
    return {96, reg, value};
}

} // namespace

// Each reading is Value, Min, Max, and the bar's position is Min plus Value. Coarse 1000 + 37 =
// 1037 splits into 1037 / 16 = 64 for 01H, and the remainder 13 times 16 = 208 for 02H. Phase 31
// gives 31 * 8 = 248, red 27 gives 254 - 2 * 27 = 200, and contrast 154 gives 255 - 154 = 101 for
// each gain.
TEST(ConsoleLogic, eachBarWritesItsRegistersInOrder) {
    const struct {
        const char* name;
        Bar bar;
        BarReading reading;
        int reg33;
        QList<RegisterWrite> expected;
    } cases[] = {
        {"coarse 1037", Bar::Coarse, {37, 1000, 1126}, 0, {dig(0x01, 64), dig(0x02, 208)}},
        {"phase", Bar::Phase, {31, 0, 31}, 0, {dig(0x04, 248)}},
        {"red inverted", Bar::R, {27, 0, 127}, 0, {dig(0x0B, 200)}},
        {"green at its end", Bar::G, {0, 0, 127}, 0, {dig(0x0C, 254)}},
        {"blue", Bar::B, {127, 0, 127}, 0, {dig(0x0D, 0)}},
        {"contrast, three equal gains",
         Bar::Contrast,
         {154, 0, 255},
         0,
         {dig(0x08, 101), dig(0x09, 101), dig(0x0A, 101)}},
        {"H 300 keeps 33h's upper bits", Bar::HPoz, {100, 200, 454}, 81, {tx(0x32, 44), tx(0x33, 81)}},
        {"H 255", Bar::HPoz, {255, 0, 511}, 0xFF, {tx(0x32, 255), tx(0x33, 0xFE)}},
        {"H 256", Bar::HPoz, {256, 0, 511}, 0x70, {tx(0x32, 0), tx(0x33, 0x71)}},
        {"V", Bar::VPoz, {35, 0, 127}, 0, {tx(0x34, 35)}},
        // Nothing outside what the registers hold is sent.
        {"coarse above 4095", Bar::Coarse, {100, 4050, 4113}, 0, {dig(0x01, 255), dig(0x02, 240)}},
        {"H below 0", Bar::HPoz, {10, -117, 137}, 0x40, {tx(0x32, 0), tx(0x33, 0x40)}},
        {"H above 511", Bar::HPoz, {300, 400, 654}, 0, {tx(0x32, 255), tx(0x33, 1)}},
        {"red beyond its Max", Bar::R, {130, 0, 127}, 0, {dig(0x0B, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // reg33 is the 33h byte as read, and only its bit 0 follows bit 8 of H: H 255 turns 0xFF
        // into 0xFE, and H 256 turns 0x70 into 0x71. Positions out of range are clamped: coarse to
        // 4095, H to 0..511, and red 130 gives 254 - 260, held at 0.
        EXPECT_EQ(barWrites(c.bar, c.reading, c.reg33), c.expected);
    }
}

// A write's preset column is 01 for digitiser register 01, but carries an H suffix for 0AH and 0DH
// and for the registers of selector 96.
TEST(ConsoleLogic, writesNameTheirPresetColumns) {
    const std::pair<RegisterWrite, const char*> cases[] = {{dig(0x01, 0), "01"},
                                                           {dig(0x0A, 0), "0AH"},
                                                           {dig(0x0D, 0), "0DH"},
                                                           {tx(0x32, 0), "32H"},
                                                           {tx(0x33, 0), "33H"}};
    for (const auto& [write, column] : cases)
        EXPECT_EQ(presetsdb::columnName(columnOfWrite(write)), column) << column;
}

TEST(ConsoleLogic, theRecordLeavesOutFourColumnsAndRefusesValuesThatAreNotBytes) {
    QStringList columns{"NN", "Name", "NameSort", "Vertical"};
    QVariantList values{1, "1024x768x60", "x", 60};
    // Each register column gets its ordinal times 5, so every byte is distinct and shows which
    // column landed where in the record.
    for (int ordinal = presetsdb::kFirstRegisterOrdinal; ordinal <= presetsdb::kLastRegisterOrdinal;
         ++ordinal) {
        columns << presetsdb::registerColumn(ordinal);
        values << ordinal * 5; // 20 to 185
    }
    const presetsdb::PresetRow row(columns, values);
    const std::optional<QByteArray> record = customerPresetRecord(row);
    ASSERT_TRUE(record);
    QByteArray expected;
    // 01H-13H, 15H, 08T-0AHT, 32H-34H, 36H-39H.
    for (int ordinal = 4; ordinal <= 37; ++ordinal)
        if (ordinal != 23 && ordinal != 25 && ordinal != 26 && ordinal != 33)
            expected.append(char(ordinal * 5));
    // Ordinals 4 to 37 make 34 columns, and leaving out 23, 25, 26 and 33 leaves the 30-byte
    // record.
    EXPECT_EQ(expected.size(), 30);
    EXPECT_EQ(*record, expected);

    const struct {
        const char* column;
        QVariant value;
        bool ok;
    } cases[] = {{"0BH", 256, false},  {"0BH", -1, false}, {"39H", QVariant(), false},
                 {"02", "abc", false}, {"02", 2.5, false}, {"14H", QVariant(), true},
                 {"35H", 999, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        QVariantList changed = values;
        // Each case spoils one column. A value that is not a whole byte in a kept column fails and
        // is named in bad, while 14H and 35H, left out of the record, accept anything, even null
        // or 999.
        changed[columns.indexOf(c.column)] = c.value;
        QString bad;
        const auto result = customerPresetRecord(presetsdb::PresetRow(columns, changed), &bad);
        EXPECT_EQ(result.has_value(), c.ok);
        EXPECT_EQ(bad, c.ok ? QString() : QString(c.column));
    }
}

// Codes 16 to 271 map to 0x2000 + (code - 16) * 32, so 37 gives 0x2000 + 21 * 32 = 0x22A0 and 271
// gives 0x3FE0. Any code outside that range has no address.
TEST(ConsoleLogic, aRecordGoesOnlyIntoItsSlotInsideThePresetArea) {
    const struct {
        int code;
        std::optional<int> address;
    } cases[] = {{16, 0x2000},      {37, 0x22A0},       {271, 0x3FE0},      {15, std::nullopt},
                 {0, std::nullopt}, {-3, std::nullopt}, {272, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(recordAddressOfCode(c.code), c.address);
    }
}
