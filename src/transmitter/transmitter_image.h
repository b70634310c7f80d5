#pragma once

// The transmitter's register data as they travel between the card, the editor and other windows,
// one byte per register: the register image (27 bytes, registers 00h-0Eh and 32h-3Dh) and the load
// block (11 bytes, registers 08h, 09h, 0Ah and 32h-39h). How the chip is read and a load checked is
// the link's (cardlink::kTransmitterChip); here the image and the block meet the editor's rows.

#include "preset_row.h"
#include "register_chips.h"
#include "transmitter_rows.h"

#include <QByteArray>

#include <array>
#include <optional>

namespace transmitter {

inline constexpr int kImageLength = cardlink::kTransmitterChip.imageLength();
inline constexpr int kLoadBlockLength = cardlink::kTransmitterChip.loadBlockLength;

using RowValues = std::array<int, kRowCount>;

// The place of register reg in a register image.
constexpr int imageIndexOf(int reg) {
    return cardlink::transmitterImageIndexOf(reg);
}

// The values an image gives the rows, each masked to the bits the row takes from its register.
// The image must hold at least kImageLength bytes.
RowValues rowsFromImage(const QByteArray& image);

// The sum of the image's bytes, registers 0Ah and 0Bh left out.
int checkSum(const QByteArray& image);

// The rows that make up the load block, in its order: 08h, 09h, 0Ah, 32h-39h.
inline constexpr std::array<int, kLoadBlockLength> kLoadBlockRows{8, 15, 21, 28, 32, 33, 34, 35, 36, 37, 38};
static_assert([] {
    for (int i = 0; i < kLoadBlockLength; ++i)
        if (kRows[kLoadBlockRows[i]].reg != cardlink::kTransmitterLoadBlockRegisters[i]) return false;
    return true;
}());
QByteArray loadBlock(const RowValues& rows);

// The register columns Save As writes: 08T, 09T, 0AHT, 32H-34H and 36H-39H (the
// reserved 35h is left as it is), from the rows of the load block.
presetsdb::RegisterValues presetRegisters(const RowValues& rows);

} // namespace transmitter
