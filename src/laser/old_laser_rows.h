#pragma once

// The old laser driver's eight register bytes as the 23 rows of its editor's grid: which register
// and bits each row shows, where a bit-field row's bits are merged, its state texts and value pair,
// and the pure functions between the rows and the 8-byte settings image.
//
// A row's value keeps its bits at their register positions; a bit-field row holds the register
// masked to its own bits, never a shifted number.

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace laser {

inline constexpr int kOldRowCount = 23;
inline constexpr int kOldImageLength = 8;

using OldRowValues = std::array<int, kOldRowCount>;

// Bit boxes, bit 7 first: E shown and clickable, R shown but not clickable, H hidden.
inline constexpr char kBitEditable = 'E';
inline constexpr char kBitReadOnly = 'R';
inline constexpr char kBitHidden = 'H';

// The value box and bar of a row, and how the box shows the field value v.
enum class ValueText { Decimal, BiasCurrent, ModulationCurrent };
struct ValuePair {
    const char* box;
    const char* bar;
    int max;
    int shift; // v = (row value >> shift) & max
    int keep;  // the row's bits a move of the bar keeps (a whole-register row's other fields)
    ValueText text;
};

struct OldLaserRow {
    const char* address; // the register number on its first row, else a blank
    const char* name;
    int reg;            // register 1 to 8: byte reg of the image
    int mask;           // the register bits this row takes from the image
    const char* bits;   // bit 7 first
    int owner;          // the whole-register row a bit-field row merges into; -1 for a whole-register row
    const char* textOn; // state texts for the row's field bit, or nullptr
    const char* textOff;
    bool coloured;  // the state cell turns pale green while the bit is set
    ValuePair pair; // pair.box == nullptr: no value pair
};

inline constexpr ValuePair kNoPair{nullptr, nullptr, 0, 0, 0, ValueText::Decimal};

// clang-format off
inline constexpr std::array<OldLaserRow, kOldRowCount> kOldRows{{
    {"1", "VCSEL Bias Output Current", 1, 255, "RREEEEEE", -1, nullptr, nullptr, false,
     {"txt1", "HScrl1", 63, 0, 0, ValueText::BiasCurrent}},
    {"2", "Range", 2, 64, "HEHHHHHH", 2, "High Range(5-15mA)", "Low Range(2-12mA)", false, kNoPair},
    {" ", "VCSEL Modulation Output Current", 2, 127, "RREEEEEE", -1, nullptr, nullptr, false,
     {"txt2", "HScrl2", 63, 0, 192, ValueText::ModulationCurrent}},
    {"3", "VCSEL Modulation Current Tempco", 3, 255, "RREEEEEE", -1, nullptr, nullptr, false,
     {"txt3", "HScrl3", 63, 0, 0, ValueText::Decimal}},
    {"4", "Activity Over Ride", 4, 128, "EHHHHHHH", 8, "Can disable output current driver",
     "Can't disable output current driver", false, kNoPair},
    {" ", "Force Control", 4, 64, "HEHHHHHH", 8, "Disabled", "Enabled", false, kNoPair},
    {" ", "Zero or One Output", 4, 32, "HHEHHHHH", 8, "Modulation Output Current", "Bias Output Current", false,
     kNoPair},
    {" ", "Clear Registers", 4, 16, "HHHEHHHH", 8, "Clear Registers", "Disabled", false, kNoPair},
    {" ", "Channel 1 Duty Cycle Adjust", 4, 255, "RRRREEEE", -1, nullptr, nullptr, false,
     {"txt4", "HScrl4", 15, 0, 240, ValueText::Decimal}},
    {"5", "Test", 5, 128, "RHHHHHHH", 12, "Read only", "Read only", false, kNoPair},
    {" ", "Boost Level Adjust", 5, 56, "HHEEEHHH", 12, nullptr, nullptr, false,
     {"txt5", "HScrl5", 7, 3, 0, ValueText::Decimal}},
    {" ", "Damping Control", 5, 4, "HHHHHEHH", 12, "Enable", "Disable", false, kNoPair},
    {" ", "Positive Control", 5, 255, "RRRRRREE", -1, nullptr, nullptr, false,
     {"txt5_1", "HScrl5_1", 3, 0, 252, ValueText::Decimal}},
    {"6", "Channel 3 Duty Cycle  Adjust", 6, 240, "EEEEHHHH", 14, nullptr, nullptr, false,
     {"txt6_1", "HScrl6_1", 15, 4, 0, ValueText::Decimal}},
    {" ", "Channel 2 Duty Cycle Adjust", 6, 255, "RRRREEEE", -1, nullptr, nullptr, false,
     {"txt6_2", "HScrl6_2", 15, 0, 240, ValueText::Decimal}},
    {"7", "Channel 4 Duty Cycle Adjust", 7, 15, "RRRREEEE", -1, nullptr, nullptr, false,
     {"txt7", "HScrl7", 15, 0, 0, ValueText::Decimal}},
    {"8", "Enable Laser", 8, 128, "RHHHHHHH", 22, "Enabled", "Disabled", true, kNoPair},
    {" ", "Power On Reset Lanched", 8, 32, "HHEHHHHH", 22, "", "Clear", false, kNoPair},
    {" ", "Enable Channel 4", 8, 16, "HHHEHHHH", 22, "Channel 4 Enabled", "Channel 4 Disabled", true, kNoPair},
    {" ", "Enable Channel 3", 8, 8, "HHHHEHHH", 22, "Channel 3 Enabled", "Channel 3 Disabled", true, kNoPair},
    {" ", "Enable Channel 2", 8, 4, "HHHHHEHH", 22, "Channel 2 Enabled", "Channel 2 Disabled", true, kNoPair},
    {" ", "Enable Channel 1", 8, 2, "HHHHHHEH", 22, "Channel 1 Enabled", "Channel 1 Disabled", true, kNoPair},
    {" ", "Enable Remainder", 8, 255, "RRRRRRRE", -1, "Enable All", "Disabled", false, kNoPair},
}};
// clang-format on

// The rows whose values are the image's bytes 1 to 8, in order.
inline constexpr std::array<int, kOldImageLength> kWholeRegisterRows{0, 2, 3, 8, 12, 14, 15, 22};

// The built-in row values of "&Default Settings".
inline constexpr OldRowValues kOldLaserDefaults{9,  0,   13,  24, 0,   0, 0,  0, 15, 0, 16, 0,
                                                16, 240, 255, 15, 128, 0, 16, 8, 4,  2, 159};

// Pale green behind a set channel bit (&HBBGGRR).
inline constexpr quint32 kEnabledColour = 13500365;

// The field bit a single-bit row's state text follows: its own bit, or bit 0 for row 22.
int stateBitMask(int row);
bool isWholeRegisterRow(int row);
// The field value of a value row, shifted down to bit 0.
int fieldValue(int row, int rowValue);

// The 8-byte image of the whole-register rows.
QByteArray composeImage(const OldRowValues& rows);
// Every row's value from an image: the first 8 bytes, each row's mask applied. Nothing when the image
// is shorter than 8 bytes, so no row is ever half updated.
std::optional<OldRowValues> rowsFromImage(const QByteArray& image);
// Whether a read-back confirms a written image: bytes 1-4 and 6-7 equal, byte 5 equal but for its
// read-only bit 7; byte 8 is not compared. A read-back shorter than 8 bytes confirms nothing.
bool loadReadBackMatches(const QByteArray& written, const QByteArray& readBack);
// Whether an image sets "Clear Registers" (bit 4 of byte 4).
bool clearsRegisters(const QByteArray& image);

// The bias current in mA of a 6-bit code, always with two decimals ("1.95" to "8.09"); empty outside
// 0 to 63.
QString TextTable1(int i);
// The modulation current in mA of a 6-bit code plus off (3 for the high range, 0 for the low one),
// with as many decimals as needed and the user's decimal separator; empty outside 0 to 63.
QString TextTable2(int i, int off);

} // namespace laser
