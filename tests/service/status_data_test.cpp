// What the status window makes of parameter blocks, the pinout's zoom steps and the printed size of a
// window image, without a window.

#include "imCardPinout.h"
#include "status_decoding.h"
#include "test_support.h"
#include "window_print.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace service;
using cardlink::CardParameterBlock;

namespace {

using testsupport::blockOf;

// Builds a block from (byte number, value) pairs and decodes it. A failed decode is reported, and
// an empty StatusView is returned so the test can go on.
StatusView view(std::initializer_list<std::pair<int, int>> bytes) {
    const auto v = decodeStatus(CardParameterBlock(blockOf(bytes)));
    EXPECT_TRUE(v.has_value());
    return v.value_or(StatusView{});
}

// Short names keep the nine-LED rows of the table below readable.
constexpr quint32 G = ledcolor::Grey;
constexpr quint32 On = ledcolor::Green;
constexpr quint32 R = ledcolor::Red;
constexpr quint32 E = ledcolor::RedError;

// The C locale is set before each test, so values show "." as the decimal separator. The one test
// that switches to German is reset by this for the tests that follow.
class StatusData : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

// Each case sets a single byte; `row` is the line of the values column that byte fills. The
// expected texts, such as "-43.6", "221.5" and "3.333", are at most five characters long.
TEST_F(StatusData, valuesColumnShowsFiveCharactersOfEachReading) {
    struct Case {
        int byteNumber, raw, row;
        const char* shown;
    } cases[] = {
        {1, 42, 0, "0"},      {1, 43, 0, "1.04"},   {1, 0, 0, "-43.6"},
        {1, 255, 0, "221.5"}, {3, 198, 1, "3.3"},   {3, 200, 1, "3.333"},
        {4, 200, 2, "5"},     {4, 201, 2, "5.025"}, {5, 200, 3, "3.333"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view({{c.byteNumber, c.raw}}).values[c.row], c.shown) << c.byteNumber << " = " << c.raw;

    // Switched only after the table, so every case above runs under the C locale.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(statusValueText(3.3), "3,3"); // the user's decimal separator
}

// Each case sets bytes 9, 10 and 11 and byte 22, the low byte of the card word. In these cases a
// LED is hidden only when byte 9 is 0x04: index 2 on the receiver and index 3 on the transmitter.
TEST_F(StatusData, ledColoursFollowTheirBitsAndTheCardsFibres) {
    struct Case {
        const char* what;
        int byte9, byte10, byte11, cardWordLow;
        std::array<quint32, 9> leds;
        std::optional<int> hidden;
    } cases[] = {
        {"diagnostics 11", 0, 0x30, 0xF0, 0, {ledcolor::Power, G, G, G, G, G, G, G, On}, {}},
        {"diagnostics 10", 0, 0x20, 0xF0, 0, {ledcolor::Power, On, G, G, G, G, G, G, On}, {}},
        {"diagnostics 01", 0, 0x10, 0xF0, 0, {ledcolor::Power, R, G, G, G, G, G, G, On}, {}},
        {"all 00, two fibres", 0, 0x00, 0x00, 0, {ledcolor::Power, R, G, G, On, On, On, On, On}, {}},
        {"errors 01", 0, 0x05, 0xF0, 0, {ledcolor::Power, R, E, E, G, G, G, G, On}, {}},
        {"errors 10", 0, 0x0A, 0x50, 1, {ledcolor::Power, R, On, On, On, G, On, G, On}, {}},
        {"one-fibre receiver", 0x04, 0x0A, 0xF0, 1, {ledcolor::Power, R, G, On, G, G, G, G, On}, 2},
        {"one-fibre transmitter", 0x04, 0x05, 0xF0, 0, {ledcolor::Power, R, E, G, G, G, G, G, On}, 3},
    };
    for (const Case& c : cases) {
        const StatusView v = view({{9, c.byte9}, {10, c.byte10}, {11, c.byte11}, {22, c.cardWordLow}});
        EXPECT_EQ(v.leds, c.leds) << c.what;
        EXPECT_EQ(v.hiddenLed, c.hidden) << c.what;
    }
}

TEST_F(StatusData, modeByteGivesLeversTypeAndFibreTexts) {
    const StatusView rgb = view({{9, 0x80}, {10, 0x40}});
    const std::array<bool, 10> lever0And9{true, false, false, false, false, false, false, false, false, true};
    EXPECT_EQ(rgb.levers, lever0And9);
    EXPECT_EQ(rgb.descr, " RGB ");
    EXPECT_EQ(rgb.opticType, " 2 fiber  SOG ");
    EXPECT_EQ(rgb.name, "Transmitter");
    EXPECT_EQ(rgb.cardPicture, nullptr); // a two-fibre card keeps the built-in picture
    EXPECT_STREQ(rgb.legendPicture, "swch10t.bmp");

    // Byte 9 here also carries the 0x04 seen on the one-fibre cards above, and byte 22 is 1.
    // Together they give oneFiber 4, the name Receiver and the one-fibre card picture.
    const StatusView dvi = view({{9, 0x44}, {10, 0x80}, {22, 1}});
    EXPECT_EQ(dvi.descr, " DVI ");
    EXPECT_EQ(dvi.opticType, " 1 fiber  SHV ");
    EXPECT_EQ(dvi.name, "Receiver");
    EXPECT_EQ(dvi.oneFiber, 4);
    EXPECT_STREQ(dvi.cardPicture, "RRGB1s.svg");
    EXPECT_STREQ(dvi.legendPicture, "swch10r.bmp");
    EXPECT_TRUE(dvi.levers[1] && dvi.levers[5] && dvi.levers[8]);
    EXPECT_FALSE(dvi.levers[0] || dvi.levers[9]);
}

// A 23-byte block is rejected even with data in it, while an all-zero 24-byte block decodes.
TEST_F(StatusData, shortBlocksAreNotDecodedAndWideCardWordsStayWhole) {
    EXPECT_FALSE(decodeStatus(CardParameterBlock(QByteArray(1, '\0'))));
    EXPECT_FALSE(decodeStatus(CardParameterBlock(blockOf({{9, 0x80}}, 23))));
    EXPECT_TRUE(decodeStatus(CardParameterBlock(blockOf({}, 24))));

    // Byte 21 is the high byte of the card word: 0x80 and 0x01 give 0x8001. In every case in this
    // file a word with its lowest bit set is named Receiver.
    const StatusView wide = view({{21, 0x80}, {22, 0x01}});
    EXPECT_EQ(wide.cardWord, 0x8001);
    EXPECT_EQ(wide.name, "Receiver");
    EXPECT_EQ(view({{21, 0xFF}, {22, 0xFE}}).name, "Transmitter");
}

// Minors below 10 get a leading zero (2, 6 gives "2.06"), and 123 stays "1.123". Major 53 shows as
// 5 and 48 as 0, while 47 is shown whole.
TEST_F(StatusData, firmwareTextIsTheWindowsOwnRule) {
    const std::tuple<int, int, const char*> cases[] = {{2, 6, "2.06"},    {53, 19, "5.19"}, {0, 0, "0.00"},
                                                       {1, 123, "1.123"}, {47, 5, "47.05"}, {48, 5, "0.05"}};
    for (auto [major, minor, text] : cases)
        EXPECT_EQ(FirmwareVer(major, minor), text) << major << "." << minor;
    EXPECT_EQ(view({{23, 2}, {24, 6}}).firmware, "2.06");
}

// With fibre value 4 the picture follows the card type: 0 gives the transmitter picture, while 1
// and 0x8001 give the receiver one. With fibre value 0 both types get the same picture.
TEST_F(StatusData, pinoutPictureByFibresAndCardType) {
    EXPECT_STREQ(pinoutPicture(4, 0), "TRGB1.svg");
    EXPECT_STREQ(pinoutPicture(4, 1), "RRGB1.svg");
    EXPECT_STREQ(pinoutPicture(0, 0), "rgbTx.svg");
    EXPECT_STREQ(pinoutPicture(0, 1), "rgbTx.svg");
    EXPECT_STREQ(pinoutPicture(4, 0x8001), "RRGB1.svg");
}

// Both directions scale width and height by one factor, 0.8 out and 1.2 in. A step is allowed only
// when the new height stays above 5500 going out, or below the screen height going in.
TEST(PinoutZoom, stepsOfTwentyPercentWithinTheirLimits) {
    // Zoom out: 6900 high shrinks to 5520; from there nothing, as 4416 is not above 5500.
    EXPECT_EQ(zoomedOut({7000, 7500}), QSizeF(5600, 6000));
    EXPECT_EQ(zoomedOut({5000, 6900}), QSizeF(4000, 5520));
    EXPECT_FALSE(zoomedOut({4000, 5520}));
    EXPECT_FALSE(zoomedOut({5000, 6875})); // 5500 exactly is not enough
    // Zoom in: below the screen height only.
    const double screen = 11520;
    EXPECT_EQ(zoomedIn({6000, 8280}, screen), QSizeF(7200, 9936));
    EXPECT_FALSE(zoomedIn({7200, 9936}, screen)); // 11923.2 is not below 11520
    EXPECT_FALSE(zoomedIn({8000, 9600}, screen)); // 11520 exactly is not below
}

// When the image is wider than the page, both sides are scaled by page width over image width:
// 6000 / 8000 = 0.75 gives 6000 x 4500. An image no wider than the page is kept as it is and never
// enlarged.
TEST(WindowPrint, imageScaledDownToThePageWidthOnly) {
    EXPECT_EQ(printedSize(8000, 6000, 11000), QSizeF(8000, 6000));
    EXPECT_EQ(printedSize(8000, 6000, 6000), QSizeF(6000, 4500));
    EXPECT_EQ(printedSize(8000, 6000, 8000), QSizeF(8000, 6000));
    // Halves go to the even neighbour: 4001 x 0.5 = 2000.5 -> 2000.
    EXPECT_EQ(printedSize(8000, 4001, 4000), QSizeF(4000, 2000));
    EXPECT_EQ(printedSize(8000, 4003, 4000), QSizeF(4000, 2002)); // 2001.5 -> 2002
}
