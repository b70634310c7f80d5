/*
 * Converts between the transmitter's register image, the editor's rows, the load block and the
 * preset columns. rowsFromImage masks each register byte to the bits its row takes, while
 * loadBlock and presetRegisters read the rows listed in kLoadBlockRows, in block order.
 */
#include "transmitter_image.h"

#include "value_conversions.h"

namespace transmitter {

using cardlink::byteAt;

RowValues rowsFromImage(const QByteArray& image) {
    RowValues rows{};
    // A short image gives every row 0 rather than reading past its end.
    if (image.size() < kImageLength) return rows;
    for (int k = 0; k < kRowCount; ++k)
        rows[k] = byteAt(image, imageIndexOf(kRows[k].reg)) & kRows[k].fromImage;
    return rows;
}

int checkSum(const QByteArray& image) {
    int sum = 0;
    // A short image is summed only as far as its bytes go.
    for (int i = 0; i < kImageLength && i < image.size(); ++i)
        if (i != imageIndexOf(0x0A) && i != imageIndexOf(0x0B)) sum += byteAt(image, i);
    return sum;
}

QByteArray loadBlock(const RowValues& rows) {
    QByteArray block;
    block.reserve(kLoadBlockLength);
    for (int k : kLoadBlockRows)
        block.append(static_cast<char>(rows[k] & 0xFF));
    return block;
}

presetsdb::RegisterValues presetRegisters(const RowValues& rows) {
    // The preset's transmitter columns stand in the block's order, from 08T on.
    using presetsdb::RegisterColumn;
    presetsdb::RegisterValues registers;
    for (int i = 0; i < kLoadBlockLength; ++i) {
        const auto column = static_cast<RegisterColumn>(presetsdb::ordinalOf(RegisterColumn::R08T) + i);
        // The reserved 35h column is skipped, so the preset keeps its stored value.
        if (column != RegisterColumn::R35H) registers[column] = rows[kLoadBlockRows[i]];
    }
    return registers;
}

} // namespace transmitter
