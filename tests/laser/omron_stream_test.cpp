// The Omron configuration stream: its defaults, the elements it is spread over, the load block, the
// read-back check and the current codes' bits.

#include "omron_rows.h"
#include "omron_stream.h"
#include "register_grid.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace laser;
using testsupport::bytes;

QByteArray toBytes(const Stream& s) {
    // A Stream holds quint8 values, so its data is reinterpreted as char to compare it as a
    // QByteArray.
    return QByteArray(reinterpret_cast<const char*>(s.data()), kStreamBytes);
}

Stream fromBytes(std::initializer_list<int> values) {
    // The value-initialised stream leaves every byte past the listed ones at zero.
    Stream s{};
    int i = 0;
    for (int v : values)
        s[static_cast<size_t>(i++)] = static_cast<quint8>(v);
    return s;
}

// Stream bit n: bit n mod 8 of byte n / 8.
bool streamBit(const Stream& s, int n) {
    // For example, stream bit 23 is bit 7 of byte index 2.
    return (s[static_cast<size_t>(n / 8)] >> (n % 8)) & 1;
}

TEST(OmronStream, theDefaultStreamIsTheBuiltInConfiguration) {
    const Stream s = defaultStream();
    // The load block is the whole stream as bytes, 13 of them here.
    EXPECT_EQ(loadBlock(s), bytes({165, 61, 101, 69, 64, 86, 4, 100, 69, 64, 86, 4, 0}));
    EXPECT_EQ(codeValue(s, Code::TcImax), 2);
    EXPECT_EQ(codeValue(s, Code::TcImin), 3);
    EXPECT_EQ(codeValue(s, Code::Iwf), 3);
    // PREAMBLE 1, 0, 1, 0; FLT_EN_HIGH and FLT_EN_LOW 1; DATA_INVERT 1; CLR_FAULT, IBOOST, LOAD_BAL,
    // TX_FLT_INVERT 0.
    const std::pair<int, bool> common[] = {{0, true},   {1, false}, {2, true},  {3, false},
                                           {4, false},  {12, true}, {13, true}, {14, false},
                                           {15, false}, {16, true}, {17, false}};
    for (const auto& [bit, set] : common)
        EXPECT_EQ(streamBit(s, bit), set) << "stream bit " << bit;
    for (int c = 0; c < 4; ++c) {
        // Channel c takes 20 stream bits starting at 18 + 20c. Channel 0 covers bits 18–37 and
        // channel 3 covers bits 78–97, the last bit of the stream.
        const int b = 18 + 20 * c;
        EXPECT_EQ(codeValue(s, imaxOf(c)), 38) << "channel " << c;
        EXPECT_EQ(codeValue(s, iminOf(c)), 40) << "channel " << c;
        EXPECT_TRUE(streamBit(s, b + 12)) << "CH_EN of channel " << c;
        // The seven bits after CH_EN in each channel stay clear.
        for (int n = b + 13; n < b + 20; ++n)
            EXPECT_FALSE(streamBit(s, n)) << "stream bit " << n;
    }
}

TEST(OmronStream, fieldElementsKeepTheirBitsInPlace) {
    const Stream s = defaultStream(); // byte 2 is 61
    // elementValue gives the masked byte without shifting. IWF's 12 is 61 & 12, the bits worth 4
    // and 8.
    EXPECT_EQ(elementValue(s, 4), 61);
    EXPECT_EQ(elementValue(s, 5), 12); // IWF
    EXPECT_EQ(elementValue(s, 6), 16); // FLT_EN_HIGH
    EXPECT_EQ(elementValue(s, 2), 32); // TC_IMAX 2 sits in bit 5, not shifted down
}

TEST(OmronStream, spreadingAndGatheringRandomStreamsRoundTrips) {
    // A fixed seed keeps the 200 random replies the same on every run.
    std::mt19937 random(17);
    for (int round = 0; round < 200; ++round) {
        QByteArray reply;
        // The reply is 26 bytes, twice the stream's length. The check below shows only the first
        // kStreamBytes are used.
        for (int i = 0; i < 26; ++i)
            reply.append(static_cast<char>(random() & 0xFF));
        const std::optional<Stream> s = streamFromReply(cardlink::ReadReply::of(reply));
        ASSERT_TRUE(s);
        // Every element merged back into an empty stream rebuilds it, byte elements last or first.
        Stream fromFields{};
        // Merging from the highest element down still rebuilds the reply, so a merge must keep
        // bits that overlapping elements set earlier.
        for (int k = kElementCount - 1; k >= 0; --k)
            mergeElement(fromFields, k, elementValue(*s, k));
        QByteArray expected = reply.left(kStreamBytes);
        // Stream bit 97 is bit 1 of byte 12 (97 / 8 = 12, 97 % 8 = 1), so only that byte's two low
        // bits survive.
        expected[12] = static_cast<char>(expected[12] & 3); // bits beyond stream bit 97 are dropped
        EXPECT_EQ(loadBlock(fromFields), expected);
        EXPECT_EQ(loadBlock(*s), expected);
        // Field elements hold nothing their byte element does not.
        for (int k = 0; k < kElementCount; ++k) {
            // Each element's byte index looks up the element that holds that whole byte.
            const int byteElement =
                kByteElements[static_cast<size_t>(kStreamElements[static_cast<size_t>(k)].byte)];
            // A field element's bits must be a subset of its byte element's value.
            EXPECT_EQ(elementValue(*s, k) & ~elementValue(*s, byteElement), 0) << k;
        }
    }
}

TEST(OmronStream, onlyACompleteReplyIsDecoded) {
    EXPECT_FALSE(streamFromReply(cardlink::ReadReply::failure()));
    // Twelve bytes is one short of a stream, so it is rejected like a failed read.
    EXPECT_FALSE(streamFromReply(cardlink::ReadReply::of(QByteArray(12, '\x11'))));
    EXPECT_FALSE(streamFromReply(cardlink::ReadReply::of(QByteArray(1, '\0'))));
    const std::optional<Stream> s = streamFromReply(cardlink::ReadReply::of(QByteArray(13, '\xFF')));
    ASSERT_TRUE(s);
    // A 13-byte all-ones reply decodes, with its last byte cut to the two bits the stream holds.
    EXPECT_EQ(loadBlock(*s), QByteArray(12, '\xFF') + '\x03');
}

TEST(OmronStream, readBackComparesBytesOneToFourSixAndSeven) {
    const QByteArray block = loadBlock(defaultStream());
    auto changed = [&](int byte) {
        // Thirteen zero bytes are appended so a flip at any 1-based byte up to 13 stays in range.
        // A reply longer than the block is still checked.
        QByteArray r = block + QByteArray(13, '\0');
        // Bit 4 of the chosen byte is flipped.
        r[byte - 1] = static_cast<char>(r[byte - 1] ^ 0x10);
        return cardlink::ReadReply::of(r);
    };
    EXPECT_TRUE(readBackMatches(cardlink::ReadReply::of(block), block));
    for (int byte : {5, 8, 9, 10, 11, 12, 13})
        EXPECT_TRUE(readBackMatches(changed(byte), block)) << "byte " << byte;
    for (int byte : {1, 2, 3, 4, 6, 7})
        EXPECT_FALSE(readBackMatches(changed(byte), block)) << "byte " << byte;
    EXPECT_FALSE(readBackMatches(cardlink::ReadReply::failure(), block));
    // Six bytes stop before byte 7, which is compared, so the check fails.
    EXPECT_FALSE(readBackMatches(cardlink::ReadReply::of(block.left(6)), block));
}

// Where a current code goes: the byte values a code gives on an empty stream.
TEST(OmronStream, currentCodesGoMostSignificantBitFirst) {
    struct Case {
        Code code;
        int value;
        Stream bytes;
    };
    const Case cases[] = {
        {Code::Imax0, 1, fromBytes({0, 0, 0x80})},                            // stream bit 23
        {Code::Imax0, 32, fromBytes({0, 0, 0x04})},                           // stream bit 18
        {Code::Imax0, 38, fromBytes({0, 0, 0x64})},                           // stream bits 18, 21, 22
        {Code::Imin0, 1, fromBytes({0, 0, 0, 0x20})},                         // stream bit 29
        {Code::Imax1, 32, fromBytes({0, 0, 0, 0, 0x40})},                     // stream bit 38
        {Code::Imax1, 1, fromBytes({0, 0, 0, 0, 0, 0x08})},                   // stream bit 43
        {Code::Imin1, 32, fromBytes({0, 0, 0, 0, 0, 0x10})},                  // stream bit 44
        {Code::Imin1, 1, fromBytes({0, 0, 0, 0, 0, 0, 0x02})},                // stream bit 49
        {Code::Imax2, 32, fromBytes({0, 0, 0, 0, 0, 0, 0, 0x04})},            // stream bit 58
        {Code::Imin3, 1, fromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02})}, // stream bit 89
    };
    for (const Case& c : cases) {
        Stream s{};
        // Starting from an all-zero stream shows exactly which bits the code sets.
        placeCurrent(s, c.code, c.value);
        EXPECT_EQ(toBytes(s), toBytes(c.bytes)) << static_cast<int>(c.code) << " = " << c.value;
    }
}

TEST(OmronStream, aCurrentCodeChangesOnlyItsOwnBits) {
    for (int c = 0; c < 4; ++c)
        for (Code code : {imaxOf(c), iminOf(c)})
            for (int v = 0; v <= kCurrentMax; ++v) {
                Stream s;
                // Starting from all ones shows whether a smaller value clears only bits inside the
                // code.
                s.fill(0xFF);
                placeCurrent(s, code, v);
                EXPECT_EQ(codeValue(s, code), v);
                Stream back = s;
                // Writing kCurrentMax must give back the all-ones stream. That holds only if v
                // changed nothing outside the code and kCurrentMax sets every bit of the code.
                placeCurrent(back, code, kCurrentMax);
                Stream all;
                all.fill(0xFF);
                EXPECT_EQ(toBytes(back), toBytes(all)) << static_cast<int>(code) << " = " << v;
            }
}

TEST(OmronStream, typedCurrentsSaturateAndClamp) {
    struct Case {
        const char* text;
        int value;
        const char* shown; // nullptr: the box keeps its text
    };
    // Values above 63 and negative values saturate, and clampedText then holds the value with a
    // leading blank. Text that only partly parses, or parses to nothing, leaves the box's text
    // alone.
    const Case cases[] = {
        {"7", 7, nullptr},
        {"070", 63, " 63"},
        {"63", 63, nullptr},
        {"", 0, nullptr},
        {"-5", 0, " 0"},
        {"12ab", 12, nullptr},
        {" 2.5", 2, nullptr},
        {"3.5", 4, nullptr},
        {"32768", 63, " 63"},
        {"99999", 63, " 63"},
        {"123456789012345678901234567890", 63, " 63"},
        {"-99999", 0, " 0"},
        {"abc", 0, nullptr},
    };
    for (const Case& c : cases) {
        const TypedCurrent t = readCurrentText(QString::fromLatin1(c.text));
        EXPECT_EQ(t.value, c.value) << c.text;
        EXPECT_EQ(t.clampedText.has_value(), c.shown != nullptr) << c.text;
        if (c.shown && t.clampedText) {
            EXPECT_EQ(*t.clampedText, QString::fromLatin1(c.shown)) << c.text;
        }
    }
}

TEST(OmronRows, everyElementShowsExactlyItsOwnBits) {
    for (int k = 0; k < kElementCount; ++k) {
        // bits is an eight-character row whose first character is bit 7.
        const char* bits = omronRow(k).bits;
        int visible = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (bits[7 - bit] != controls::kBitHidden) visible |= 1 << bit;
        EXPECT_EQ(visible, kStreamElements[static_cast<size_t>(k)].mask) << "element " << k;
    }
    // Element 12's address matches Imax0's stream bits 18–23, and element 51 holds the stream's
    // last two bits.
    EXPECT_STREQ(omronAddress(12), "18-23");
    EXPECT_STREQ(omronAddress(32), "58-63");
    EXPECT_STREQ(omronAddress(51), "96,97");
    EXPECT_EQ(omronGridRowOf(51), 11);
    EXPECT_EQ(omronCodeOf(22), Code::Imax1);
    EXPECT_EQ(omronCodeOf(43), Code::Imin3);
    // An element that holds no current code maps to no Code.
    EXPECT_EQ(omronCodeOf(14), std::nullopt);
}

} // namespace
