#pragma once

// The single-register dialog's rules as plain functions: which texts name a register, which bits a
// Load keeps, which editor row carries a register, and how a register's new value spreads over the
// editor's rows.

#include "register_image.h"

#include <QString>

#include <array>
#include <optional>

namespace digitiser {

// The register list of the dialog, in list order (14H, the read-only status, is left out).
inline constexpr std::array<const char*, 22> kRLRegEntries{"01", "02", "03", "04", "05", "06", "07", "08",
                                                           "09", "0A", "0B", "0C", "0D", "0E", "0F", "10",
                                                           "11", "12", "13", "15", "16", "17"};

// The highest register address of the chip; the dialog takes 00H to this.
inline constexpr int kLastChipRegister = 0x19;

// The register a typed or chosen text names: hexadecimal digits only (blanks around them allowed),
// 00H-19H. Nothing for any other text, so no other byte ever reaches a command frame.
std::optional<int> registerOfText(const QString& text);

// The bits of register reg that a Load keeps; the others are cleared before it writes.
int keptBits(int reg);

// The editor row that carries the whole byte of register reg for the dialog, or -1 when the dialog
// leaves the editor's rows alone (00H, 14H and 16H-19H).
int registerEditorIndex(int reg);

// The rows after register reg took the value: its whole-register row holds the value, each of its bit
// rows its own bits of it. Rows of other registers stay as they were; so do all rows for a register
// without an editor row.
RowValues spreadRegister(const RowValues& rows, int reg, int value);

} // namespace digitiser
