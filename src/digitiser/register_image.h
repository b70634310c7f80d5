#pragma once

// The digitiser's register data as they travel between the card, the editor and other windows,
// one byte per register: the register image, registers 00H-19H (26 bytes), and the load block,
// registers 01H-17H (23 bytes). How the chip is read and a load checked is the link's
// (cardlink::kDigitiserChip); here the image and the block meet the editor's rows.

#include "register_chips.h"
#include "register_rows.h"

#include <QByteArray>

#include <array>
#include <optional>

namespace digitiser {

inline constexpr int kImageLength = cardlink::kDigitiserChip.imageLength();
static_assert(kImageLength == kRegisterCount);
inline constexpr int kLoadBlockFirst = cardlink::kDigitiserLoadBlockFirst;
inline constexpr int kLoadBlockLength = cardlink::kDigitiserChip.loadBlockLength;

using RowValues = std::array<int, kRowCount>;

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

} // namespace digitiser
