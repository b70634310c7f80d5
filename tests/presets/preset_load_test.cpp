// The load blocks built from a preset row.

#include "preset_load.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// A row of the preset tables' layout whose register at ordinal o (4 to 37) holds o * 3.
presetsdb::PresetRow rowOfThrees() {
    // The four leading columns take ordinals 0 to 3, so the loop's register column for ordinal o
    // lands at index o, the place the load code reads it from.
    QStringList columns{"NN", "Name", "NameSort", "Vertical"};
    QVariantList values{1, "800x600x60", "0800x0600x0060", 60};
    for (int o = 4; o <= 37; ++o) {
        columns << presetsdb::registerColumn(o);
        // o * 3 lets each byte show its ordinal and stays below 256: ordinal 4 gives 12, ordinal
        // 26 gives 78 (the last digitiser byte) and ordinal 37 gives 111.
        values << o * 3;
    }
    columns << "Description"
            << "Mark";
    values << QVariant() << QVariant();
    return {columns, values};
}

TEST(PresetLoad, blocksHoldRegisters01To17AndTheElevenTransmitterRegisters) {
    const presets::LoadBlocksOfRow result = presets::loadBlocksOf(rowOfThrees());
    ASSERT_TRUE(result.blocks);
    QByteArray digitiser, transmitter;
    // Ordinals 4 to 26 give the 23 digitiser bytes, with ordinal 23 among them, and 27 to 37 give
    // the 11 transmitter bytes.
    for (int o = 4; o <= 26; ++o)
        digitiser.append(char(o * 3));
    for (int o = 27; o <= 37; ++o)
        transmitter.append(char(o * 3));
    EXPECT_EQ(result.blocks->digitiser, digitiser); // 23 bytes, 01H first
    EXPECT_EQ(result.blocks->transmitter, transmitter);
    EXPECT_EQ(result.blocks->transmitter.size(), 11);
}

TEST(PresetLoad, aNullOrOutOfRangeFieldGivesNoBlocksAndNamesTheColumn) {
    const std::pair<QString, QVariant> cases[] = {
        {"35H", QVariant()}, {"0AH", 256}, {"01", -1}, {"39H", "x"}};
    for (const auto& [column, value] : cases) {
        presetsdb::PresetRow row = rowOfThrees();
        QVariantList values;
        // Rebuilds the whole value list because only that one column's value changes.
        for (int i = 0; i < row.columnCount(); ++i)
            values << (row.columns().at(i) == column ? value : row.field(i));
        const presets::LoadBlocksOfRow result = presets::loadBlocksOf({row.columns(), values});
        EXPECT_FALSE(result.blocks) << qPrintable(column);
        EXPECT_EQ(result.badColumn, column);
    }
}

} // namespace
