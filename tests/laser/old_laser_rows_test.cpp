// The old laser driver's current tables and the check of Load's read-back.

#include "old_laser_rows.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using laser::loadReadBackMatches;
using laser::TextTable1;
using laser::TextTable2;

TEST(OldLaserCurrents, biasCurrentAlwaysShowsTwoDecimals) {
    // Valid codes run from 0 to 63, and a code just past either end gives an empty string rather
    // than a clamped value. Trailing zeros are kept: code 18 shows "3.70" and code 21 shows
    // "4.00".
    const std::pair<int, const char*> cases[] = {{0, "1.95"},  {1, "2.05"},  {2, "2.14"},
                                                 {18, "3.70"}, {21, "4.00"}, {62, "7.99"},
                                                 {63, "8.09"}, {64, ""},     {-1, ""}};
    for (const auto& [i, text] : cases)
        EXPECT_EQ(TextTable1(i), QString::fromLatin1(text)) << i;
}

TEST(OldLaserCurrents, modulationCurrentDropsTrailingZerosAndAddsTheHighRange) {
    // The second argument lifts the text into the high range by 3: code 0 gives 2.05 or 5.05, and
    // code 63 gives 11.97 or 14.97. A code out of range gives a null string.
    EXPECT_EQ(TextTable2(0, 0), QStringLiteral("2.05"));
    EXPECT_EQ(TextTable2(0, 3), QStringLiteral("5.05"));
    EXPECT_EQ(TextTable2(63, 0), QStringLiteral("11.97"));
    EXPECT_EQ(TextTable2(63, 3), QStringLiteral("14.97"));
    EXPECT_EQ(TextTable2(-1, 0), QString());
    EXPECT_EQ(TextTable2(64, 3), QString());

    // Exactly six codes give one decimal, in either range.
    const QStringList low{"4.1", "5.2", "6.3", "7.4", "10.4", "11.5"};
    // Each high entry is its low entry plus 3, so the same six codes lose a trailing zero in both
    // ranges.
    const QStringList high{"7.1", "8.2", "9.3", "10.4", "13.4", "14.5"};
    QStringList oneDecimalLow, oneDecimalHigh;
    for (int i = 0; i <= 63; ++i) {
        for (auto [off, list] : {std::pair{0, &oneDecimalLow}, std::pair{3, &oneDecimalHigh}}) {
            const QString t = TextTable2(i, off);
            // Every code keeps a decimal point, so no value is ever shown as a bare integer.
            ASSERT_TRUE(t.contains(QLatin1Char('.'))) << i << " " << off;
            // One decimal is detected by the length after the point. For "4.1", the size is 3 and
            // the point is at index 1, which gives 2.
            if (t.size() - t.indexOf(QLatin1Char('.')) == 2) *list << t;
        }
    }
    EXPECT_EQ(oneDecimalLow, low);
    EXPECT_EQ(oneDecimalHigh, high);
}

TEST(OldLaserCurrents, onlyTheModulationCurrentFollowsTheUsersDecimalSeparator) {
    // The default locale is saved first. EXPECT failures do not return, so the restore at the end
    // always runs.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Code 13 is one of the one-decimal codes, shown here with the German comma. The bias table
    // keeps its dot.
    EXPECT_EQ(TextTable2(13, 0), QStringLiteral("4,1"));
    EXPECT_EQ(TextTable2(1, 0), QStringLiteral("2,21"));
    EXPECT_EQ(TextTable1(1), QStringLiteral("2.05"));
    QLocale::setDefault(saved);
}

// Load's read-back confirms the written bytes 1-4, 6 and 7 bit for bit and byte 5 but for its read-only
// bit 7; byte 8 is not compared.
TEST(OldLaserLoad, readBackComparesEachWrittenByteButTheEighthAndTheTestBit) {
    const QByteArray written("\x09\x0D\x18\x0F\x10\xFF\x0F\x9F", 8);
    EXPECT_TRUE(loadReadBackMatches(written, written));
    for (int byte = 1; byte <= 8; ++byte) {
        // Flipping bit 0 and bit 7 of each byte covers both the low bit and byte 5's read-only
        // high bit.
        for (int bit : {0x01, 0x80}) {
            QByteArray back = written;
            back[byte - 1] = static_cast<char>(back[byte - 1] ^ bit);
            // A flip in an uncompared place (any bit of byte 8, or bit 7 of byte 5) must still
            // count as a match.
            const bool compared = byte != 8 && !(byte == 5 && bit == 0x80);
            EXPECT_EQ(loadReadBackMatches(written, back), !compared) << "byte " << byte << " bit " << bit;
        }
    }
    // A read-back of 7 bytes confirms nothing, though they agree.
    EXPECT_FALSE(loadReadBackMatches(written, written.left(7)));
}

} // namespace
