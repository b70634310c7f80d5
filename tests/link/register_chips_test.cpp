// How the two register chips' reads become an image, and how a load is judged from what reads back.

#include "register_chips.h"
#include "test_support.h"

#include <gtest/gtest.h>

using cardlink::kDigitiserChip;
using cardlink::kTransmitterChip;
using cardlink::ReadReply;
using testsupport::bytes;
using testsupport::counting;
using testsupport::digitiserRegisters;

// The first reply must hold at least 24 bytes (00H to 17H) and the second at least 2 (18H and
// 19H). Together these make the 26-byte image. A failed or shorter reply on either side gives no
// image.
TEST(RegisterChips, digitiserJoinsTwoCompleteRepliesOnly) {
    const QByteArray bank1 = digitiserRegisters(); // the card sends 26 bytes from 00H
    const QByteArray bank2 = digitiserRegisters().mid(0x18) + QByteArray(24, '\0'); // and 26 from 18H
    const struct {
        const char* name;
        ReadReply first;
        ReadReply second;
        std::optional<QByteArray> image;
    } cases[] = {
        {"first failed", ReadReply::failure(), ReadReply::of(bank2), std::nullopt},
        {"first short", ReadReply::of(bank1.left(23)), ReadReply::of(bank2), std::nullopt},
        {"second failed", ReadReply::of(bank1), ReadReply::failure(), std::nullopt},
        {"second short", ReadReply::of(bank1), ReadReply::of(bank2.left(1)), std::nullopt},
        {"both complete", ReadReply::of(bank1), ReadReply::of(bank2), digitiserRegisters()},
        {"both just long enough", ReadReply::of(bank1.left(24)), ReadReply::of(bank2.left(2)),
         digitiserRegisters()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kDigitiserChip.joinImage(c.first, c.second), c.image) << c.name;
    // firstReplyComplete applies the same 24-byte minimum to the first reply alone.
    EXPECT_FALSE(kDigitiserChip.firstReplyComplete(ReadReply::of(bank1.left(23))));
    EXPECT_TRUE(kDigitiserChip.firstReplyComplete(ReadReply::of(bank1.left(24))));
}

TEST(RegisterChips, transmitterJoinsFifteenAndTwelveRegistersOfCompleteRepliesOnly) {
    const auto reply = [](const QByteArray& data) { return ReadReply::of(data); };
    // Replies carry 26 data bytes; the image takes 00h-0Eh of the first and 32h-3Dh of the second.
    const auto image = kTransmitterChip.joinImage(reply(counting(26, 0)), reply(counting(26, 0x32)));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, counting(15, 0) + counting(12, 0x32));
    // One byte short on either side, or a failed second reply, gives no image. The first reply
    // needs 15 bytes.
    EXPECT_FALSE(kTransmitterChip.joinImage(reply(counting(14, 0)), reply(counting(26, 0x32))));
    EXPECT_FALSE(kTransmitterChip.joinImage(reply(counting(15, 0)), reply(counting(11, 0x32))));
    EXPECT_FALSE(kTransmitterChip.joinImage(reply(counting(26, 0)), ReadReply::failure()));
    EXPECT_FALSE(kTransmitterChip.firstReplyComplete(reply(counting(14, 0))));
    EXPECT_TRUE(kTransmitterChip.firstReplyComplete(reply(counting(15, 0))));
}

// The digitiser compares registers 01H-0EH; the transmitter bits 6-0 of 08h and 36h-39h, not 09h, 0Ah
// and 32h-35h, which keep status bits of the chip's own.
TEST(RegisterChips, loadIsGoodWhenTheComparedRegistersReadBackAsWritten) {
    // dBlock is the digitiser block written for 01H to 17H. In tImage, index 8 is 08h, set to
    // tBlock[0]. Since the image holds 00h to 0Eh and then 32h onward, indices 19 to 22 are 36h to
    // 39h, taking tBlock[7] to tBlock[10].
    const QByteArray dBlock = digitiserRegisters().mid(1, 23);
    const QByteArray tBlock = bytes({0x35, 0x3F, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80});
    QByteArray tImage(27, '\0');
    tImage[8] = char(0x35);
    for (int i = 0; i < 4; ++i)
        tImage[19 + i] = tBlock[7 + i];
    // Copies the image and sets the listed bytes, leaving the fixtures unchanged.
    auto with = [](QByteArray back, std::initializer_list<std::pair<int, int>> changes) {
        for (const auto& [at, value] : changes)
            back[at] = static_cast<char>(value);
        return back;
    };
    const struct {
        const char* name;
        const cardlink::RegisterChip& chip;
        QByteArray back;
        bool ok;
    } cases[] = {
        {"digitiser echo", kDigitiserChip, digitiserRegisters(), true},
        {"chip revision differs", kDigitiserChip, with(digitiserRegisters(), {{0x00, 0x07}}), true},
        {"01H differs", kDigitiserChip, with(digitiserRegisters(), {{0x01, 0x00}}), false},
        {"0EH differs", kDigitiserChip, with(digitiserRegisters(), {{0x0E, 0x00}}), false},
        {"0FH differs", kDigitiserChip, with(digitiserRegisters(), {{0x0F, 0x00}}), true},
        {"first reply only (00H-0EH)", kDigitiserChip, digitiserRegisters().left(15), true},
        {"only 00H-0DH", kDigitiserChip, digitiserRegisters().left(14), false},
        {"a single 0", kDigitiserChip, QByteArray(1, '\0'), false},
        {"nothing", kDigitiserChip, QByteArray(), false},
        {"transmitter echo", kTransmitterChip, tImage, true},
        {"bit 7 of 08h", kTransmitterChip, with(tImage, {{8, 0xB5}}), true},
        {"09h and 32h", kTransmitterChip, with(tImage, {{9, 0xEE}, {15, 0xEE}}), true},
        {"39h differs", kTransmitterChip, with(tImage, {{22, 0}}), false},
        {"08h differs", kTransmitterChip, with(tImage, {{8, 0x34}}), false},
        {"short image", kTransmitterChip, tImage.left(26), false},
    };
    // The chip's identity, compared by address, picks the block that was written to it.
    for (const auto& c : cases) {
        const QByteArray& block = &c.chip == &kDigitiserChip ? dBlock : tBlock;
        EXPECT_EQ(c.chip.loadReadBackMatches(c.back, block), c.ok) << c.name;
    }
}
