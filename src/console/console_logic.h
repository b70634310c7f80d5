#pragma once

// The console's arithmetic, apart from its window: the register bytes each value bar stands for (the
// same bytes a step writes, Default writes and Save stores), the customer preset record that Save
// copies into the card memory, and where that record goes.

#include "preset_row.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace console {

// The value bars that write registers (brightness moves the three colour bars instead).
enum class Bar { Coarse, Phase, Contrast, R, G, B, HPoz, VPoz };

// The eight bars in the order Save handles their changed flags.
inline constexpr std::array<Bar, 8> kSaveOrder{Bar::Coarse, Bar::Phase, Bar::Contrast, Bar::R,
                                               Bar::G,      Bar::B,     Bar::HPoz,     Bar::VPoz};

// What a bar shows: its position counted from Min, and its bounds.
struct BarReading {
    int value = 0;
    int min = 0;
    int max = 0;
};

// One register write: selector, register and byte (0 to 255).
struct RegisterWrite {
    int selector = 0;
    int reg = 0;
    int value = 0;
    bool operator==(const RegisterWrite&) const = default;
};

// The largest PLL divisor and horizontal start the registers hold.
inline constexpr int kMaxDivisor = 4095;
inline constexpr int kMaxHStart = 511;

// The registers a bar writes, in order, with their bytes. reg33Upper gives bits 7-1 of register 33h
// for the horizontal position. A divisor or a start outside what the registers hold is brought to
// the nearest value they hold, and every byte to 0..255, so nothing out of range is ever sent.
QList<RegisterWrite> barWrites(Bar bar, BarReading reading, int reg33Upper);

// The preset column of a register write (01 to 17H for the digitiser, 32H to 39H for the
// transmitter's data-enable registers).
presetsdb::RegisterColumn columnOfWrite(const RegisterWrite& write);

// The 18 columns Default copies from tblDefValues into tblCustValues, in order.
// clang-format off
inline constexpr std::array<presetsdb::RegisterColumn, 18> kDefaultColumns{
    presetsdb::RegisterColumn::R01,  presetsdb::RegisterColumn::R02,  presetsdb::RegisterColumn::R04,
    presetsdb::RegisterColumn::R05,  presetsdb::RegisterColumn::R06,  presetsdb::RegisterColumn::R08,
    presetsdb::RegisterColumn::R09,  presetsdb::RegisterColumn::R0AH, presetsdb::RegisterColumn::R0BH,
    presetsdb::RegisterColumn::R0CH, presetsdb::RegisterColumn::R0DH, presetsdb::RegisterColumn::R32H,
    presetsdb::RegisterColumn::R33H, presetsdb::RegisterColumn::R34H, presetsdb::RegisterColumn::R36H,
    presetsdb::RegisterColumn::R37H, presetsdb::RegisterColumn::R38H, presetsdb::RegisterColumn::R39H};
// clang-format on

// Register columns of a preset row that the card memory's record leaves out.
inline constexpr std::array<presetsdb::RegisterColumn, 4> kColumnsNotInRecord{
    presetsdb::RegisterColumn::R14H, presetsdb::RegisterColumn::R16H, presetsdb::RegisterColumn::R17H,
    presetsdb::RegisterColumn::R35H};

// The 30-byte record of a customer preset row: its register columns in ordinal order without
// kColumnsNotInRecord. Nothing when a column of the record is empty or not a whole number from 0 to
// 255; badColumn then names the first such column.
std::optional<QByteArray> customerPresetRecord(const presetsdb::PresetRow& row, QString* badColumn = nullptr);

// The card memory address of a resolution's record, or nothing when its slot does not lie inside
// the preset area (a code below 16 would land on the version stamp and the service record).
std::optional<int> recordAddressOfCode(int resolutionCode);

// Window rules of the console's load.
// The default PLL divisor of a preset: "01" x 16 + ("02" And F0h) \ 16.
int divisorOf(int reg01, int reg02);
// The horizontal start: 32h + (33h bit 0) x 256.
int hStartOf(int reg32, int reg33);

} // namespace console
