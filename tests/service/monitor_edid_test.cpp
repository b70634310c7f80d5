// The monitor window's data: the built-in blocks, the table's texts and the printed lines.

#include "default_edid_blocks.h"
#include "monitor_edid.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <numeric>

using namespace service;

// Both built-in blocks must be whole 128-byte base blocks that pass the same checks, with the
// header, version 1.3 in bytes 18 and 19, a zero extension count and a byte sum of 0 mod 256. They
// then differ only in byte 20 and the checksum, and the two changes cancel: 0x80 + 0x52 and 0x0F +
// 0xC3 both come to 0xD2.
TEST(DefaultEdidBlocks, areWholeBaseBlocksThatDifferOnlyInTheInputAndTheChecksum) {
    const QByteArray dvi = defaultEdidBlock(DefaultEdid::Dvi);
    const QByteArray rgb = defaultEdidBlock(DefaultEdid::Rgb);
    for (const QByteArray& block : {dvi, rgb}) {
        ASSERT_EQ(block.size(), 128);
        EXPECT_EQ(block.left(8), QByteArray::fromHex("00FFFFFFFFFFFF00"));
        EXPECT_EQ(block.mid(18, 2), QByteArray::fromHex("0103")); // version 1.3
        EXPECT_EQ(block.at(126), 0);                              // no extension
        // Each char is cast to quint8, so bytes above 0x7F add as 128..255 and not as negative
        // values.
        const int sum = std::accumulate(block.cbegin(), block.cend(), 0,
                                        [](int s, char c) { return s + static_cast<quint8>(c); });
        EXPECT_EQ(sum % 256, 0);
    }
    QList<int> differ;
    for (int i = 0; i < 128; ++i)
        if (dvi.at(i) != rgb.at(i)) differ << i;
    EXPECT_EQ(differ, (QList<int>{20, 127}));
    EXPECT_EQ(static_cast<quint8>(dvi.at(20)), 0x80);
    EXPECT_EQ(static_cast<quint8>(rgb.at(20)), 0x0F);
    EXPECT_EQ(static_cast<quint8>(dvi.at(127)), 0x52);
    EXPECT_EQ(static_cast<quint8>(rgb.at(127)), 0xC3);
}

// Each block's text splits at commas into 24, 24, 24, 24, 16 and 16 values, which is 128 bytes in
// all, one text for each chunk the window writes.
TEST(DefaultEdidBlocks, keepOneTextPerChunk) {
    for (DefaultEdid which : {DefaultEdid::Dvi, DefaultEdid::Rgb}) {
        QList<int> counts;
        for (const char* text : defaultEdidTexts(which))
            counts << static_cast<int>(QString::fromLatin1(text).split(QLatin1Char(',')).size());
        EXPECT_EQ(counts, (QList<int>{24, 24, 24, 24, 16, 16}));
    }
}

// The row address takes a 1-based row and prints (row - 1) * 16 in hex with no leading zero, so
// row 2 gives "10". The control sum is "XX" for no data and otherwise the last byte in upper-case
// hex, so 0x05 prints as "5". 128 bytes and no data both give 8 rows, and 256 bytes give 16.
TEST(EdidTable, texts) {
    EXPECT_EQ(edidByteText(0x05), "05");
    EXPECT_EQ(edidByteText(0xC3), "C3");
    EXPECT_EQ(edidRowAddressText(1), "0");
    EXPECT_EQ(edidRowAddressText(2), "10");
    EXPECT_EQ(edidRowAddressText(16), "F0");
    EXPECT_EQ(edidControlSumText({}), "XX");
    EXPECT_EQ(edidControlSumText(QByteArray(127, '\x11') + '\x05'), "5");
    EXPECT_EQ(edidControlSumText(QByteArray(255, '\x11') + '\xC3'), "C3");
    EXPECT_EQ(edidDataRows({}), 8);
    EXPECT_EQ(edidDataRows(QByteArray(128, 0)), 8);
    EXPECT_EQ(edidDataRows(QByteArray(256, 0)), 16);
}

// For 40 bytes only the 32 of whole 16-byte rows are printed. Three empty lines and the title come
// before them, which makes 6 lines.
TEST(EdidTable, printedLinesPlaceEachByteAtItsColumn) {
    QByteArray data;
    for (int i = 0; i < 40; ++i) // two whole lines and a part that is not printed
        data.append(static_cast<char>(i));
    const QList<PrintLine> lines = edidPrintLines(data);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].isEmpty() && lines[1].isEmpty() && lines[3].isEmpty());
    EXPECT_EQ(lines[2], (PrintLine{{1000, "    Raw EDID   "}}));
    const PrintLine& second = lines[5];
    // Each row is its address and 16 byte items. Those start at 1900 and step by 400, so the last
    // one sits at 1900 + 15 * 400 = 7900.
    ASSERT_EQ(second.size(), 17);
    EXPECT_EQ(second[0], (PrintItem{1300, "10:   "}));
    EXPECT_EQ(second[1], (PrintItem{1900, "10  "}));
    EXPECT_EQ(second[16], (PrintItem{7900, "1F"}));
    EXPECT_EQ(lines[4][0].text, "00:   ");
}
