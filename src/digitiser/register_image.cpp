/*
 * Turns register images into editor row values and row values into a load block. An image is read
 * in two passes: each row first takes its register's byte masked by its own bits, and only then
 * are bit rows folded into their whole-register rows, so a holder ends up with the image byte plus
 * its bit rows.
 */
#include "register_image.h"

#include "value_conversions.h"

namespace digitiser {

using cardlink::byteAt;

namespace {
constexpr int kChipRevisionRow = 0;
} // namespace

std::array<std::optional<int>, kRowCount> rowsFromImage(const QByteArray& image) {
    std::array<std::optional<int>, kRowCount> rows{};
    // A short image yields no row values at all.
    if (image.size() < kImageLength) return rows;
    for (int k = 0; k < kRowCount; ++k) {
        const int b = byteAt(image, kRows[k].reg);
        // The chip revision keeps what it showed when the image says 0.
        if (k == kChipRevisionRow && b == 0) continue;
        rows[k] = b & kRows[k].fromImage;
    }
    return rows;
}

RowValues rowsAfterImage(const QByteArray& image, const RowValues& before) {
    RowValues rows = before;
    const auto fromImage = rowsFromImage(image);
    for (int k = 0; k < kRowCount; ++k)
        if (fromImage[k]) rows[k] = *fromImage[k];
    // Example: holder 0xFF, bit row with merge 0x40 and value 0 gives (0xFF & 0xBF) + 0 = 0xBF.
    for (int k = 0; k < kRowCount; ++k)
        if (kRows[k].merge != 0) rows[holderOf(k)] = mergedHolder(k, rows[k], rows[holderOf(k)]);
    return rows;
}

int checkSum(const QByteArray& image) {
    int sum = 0;
    for (int i = 0; i < kImageLength && i < image.size(); ++i)
        sum += byteAt(image, i);
    return sum;
}

QByteArray loadBlock(const RowValues& rows) {
    QByteArray block;
    block.reserve(kLoadBlockLength);
    // One byte per register 01H-17H, each from the register's first row.
    for (int reg = kLoadBlockFirst; reg < kLoadBlockFirst + kLoadBlockLength; ++reg)
        block.append(static_cast<char>(rows[wholeRegisterRow(reg)] & 0xFF));
    return block;
}

} // namespace digitiser
