/*
 * Maps register addresses to editor rows. A typed hexadecimal address becomes a register number,
 * and a register's value is spread over the editor rows of that register. Only registers 01H-15H,
 * without the status register 14H, have rows that follow the dialog; all other registers leave the
 * rows unchanged.
 */
#include "rlreg_logic.h"

#include "value_conversions.h"

#include <algorithm>

namespace digitiser {

namespace {
// The registers whose unused bits a Load clears, with the bits they keep.
struct KeptBits {
    int reg;
    int bits;
};
constexpr KeptBits kKeptBits[] = {{0x02, 0xF0}, {0x03, 0xF8}, {0x04, 0xF8}, {0x0B, 0xFE},
                                  {0x0C, 0xFE}, {0x0D, 0xFE}, {0x0F, 0xFE}, {0x10, 0xFE}};

// The registers whose editor rows follow the dialog.
constexpr int kFirstFollowed = 0x01;
constexpr int kLastFollowed = 0x15;
constexpr int kStatusRegister = 0x14;

} // namespace

std::optional<int> registerOfText(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty()) return std::nullopt;
    int reg = 0;
    for (QChar c : digits) {
        const int d = cardlink::HexDigit(c);
        if (d < 0) return std::nullopt;
        reg = reg * 16 + d;
        // Rejecting once past kLastChipRegister also keeps long digit strings from overflowing.
        if (reg > kLastChipRegister) return std::nullopt;
    }
    return reg;
}

int keptBits(int reg) {
    const auto* found = std::find_if(std::begin(kKeptBits), std::end(kKeptBits),
                                     [reg](const KeptBits& k) { return k.reg == reg; });
    // Registers not listed keep all eight bits.
    return found == std::end(kKeptBits) ? 0xFF : found->bits;
}

int registerEditorIndex(int reg) {
    if (reg < kFirstFollowed || reg > kLastFollowed || reg == kStatusRegister) return -1;
    return wholeRegisterRow(reg);
}

RowValues spreadRegister(const RowValues& rows, int reg, int value) {
    RowValues spread = rows;
    const int holder = registerEditorIndex(reg);
    if (holder < 0) return spread;
    for (int k = 0; k < kRowCount; ++k) {
        if (kRows[k].reg != reg) continue;
        // Example: 0EH with value 0x45 gives row 15 0x45, row 16 0x40 and row 17 0.
        spread[k] = k == holder ? value : value & kRows[k].fromImage;
    }
    return spread;
}

} // namespace digitiser
