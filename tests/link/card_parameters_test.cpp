/*
 * Checks that CardParameterBlock reads each field of a card's parameter block from its own byte
 * position, and gives no value for a field whose bytes the block does not reach. Each block is a
 * zero-filled byte array with chosen bytes set, and every field comes back as an optional that the
 * tests dereference or test for presence.
 */
#include "card_parameters.h"

#include <gtest/gtest.h>

using cardlink::CardParameterBlock;

namespace {
// Positions are 1-based: {9, 0x80} sets index 8. Bytes not named stay zero, and the default size
// of 26 reaches every position these tests read.
QByteArray block(std::initializer_list<std::pair<int, int>> bytes, int size = 26) {
    QByteArray b(size, '\0');
    for (auto [n, v] : bytes) b[n - 1] = static_cast<char>(v);
    return b;
}
} // namespace

TEST(CardParameterBlock, readsFieldsAtTheirPositions) {
    // Byte 1 at 67 reads as 26.0 °C. Bytes 15-16 and 17-18 are high-byte-first pairs, so the
    // counts are 203×256+115 = 52083 and 198×256+105 = 50793. Bytes 21-22 give the card word
    // 0x0101, and bytes 23 and 24 give the text " 2.7".
    const CardParameterBlock p(block({{1, 67}, {3, 198}, {4, 200}, {5, 198}, {9, 0x80}, {10, 0b10'01'11'00},
                                      {11, 0b1010'0000}, {15, 203}, {16, 115}, {17, 198}, {18, 105},
                                      {21, 0x01}, {22, 0x01}, {23, 2}, {24, 7}}));
    EXPECT_DOUBLE_EQ(*p.temperatureCelsius(), 26.0);
    EXPECT_NEAR(*p.supply33Volts(), 3.3, 1e-9);
    EXPECT_DOUBLE_EQ(*p.supply50Volts(), 5.0);
    EXPECT_NEAR(*p.supply33AnalogVolts(), 3.3, 1e-9);
    EXPECT_TRUE(*p.rgbInput());
    EXPECT_FALSE(*p.shvSync());
    EXPECT_FALSE(*p.oneFibre());
    EXPECT_TRUE(*p.lever(1));
    for (int k = 2; k <= 8; ++k) EXPECT_FALSE(*p.lever(k)) << k;
    EXPECT_TRUE(*p.lever(9));
    EXPECT_FALSE(*p.lever(10));
    EXPECT_EQ(*p.ledState(1), 1);
    EXPECT_EQ(*p.ledState(2), 3);
    EXPECT_EQ(*p.ledState(3), 0);
    EXPECT_EQ(*p.ledState(4), 1);
    EXPECT_EQ(*p.ledState(5), 0);
    EXPECT_EQ(*p.ledState(6), 1);
    EXPECT_EQ(*p.vPeriodCount(), 203 * 256 + 115);
    EXPECT_EQ(*p.hPeriodCount(), 198 * 256 + 105);
    EXPECT_EQ(*p.cardWord(), 0x0101);
    EXPECT_TRUE(*p.isReceiver());
    EXPECT_EQ(p.firmwareVersionText(), " 2.7");
    EXPECT_FALSE(p.lever(11).has_value());
    EXPECT_FALSE(p.ledState(0).has_value());
}

// Byte 9 holds one field in each bit: the input (bit 7), the sync (bit 6), the fibres (bit 2), and
// levers 1 to 8 (bits 7 to 0). Each bit set alone turns on its own fields and no other.
TEST(CardParameterBlock, eachBitOfTheModeByteIsReadAsItsOwnField) {
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        const CardParameterBlock p(block({{9, 1 << bit}}));
        EXPECT_EQ(*p.rgbInput(), bit == 7);
        EXPECT_EQ(*p.shvSync(), bit == 6);
        EXPECT_EQ(*p.oneFibre(), bit == 2);
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(*p.lever(k), bit == 8 - k) << "lever " << k;
    }
}

TEST(CardParameterBlock, cardWordDecidesTheCardType) {
    // Both receiver cases have low byte 0x01, while 0x0100 puts that bit in the high byte and is
    // no receiver; 0x8001 must still come back whole as 32769.
    const std::pair<int, bool> cases[] = {{0x0001, true}, {0x0000, false}, {0x0100, false}, {0x8001, true}};
    for (auto [word, receiver] : cases) {
        const CardParameterBlock p(block({{21, word >> 8}, {22, word & 0xFF}}));
        EXPECT_EQ(*p.isReceiver(), receiver) << word;
        EXPECT_EQ(*p.cardWord(), word); // no 16-bit overflow for a high byte of 128 or more
    }
}

TEST(CardParameterBlock, shortBlocksYieldNoFields) {
    // A one-byte block reaches none of the fields and gives an empty version text.
    const CardParameterBlock failed(QByteArray(1, '\0'));
    EXPECT_FALSE(failed.modeByte());
    EXPECT_FALSE(failed.isReceiver());
    EXPECT_EQ(failed.firmwareVersionText(), "");

    // A field exists only if the block reaches its last byte: 18 bytes hold bytes 17-18 but not
    // 21-22, 17 bytes hold 15-16 but not 18, and 12 bytes hold byte 9 but not byte 15.
    const CardParameterBlock eighteen(QByteArray(18, '\x01'));
    EXPECT_TRUE(eighteen.hPeriodCount());
    EXPECT_FALSE(eighteen.cardWord());

    const CardParameterBlock seventeen(QByteArray(17, '\x01'));
    EXPECT_TRUE(seventeen.vPeriodCount());
    EXPECT_FALSE(seventeen.hPeriodCount());

    // Twelve transmitter register bytes left in the same variable by a sync display.
    const CardParameterBlock registers(QByteArray(12, '\x80'));
    EXPECT_TRUE(registers.modeByte());
    EXPECT_FALSE(registers.vPeriodCount());
}
