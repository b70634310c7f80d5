// The digitiser's two register reads as the editor turns them into its rows and its load block:
// an image exists exactly when both replies are long enough; the rows it leaves are bytes; and a
// load block made from those rows writes registers 01H-17H back as the card sent them.

#include "fuzz_support.h"
#include "register_chips.h"
#include "register_image.h"

namespace {

QList<QByteArray> seeds() {
    QByteArray first, second;
    for (int i = 0; i < 62; ++i)
        first.append(static_cast<char>(i * 37 + 5));
    second = QByteArray("\x12\x34\x00\x00\x00\x00\x00\x00", 8);
    QList<QByteArray> list;
    list << fuzz::Writer().byte(0).chunk(first).byte(0).chunk(second).bytes();
    list << fuzz::Writer().byte(0).chunk(QByteArray(62, '\xFF')).byte(0).chunk(QByteArray(8, '\xFF')).bytes();
    list << fuzz::Writer().byte(0).chunk(QByteArray(62, '\0')).byte(0).chunk(QByteArray(8, '\0')).bytes();
    list << fuzz::Writer().byte(0).chunk(first.left(23)).byte(0).chunk(second).bytes();
    list << fuzz::Writer().byte(0).chunk(first).byte(1).chunk(second).bytes();
    return list;
}

} // namespace

FUZZ_INITIALISE(Core, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace digitiser;
    constexpr const cardlink::RegisterChip& chip = cardlink::kDigitiserChip;
    fuzz::Reader in(data, size);
    const cardlink::ReadReply first = fuzz::readReply(in);
    const cardlink::ReadReply second = fuzz::readReply(in);
    // The rows as an earlier image left them.
    const RowValues before = rowsAfterImage(in.chunk(), RowValues{});

    const auto image = chip.joinImage(first, second);
    FUZZ_CHECK(image.has_value() == (first.holds(chip.firstLength) && second.holds(chip.secondLength)));
    FUZZ_CHECK(chip.firstReplyComplete(first) == first.holds(chip.firstLength));
    // A short image gives no row a value.
    if (first.data.size() < kImageLength)
        for (const auto& row : rowsFromImage(first.data))
            FUZZ_CHECK(!row.has_value());
    if (!image) return 0;
    FUZZ_CHECK(image->size() == kImageLength);
    FUZZ_CHECK(image->left(chip.firstLength) == first.data.left(chip.firstLength));

    const int sum = checkSum(*image);
    FUZZ_CHECK(sum >= 0 && sum <= 255 * kImageLength);

    const auto fromImage = rowsFromImage(*image);
    for (int k = 0; k < kRowCount; ++k)
        if (fromImage[k]) FUZZ_CHECK(*fromImage[k] >= 0 && *fromImage[k] <= 255);

    const RowValues rows = rowsAfterImage(*image, before);
    for (int k = 0; k < kRowCount; ++k)
        FUZZ_CHECK(rows[k] >= 0 && rows[k] <= 255);
    const QByteArray block = loadBlock(rows);
    FUZZ_CHECK(block.size() == kLoadBlockLength);
    // The rows keep every bit of registers 01H-17H that they take: Load writes back what Read brought.
    for (int i = 0; i < kLoadBlockLength; ++i) {
        const int reg = kLoadBlockFirst + i;
        int taken = kRows[wholeRegisterRow(reg)].fromImage; // and the bits its bit rows fold back
        for (int k = 0; k < kRowCount; ++k)
            if (kRows[k].reg == reg) taken |= kRows[k].merge;
        FUZZ_CHECK(static_cast<quint8>(block[i]) == (static_cast<quint8>(image->at(reg)) & taken));
    }
    FUZZ_CHECK(chip.loadReadBackMatches(image->left(kLoadBlockFirst) + block, block));
    FUZZ_CHECK(!chip.loadReadBackMatches(QByteArray(), block));
    return 0;
}
