// The transmitter's register image, check sum and preset columns, without a window or a card.

#include "test_support.h"
#include "transmitter_image.h"

#include <gtest/gtest.h>

using namespace transmitter;
using testsupport::counting;

TEST(TransmitterImage, checkSumLeavesOut0Ah0Bh) {
    EXPECT_EQ(checkSum(QByteArray(27, '\xFF')), 6375);
    QByteArray only0A0B(27, '\0');
    only0A0B[10] = '\x7F';
    only0A0B[11] = '\x33';
    EXPECT_EQ(checkSum(only0A0B), 0);
}

TEST(TransmitterImage, fieldRowsTakeTheirBitsAtTheirPlaces) {
    QByteArray image(27, '\xFF');
    const RowValues rows = rowsFromImage(image);
    EXPECT_EQ(rows[9], 0x20);  // VEN of 08h
    EXPECT_EQ(rows[16], 0x70); // MSEL of 09h
    EXPECT_EQ(rows[21], 0xFE); // 0Ah without bit 0
    EXPECT_EQ(rows[23], 0x0E); // CTL of 0Ah
    EXPECT_EQ(rows[29], 0x01); // DE_DLY bit 8 of 33h
    EXPECT_EQ(rows[42], 0xFF);
}

TEST(TransmitterImage, presetColumnsAreTheBlockWithout35h) {
    RowValues rows{};
    for (int i = 0; i < kLoadBlockLength; ++i)
        rows[kLoadBlockRows[i]] = 0x10 + i;
    using enum presetsdb::RegisterColumn;
    const presetsdb::RegisterValues expected{{R08T, 0x10}, {R09T, 0x11}, {R0AHT, 0x12}, {R32H, 0x13},
                                             {R33H, 0x14}, {R34H, 0x15}, {R36H, 0x17},  {R37H, 0x18},
                                             {R38H, 0x19}, {R39H, 0x1A}};
    EXPECT_EQ(presetRegisters(rows), expected);
    EXPECT_EQ(loadBlock(rows), counting(11, 0x10));
}
