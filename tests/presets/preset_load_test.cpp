// The load blocks built from a preset row and the verdicts on what the chips read back.

#include "preset_load.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using presets::joinImage;
using testsupport::bytes;

// A row of the preset tables' layout whose register at ordinal o (4 to 37) holds o * 3.
presetsdb::PresetRow rowOfThrees() {
    QStringList columns{"NN", "Name", "NameSort", "Vertical"};
    QVariantList values{1, "800x600x60", "0800x0600x0060", 60};
    for (int o = 4; o <= 37; ++o) {
        columns << presetsdb::registerColumn(o);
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
        for (int i = 0; i < row.columnCount(); ++i)
            values << (row.columns().at(i) == column ? value : row.field(i));
        const presets::LoadBlocksOfRow result = presets::loadBlocksOf({row.columns(), values});
        EXPECT_FALSE(result.blocks) << qPrintable(column);
        EXPECT_EQ(result.badColumn, column);
    }
}

TEST(PresetLoad, imagesAreJoinedFromCompleteRepliesOnly) {
    const QByteArray low(26, 'a'), high(26, 'b');
    EXPECT_EQ(joinImage(low, 24, high, 2), QByteArray(24, 'a') + "bb");
    EXPECT_FALSE(joinImage(std::nullopt, 24, high, 2));
    EXPECT_FALSE(joinImage(low, 24, QByteArray("b"), 2));
    EXPECT_FALSE(joinImage(QByteArray(23, 'a'), 24, high, 2));
}

TEST(PresetLoad, verdicts) {
    const QByteArray dBlock =
        bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
    QByteArray dImage = QByteArray(1, '\x03') + dBlock + bytes({0, 0});
    EXPECT_TRUE(presets::digitiserVerified(dImage, dBlock));
    QByteArray beyond0E = dImage;
    beyond0E[0x0F] = char(99); // register 0FH is not compared
    EXPECT_TRUE(presets::digitiserVerified(beyond0E, dBlock));
    QByteArray wrong = dImage;
    wrong[0x0E] = char(99);
    EXPECT_FALSE(presets::digitiserVerified(wrong, dBlock));
    EXPECT_FALSE(presets::digitiserVerified(dImage.left(25), dBlock));
    EXPECT_FALSE(presets::digitiserVerified(std::nullopt, dBlock));

    const QByteArray tBlock = bytes({0x35, 0x3F, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80});
    QByteArray tImage(27, '\0');
    tImage[8] = char(0x35);
    for (int i = 0; i < 4; ++i)
        tImage[19 + i] = tBlock[7 + i];
    EXPECT_TRUE(presets::transmitterVerified(tImage, tBlock));
    QByteArray bit7 = tImage;
    bit7[8] = char(0xB5); // bit 7 of 08h is not compared
    EXPECT_TRUE(presets::transmitterVerified(bit7, tBlock));
    QByteArray notCompared = tImage;
    notCompared[9] = char(0xEE);  // 09h
    notCompared[15] = char(0xEE); // 32h
    EXPECT_TRUE(presets::transmitterVerified(notCompared, tBlock));
    QByteArray bad39 = tImage;
    bad39[22] = char(0);
    EXPECT_FALSE(presets::transmitterVerified(bad39, tBlock));
    QByteArray bad08 = tImage;
    bad08[8] = char(0x34);
    EXPECT_FALSE(presets::transmitterVerified(bad08, tBlock));
    EXPECT_FALSE(presets::transmitterVerified(tImage.left(22), tBlock));
}

} // namespace
