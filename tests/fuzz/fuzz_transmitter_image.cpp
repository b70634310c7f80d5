// The transmitter's two register reads as the editor turns them into its rows, its load block and
// the register columns Save As writes: an image exists exactly when both replies are long enough, the
// load block carries the registers it names as the card sent them (in the bits their rows take), and
// a card that reads back the block it was given confirms the Load.

#include "fuzz_support.h"
#include "register_chips.h"
#include "transmitter_image.h"

namespace {

QList<QByteArray> seeds() {
    QByteArray first, second;
    for (int i = 0; i < 15; ++i)
        first.append(static_cast<char>(i * 29 + 3));
    for (int i = 0; i < 12; ++i)
        second.append(static_cast<char>(0xA0 + i));
    QList<QByteArray> list;
    list << fuzz::Writer().byte(0).chunk(first).byte(0).chunk(second).bytes();
    list
        << fuzz::Writer().byte(0).chunk(QByteArray(15, '\xFF')).byte(0).chunk(QByteArray(12, '\xFF')).bytes();
    list << fuzz::Writer().byte(0).chunk(first.left(14)).byte(0).chunk(second).bytes();
    list << fuzz::Writer().byte(0).chunk(first).byte(1).chunk(second).bytes();
    return list;
}

} // namespace

FUZZ_INITIALISE(Core, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace transmitter;
    constexpr const cardlink::RegisterChip& chip = cardlink::kTransmitterChip;
    fuzz::Reader in(data, size);
    const cardlink::ReadReply first = fuzz::readReply(in);
    const cardlink::ReadReply second = fuzz::readReply(in);

    FUZZ_CHECK(chip.firstReplyComplete(first) == first.holds(chip.firstLength));
    const auto image = chip.joinImage(first, second);
    FUZZ_CHECK(image.has_value() == (first.holds(chip.firstLength) && second.holds(chip.secondLength)));
    if (!image) {
        FUZZ_CHECK(
            !chip.loadReadBackMatches(first.data.left(kImageLength - 1), QByteArray(kLoadBlockLength, '\0')));
        return 0;
    }
    FUZZ_CHECK(image->size() == kImageLength);

    const int sum = checkSum(*image);
    FUZZ_CHECK(sum >= 0 && sum <= 255 * (kImageLength - 2));

    const RowValues rows = rowsFromImage(*image);
    for (int k = 0; k < kRowCount; ++k) {
        FUZZ_CHECK(rows[k] >= 0 && rows[k] <= 255);
        FUZZ_CHECK(rows[k] ==
                   (static_cast<quint8>(image->at(imageIndexOf(kRows[k].reg))) & kRows[k].fromImage));
    }

    const QByteArray block = loadBlock(rows);
    FUZZ_CHECK(block.size() == kLoadBlockLength);
    for (int i = 0; i < kLoadBlockLength; ++i)
        FUZZ_CHECK(static_cast<quint8>(block[i]) == rows[kLoadBlockRows[i]]);
    // The card that keeps what Load wrote confirms it.
    FUZZ_CHECK(chip.loadReadBackMatches(*image, block));

    const presetsdb::RegisterValues columns = presetRegisters(rows);
    FUZZ_CHECK(columns.size() == kLoadBlockLength - 1);
    for (const auto& [column, value] : columns) {
        FUZZ_CHECK(!presetsdb::columnName(column).isEmpty());
        FUZZ_CHECK(value >= 0 && value <= 255);
    }
    return 0;
}
