#pragma once

// The transmitter's register data as they travel between the card, the editor and other windows,
// one byte per register:
// - the register image (27 bytes): registers 00h-0Eh, the first 15 data bytes of the read with the
//   second parameter byte 255, then 32h-3Dh, the first 12 of the read with 254;
// - the load block (11 bytes): registers 08h, 09h, 0Ah and 32h-39h, written as one block and checked
//   by reading back.

#include "preset_row.h"
#include "transmitter_rows.h"

#include <QByteArray>

#include <array>
#include <optional>

namespace cardlink {
struct ReadReply;
}

namespace transmitter {

inline constexpr int kFirstReadLength = 15;  // 00h-0Eh
inline constexpr int kSecondReadLength = 12; // 32h-3Dh
inline constexpr int kImageLength = kFirstReadLength + kSecondReadLength;
inline constexpr int kLoadBlockLength = 11;

// The register counts the device link's register read takes for the two banks.
inline constexpr int kFirstReadCount = 3;
inline constexpr int kSecondReadCount = 8;

using RowValues = std::array<int, kRowCount>;

// The place of register reg in a register image.
constexpr int imageIndexOf(int reg) {
    return reg < kFirstReadLength ? reg : reg - 0x32 + kFirstReadLength;
}

// Whether the first reply of a read holds registers 00h-0Eh.
bool firstReplyComplete(const cardlink::ReadReply& first);
// The register image of the two replies, or nothing unless both are complete.
std::optional<QByteArray> joinRegisterImage(const cardlink::ReadReply& first,
                                            const cardlink::ReadReply& second);

// The values an image gives the rows, each masked to the bits the row takes from its register.
// The image must hold at least kImageLength bytes.
RowValues rowsFromImage(const QByteArray& image);

// The sum of the image's bytes, registers 0Ah and 0Bh left out.
int checkSum(const QByteArray& image);

// The rows that make up the load block, in its order: 08h, 09h, 0Ah, 32h-39h.
inline constexpr std::array<int, kLoadBlockLength> kLoadBlockRows{8, 15, 21, 28, 32, 33, 34, 35, 36, 37, 38};
QByteArray loadBlock(const RowValues& rows);

// The register columns Save As writes: "08T", "09T", "0AHT", "32H"-"34H" and "36H"-"39H" (the
// reserved 35h is left as it is), from the rows of the load block.
presetsdb::RegisterValues presetRegisters(const RowValues& rows);

// Whether the read-back image after a Load shows the block as written: bits 6-0 of 08h, and 36h-39h.
// 09h, 0Ah and 32h-35h are written but not compared (the chip keeps status bits there).
bool loadReadBackMatches(const QByteArray& image, const QByteArray& block);

} // namespace transmitter
