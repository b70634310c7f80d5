#include "value_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cardlink;

TEST(ValueConversions, numbersBecomeTextWithLeadingBlank) {
    EXPECT_EQ(StrNumber(qint64{5}), " 5");
    EXPECT_EQ(StrNumber(qint64{0}), " 0");
    EXPECT_EQ(StrNumber(qint64{-5}), "-5");
    const struct {
        double value;
        const char* text;
    } reals[] = {
        {60.000384, " 60.000384"},
        {25396.5, " 25396.5"},
        {3.0, " 3"},
        {0.5, " .5"},
        {-0.25, "-.25"},
        {1562500.0 / (52083.0 / 2), " 60.0003840024576"},
    };
    for (const auto& c : reals)
        EXPECT_EQ(StrNumber(c.value), c.text) << c.value;
}

TEST(ValueConversions, leadingNumberAndNumericTest) {
    EXPECT_DOUBLE_EQ(LeadingNumber(" 1200,900"), 1200);
    EXPECT_DOUBLE_EQ(LeadingNumber("-300"), -300);
    EXPECT_DOUBLE_EQ(LeadingNumber("12.5abc"), 12.5);
    EXPECT_DOUBLE_EQ(LeadingNumber("abc"), 0);
    EXPECT_DOUBLE_EQ(LeadingNumber(""), 0);
    EXPECT_TRUE(ReadsAsNumber(" 1e3 "));
    EXPECT_TRUE(ReadsAsNumber("-4.5"));
    EXPECT_FALSE(ReadsAsNumber("60hz"));
    EXPECT_FALSE(ReadsAsNumber(""));
    EXPECT_FALSE(ReadsAsNumber("."));
}

TEST(ValueConversions, roundsHalvesToEven) {
    const std::pair<double, qint64> cases[] = {{500.5, 500}, {501.5, 502}, {2.5, 2},
                                               {-2.5, -2},   {2.6, 3},     {-0.4, 0}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RoundHalfEven(in), out) << in;
}

// A number typed by hand may be of any size: beyond the 64-bit range rounding saturates, and what is
// no number gives 0, so a range check after it still holds.
TEST(ValueConversions, roundingSaturatesBeyondTheRange) {
    constexpr qint64 most = std::numeric_limits<qint64>::max(), least = std::numeric_limits<qint64>::min();
    const std::pair<double, qint64> cases[] = {
        {1e19, most},
        {9.66172e+18, most},
        {-1e300, least},
        {std::numeric_limits<double>::infinity(), most},
        {-std::numeric_limits<double>::infinity(), least},
        {std::nan(""), 0},
        {-9223372036854775808.0, least},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RoundHalfEven(in), out) << in;
    EXPECT_EQ(ParseVertical("800x600x9661722400585504084"), 0);
}

TEST(ValueConversions, padField) {
    EXPECT_EQ(PadField(""), "    ");
    EXPECT_EQ(PadField("7"), "7    ");
    EXPECT_EQ(PadField("12"), "12   ");
    EXPECT_EQ(PadField("255"), "255  ");
    EXPECT_EQ(PadField("1234"), "1234  ");
}

TEST(ValueConversions, formatResolutionSortsNumericFields) {
    const std::pair<const char*, const char*> cases[] = {
        {"640x480", "0640x480"},
        {"1280X1024", "1280x1024"},
        {"800x600x75", "0800x0600x0075"},
        {"1024 x 768", "1024x768"},
        {"640x480 60Hz", "0640x480 60hz"},
        {"wxga", "wxga"},
        {"x1024", "x1024"},
        {"1600x1200x60", "1600x1200x0060"},
        {"abcx480", "abcx480"},
        {"640x480xhz", "0640x0480xhz"},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(FormatResolution(name), key) << name;
}

TEST(ValueConversions, parseVerticalTakesTheLastField) {
    const std::pair<const char*, int> cases[] = {
        {"1024x768", 768}, {"800x600x75", 75},   {"640x480 60Hz", 0},  {"768", 768},
        {"1024x", 0},      {"800x600x72.5", 72}, {"800x600x99999", 0}, {"", 0},
    };
    for (const auto& [name, rate] : cases)
        EXPECT_EQ(ParseVertical(name), rate) << name;
}

TEST(ValueConversions, bytesToNumberIsLittleEndianAndWide) {
    EXPECT_EQ(BytesToNumber(QByteArray("\x10\x27\x00", 3)), " 10000");
    EXPECT_EQ(BytesToNumber({}), " 0");
    // A four-byte count with its top byte at 128 or more stays positive.
    EXPECT_EQ(BytesToNumber(QByteArray("\x00\x00\x00\x80", 4)), " 2147483648");
    EXPECT_EQ(BytesToNumber(QByteArray("\xFF\xFF\xFF\xFF", 4)), " 4294967295");
}

TEST(ValueConversions, hexListToBytes) {
    EXPECT_EQ(HexListToBytes("00,FF,7f"), QByteArray("\x00\xFF\x7F", 3));
    EXPECT_EQ(HexListToBytes("0A,F"), QByteArray("\x0A", 1));
    EXPECT_EQ(HexListToBytes(""), QByteArray());
    EXPECT_EQ(HexListToBytes("0G,01"), std::nullopt);
}

TEST(ValueConversions, cardTextShowsEachControlCharacterAsAQuestionMarkAndKeepsTheRest) {
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"TRV-FO 2200/T ~", "TRV-FO 2200/T ~"},
        // Latin-1 letters and signs print: a no-break blank, an o with umlaut, y with diaeresis.
        {"J\xF6rg\xA0\xFF", QStringLiteral("J\u00F6rg\u00A0\u00FF")},
        // The codes below the blank, DEL, and the second set of control codes.
        {QByteArray("T22\x0e\r04\x04-07\x00\t\x1f", 14), "T22??04?-07???"},
        {"\x7F\x80\x9F", "???"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownCardText(c.bytes), c.shown) << c.bytes.toHex(' ').toStdString();
}

// A box's text goes back with the card's bytes for what it still shows as the card's text (its start and
// its end as far as they agree with the shown text) and as typed for the rest.
TEST(ValueConversions, aCardTextGoesBackWithTheCardsBytesWhereTheUserLeftItAsShown) {
    const QByteArray card("\x01\x02Z\x03\x04", 5);
    const ShownCardText kept{card, shownCardText(card)}; // "??Z??"
    const struct {
        QString text;
        QByteArray sent;
    } cases[] = {
        {"??Z??", card},
        {"??Y??", QByteArray("\x01\x02Y\x03\x04", 5)},   // one character typed over
        {"??ZA??", QByteArray("\x01\x02ZA\x03\x04", 6)}, // one typed in
        {"?Z??", QByteArray("\x01Z\x03\x04", 4)},        // one rubbed out
        {"??", QByteArray("\x01\x02", 2)},               // the start alone
        {"??????", QByteArray("\x01\x02??\x03\x04", 6)}, // the Z typed over with "??": typed, as "?"
        {"AB", "AB"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kept.bytesFor(c.text), c.sent) << c.text.toStdString();
    // Bytes kept without the text they were shown as, and no card text at all: every text is typed.
    EXPECT_EQ((ShownCardText{QByteArray("\x01\x02\x00", 3), "??"}).bytesFor("?"), "?");
    EXPECT_EQ(ShownCardText{}.bytesFor("??"), "??");
}

TEST(ValueConversions, reverseBits) {
    const struct {
        int value, n, result;
    } cases[] = {{1, 3, 8}, {3, 7, 192}, {0x1F0, 3, 0},  {0b1011, 3, 0b1101},
                 {1, 0, 1}, {1, -1, 0},  {1, 40, 0x8000}};
    for (const auto& c : cases)
        EXPECT_EQ(ReverseBits(c.value, c.n), c.result) << c.value << "," << c.n;
}
