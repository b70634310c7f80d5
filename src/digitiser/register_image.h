#pragma once

// The digitiser's register data as they travel between the card, the editor and other windows,
// one byte per register:
// - the register image, registers 00H-19H (26 bytes), read as two replies: the first 24 data bytes of
//   the read with the second parameter byte 255 (00H-17H), then the first 2 of the read with 254
//   (18H and 19H);
// - the load block, registers 01H-17H (23 bytes), written as one block and checked by reading back.

#include "register_rows.h"

#include <QByteArray>

#include <array>
#include <optional>

namespace cardlink {
struct ReadReply;
}

namespace digitiser {

inline constexpr int kImageLength = kRegisterCount;
inline constexpr int kFirstReadLength = 24;  // 00H-17H
inline constexpr int kSecondReadLength = 2;  // 18H, 19H
inline constexpr int kLoadBlockFirst = 0x01; // the block holds 01H-17H
inline constexpr int kLoadBlockLength = 23;
inline constexpr int kComparedAfterLoad = 14; // 01H-0EH must read back as written

// The register counts the device link's register read takes for the two reads.
inline constexpr int kFirstReadCount = 62;
inline constexpr int kSecondReadCount = 8;

using RowValues = std::array<int, kRowCount>;

// Whether the first reply of a Read holds registers 00H-17H.
bool firstReplyComplete(const cardlink::ReadReply& first);
// The register image of the two replies, or nothing unless both are complete.
std::optional<QByteArray> joinRegisterImage(const cardlink::ReadReply& first,
                                            const cardlink::ReadReply& second);

// The values an image gives the rows, each masked to the bits the row takes from its register;
// nothing for a row the image leaves alone (the chip revision when the image says 0). The image
// must hold at least kImageLength bytes; bytes beyond are ignored.
std::array<std::optional<int>, kRowCount> rowsFromImage(const QByteArray& image);

// The rows as a register image leaves them once every row has been refreshed: the rows take the
// image's values, then each bit row folds its bits back into its whole-register row.
RowValues rowsAfterImage(const QByteArray& image, const RowValues& before);

// The sum of the image's first kImageLength bytes.
int checkSum(const QByteArray& image);

// Registers 01H-17H from their whole-register rows.
QByteArray loadBlock(const RowValues& rows);

// Whether the read-back after a Load shows registers 01H-0EH as the block wrote them.
bool loadReadBackMatches(const cardlink::ReadReply& back, const QByteArray& block);

} // namespace digitiser
