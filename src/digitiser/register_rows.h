#pragma once

// The digitiser's registers 00H-19H as the editor shows them: 56 rows on four tabs, one row per
// register or per bit field of a register. Row k is element k of the bit-field array ucBitsField1.
// Everything the editor knows about a row lives in kRows: its grid texts, which bits it shows and
// lets the user toggle, which bits it takes from a register image, how it folds back into the row
// that carries its whole register, what stands beside it in the Control column, and what it writes.

#include "editor_window.h"
#include "register_grid.h"

#include <QtGlobal>

#include <array>

namespace digitiser {

// The chip's bus address bits, shown by the editor and the single-register dialog.
inline constexpr char kDevAddrText[] = "1 0 0 1 1 0 0 0";

inline constexpr int kRowCount = 56;
inline constexpr int kRegisterCount = 26; // 00H-19H

// The rows a refresh keeps in line: all but the chip revision (row 0) and the read-only test
// registers 18H and 19H (rows 54 and 55), which have no companions and are never written.
inline constexpr int kFirstRefreshedRow = 1;
inline constexpr int kLastRefreshedRow = 53;

// How the companions of a row follow its value when the row is refreshed.
enum class Refresh : quint8 {
    None,
    PllDivisor,   // txtPLLc := N = 01H * 16 + 02H \ 16, then HScrlPLL := N
    VcoRange,     // cbo03_1 := bits 7-6 as "0" to "3"
    ChargePump,   // cbo03_2 := bits 5-3 as "0" to "7"
    Phase,        // HScrlPhA and txtPhAdj := bits 7-3 as 0 to 31
    ValueBar,     // the bar := the value
    Gain,         // CheckContr, GainsDirty, then the colour bar := the value
    Offset,       // CheckBri, OffsetsDirty, then the colour bar := the value
    Description,  // the description box shows whenSet or whenClear by testBit
    SogThreshold, // HScrl10 := bits 7-3, txt10 := the bar's value
    Bandwidth,    // cbo15_2 := the list entry of bits 2-1
};

// What a refreshed row writes while "Load Register On Change" is ticked.
enum class Write : quint8 {
    None,   // nothing (chip revision, the read-only status and test registers)
    Row,    // its register := the row's value
    Holder, // its register := the value of the row that carries the whole register
};

// The looks of one bit box, as the characters of RegisterRow::bits.
using controls::kBitEditable; // shown, the user may toggle it
using controls::kBitFixed;    // shown, not clickable
using controls::kBitHidden;   // not part of the row: gray, blank, disabled
using controls::kBitReadOnly; // shown, not clickable, marked read-only

// The Name cell keeps the grid's text colour.
inline constexpr quint32 kGridTextColour = 0;

struct RegisterRow {
    quint8 reg;
    const char* address; // Address cell
    const char* name;    // Name cell
    quint32 nameColour;  // &HBBGGRR text colour of the Name cell, or kGridTextColour
    const char* bits;    // looks of bits 7 down to 0
    bool readouts;       // decimal and hexadecimal read-outs shown
    quint8 fromImage;    // the bits the row takes from its register's byte in a register image
    quint8 merge;        // the bits a refresh folds back into the whole-register row (0: none)
    Refresh refresh;
    const char* control; // the companion in the Control column (the one the row drives), or none
    quint8 testBit;      // Description rows: the bit whose state picks the text
    const char* whenSet;
    const char* whenClear;
    const char* gridText; // a fixed text in the Control cell, or none
    Write write;
};

// clang-format off
inline constexpr std::array<RegisterRow, kRowCount> kRows{{
    // Tab 1, registers 00H-0DH.
    {0x00, "00", "Chip Revision", kGridTextColour, "FFFFFFFF", true, 0xFF, 0, Refresh::None, nullptr, 0, nullptr, nullptr, nullptr, Write::None},
    {0x01, "01", "PLL Divisor(MSB)", kGridTextColour, "EEEEEEEE", true, 0xFF, 0, Refresh::PllDivisor, "HScrlPLL", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x02, "02", "PLL Divisor(LSB)", kGridTextColour, "EEEEFFFF", true, 0xF0, 0, Refresh::PllDivisor, "txtPLLc", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x03, "03", "VCO Range", kGridTextColour, "EEFFFFFF", true, 0xF8, 0, Refresh::VcoRange, "cbo03_1", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x03, "", "Charge Pump", kGridTextColour, "HHEEEHHH", false, 0x38, 0, Refresh::ChargePump, "cbo03_2", 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x04, "04", "Phase Adjust", kGridTextColour, "EEEEEFFF", true, 0xFF, 0, Refresh::Phase, "HScrlPhA", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x05, "05", "Clamp Placement", kGridTextColour, "EEEEEEEE", true, 0xFF, 0, Refresh::ValueBar, "HScrlClPl", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x06, "06", "Clamp Duration", kGridTextColour, "EEEEEEEE", true, 0xFF, 0, Refresh::ValueBar, "HScrlClDur", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x07, "07", "Hsync Out Width", kGridTextColour, "EEEEEEEE", true, 0xFF, 0, Refresh::ValueBar, "HScrlHsync", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x08, "08", "Red Gain", 0x0000FF, "EEEEEEEE", true, 0xFF, 0, Refresh::Gain, "HScrlCR", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x09, "09", "Green Gain", 0x007F00, "EEEEEEEE", true, 0xFF, 0, Refresh::Gain, "HScrlCG", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x0A, "0A", "Blue Gain", 0xFF0000, "EEEEEEEE", true, 0xFF, 0, Refresh::Gain, "HScrlCB", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x0B, "0B", "Red Offset", 0x0000FF, "EEEEEEEF", true, 0xFE, 0, Refresh::Offset, "HScrlBrR", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x0C, "0C", "Green Offset", 0x007F00, "EEEEEEEF", true, 0xFE, 0, Refresh::Offset, "HScrlBrG", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x0D, "0D", "Blue Offset", 0xFF0000, "EEEEEEEF", true, 0xFE, 0, Refresh::Offset, "HScrlBrB", 0, nullptr, nullptr, nullptr, Write::Row},

    // Tab 2, registers 0EH and 0FH bit by bit.
    {0x0E, "0E", "Hsync Pol Override", kGridTextColour, "EFFFFFFF", true, 0xFF, 0, Refresh::Description, "txt0E_7", 0x80, "Pol set by next bit", "Chip Selects Hsync Pol", nullptr, Write::Row},
    {0x0E, "", "Hsync Input Pol", kGridTextColour, "HEHHHHHH", false, 0x40, 0x40, Refresh::Description, "txt0E_6", 0x40, "Active High", "Active Low", nullptr, Write::Holder},
    {0x0E, "", "Hsync Output Pol", kGridTextColour, "HHEHHHHH", false, 0x20, 0x20, Refresh::Description, "txt0E_5", 0x20, "Active Low", "Active High", nullptr, Write::Holder},
    {0x0E, "", "Act Hsync Override", kGridTextColour, "HHHEHHHH", false, 0x10, 0x10, Refresh::Description, "txt0E_4", 0x10, "Hsync set by next bit", "Chip Selects Hsync", nullptr, Write::Holder},
    {0x0E, "", "Act Hsync Select", kGridTextColour, "HHHHEHHH", false, 0x08, 0x08, Refresh::Description, "txt0E_3", 0x08, "Sync On Green(SOG)", "Raw Hsync", nullptr, Write::Holder},
    {0x0E, "", "Vsync Output Pol", kGridTextColour, "HHHHHEHH", false, 0x04, 0x04, Refresh::Description, "txt0E_2", 0x04, "Same as Vsync In", "Inverse of Vsync In", nullptr, Write::Holder},
    {0x0E, "", "Act Vsync Override", kGridTextColour, "HHHHHHEH", false, 0x02, 0x02, Refresh::Description, "txt0E_1", 0x02, "Vsync set by next bit", "Chip Selects Vsync", nullptr, Write::Holder},
    {0x0E, "", "Act Vsync Select", kGridTextColour, "HHHHHHHE", false, 0x01, 0x01, Refresh::Description, "txt0E_0", 0x01, "Sync On Green(SOG)", "Raw Vsync", nullptr, Write::Holder},
    {0x0F, "0F", "Clamp Function", kGridTextColour, "EFFFFFFF", true, 0xFE, 0, Refresh::Description, "txt0F_7", 0x80, "Clamp", "Hsync", nullptr, Write::Row},
    {0x0F, "", "Clamp Polarity", kGridTextColour, "HEHHHHHH", false, 0x40, 0x40, Refresh::Description, "txt0F_6", 0x40, "Active Low", "Active High", nullptr, Write::Holder},
    {0x0F, "", "Coast Select", kGridTextColour, "HHEHHHHH", false, 0x20, 0x20, Refresh::Description, "txt0F_5", 0x20, "Vsync", "Coast", nullptr, Write::Holder},
    {0x0F, "", "Coast Override", kGridTextColour, "HHHEHHHH", false, 0x10, 0x10, Refresh::Description, "txt0F_4", 0x10, "Use Next Bit", "Chip Selects Polarity", nullptr, Write::Holder},
    {0x0F, "", "Coast Polarity", kGridTextColour, "HHHHEHHH", false, 0x08, 0x08, Refresh::Description, "txt0F_3", 0x08, "Active High", "Active Low", nullptr, Write::Holder},
    {0x0F, "", "Power Mode", kGridTextColour, "HHHHHEHH", false, 0x04, 0x04, Refresh::Description, "txt0F_2", 0x04, "Enable", "Disable", nullptr, Write::Holder},
    {0x0F, "", "PWRDN", kGridTextColour, "HHHHHHEH", false, 0x02, 0x02, Refresh::Description, "txt0F_1", 0x02, "Normal Operation", "Powered Down", nullptr, Write::Holder},

    // Tab 3, registers 10H-14H.
    {0x10, "10", "SOG Threshold", kGridTextColour, "EEEEEFFF", true, 0xFE, 0, Refresh::SogThreshold, "HScrl10", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x10, " ", "Red Clamp Select", kGridTextColour, "HHHHHEHH", false, 0x04, 0x04, Refresh::Description, "txt10_2", 0x04, "Midscale", "Ground", nullptr, Write::Holder},
    {0x10, " ", "Blue Clamp Select", kGridTextColour, "HHHHHHEH", false, 0x02, 0x02, Refresh::Description, "txt10_1", 0x02, "Midscale", "Ground", nullptr, Write::Holder},
    {0x10, " ", "Test", kGridTextColour, "HHHHHHHE", false, 0x01, 0x01, Refresh::None, nullptr, 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x11, "11", "Sync Separator Threshold", kGridTextColour, "EEEEEEEE", true, 0xFF, 0, Refresh::ValueBar, "HScrl11", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x12, "12", "Pre-Coast", kGridTextColour, "EEEEEEEE", true, 0xFF, 0, Refresh::ValueBar, "HScrl12", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x13, "13", "Post-Coast", kGridTextColour, "EEEEEEEE", true, 0xFF, 0, Refresh::ValueBar, "HScrl13", 0, nullptr, nullptr, nullptr, Write::Row},
    {0x14, "14", "Hsync Detect", kGridTextColour, "RFFFFFFF", true, 0xFF, 0, Refresh::Description, "txt14_7", 0x80, "Present", "Absent", nullptr, Write::None},
    {0x14, " ", "Active Hsync ", kGridTextColour, "HRHHHHHH", false, 0x40, 0, Refresh::Description, "txt14_6", 0x40, "From sync-on-green", "External Hsync", nullptr, Write::None},
    {0x14, " ", "Hsync Polarity", kGridTextColour, "HHRHHHHH", false, 0x20, 0, Refresh::Description, "txt14_5", 0x20, "Active High", "Active Low", nullptr, Write::None},
    {0x14, " ", "Vsync Detect", kGridTextColour, "HHHRHHHH", false, 0x10, 0, Refresh::Description, "txt14_4", 0x10, "Present", "Absent", nullptr, Write::None},
    {0x14, " ", "Active Vsync", kGridTextColour, "HHHHRHHH", false, 0x08, 0, Refresh::Description, "txt14_3", 0x08, "From Sync separator", "External Vsync", nullptr, Write::None},
    {0x14, " ", "Vsync Polarity", kGridTextColour, "HHHHHRHH", false, 0x04, 0, Refresh::Description, "txt14_2", 0x04, "Active Low", "Active High", nullptr, Write::None},
    {0x14, " ", "SOG Detect", kGridTextColour, "HHHHHHRH", false, 0x02, 0, Refresh::Description, "txt14_1", 0x02, "Detected", "Not Detected", nullptr, Write::None},
    {0x14, " ", "Detected COAST Polarity", kGridTextColour, "HHHHHHHR", false, 0x01, 0, Refresh::Description, "txt14_0", 0x01, "Active High", "Active Low", nullptr, Write::None},

    // Tab 4, registers 15H-19H.
    {0x15, "15", "Channel Mode", kGridTextColour, "EFFFFFFF", true, 0xFF, 0, Refresh::Description, "txt15_7", 0x80, "Dual Channel (48 bit)", "Single Channel (24 bit)", nullptr, Write::Row},
    {0x15, " ", "Output Mode", kGridTextColour, "HEHHHHHH", false, 0x40, 0x40, Refresh::Description, "txt15_6", 0x40, "Parallel", "Interleaved", nullptr, Write::Holder},
    {0x15, " ", "Output Port Phase", kGridTextColour, "HHEHHHHH", false, 0x20, 0x20, Refresh::Description, "txt15_5", 0x20, "First pixel to Port B", "First pixel to Port A", nullptr, Write::Holder},
    {0x15, " ", " 4:2:2 Output Mode", kGridTextColour, "HHHEHHHH", false, 0x10, 0x10, Refresh::Description, "txt15_4", 0x10, "4:2:2", "4:4:4", nullptr, Write::Holder},
    {0x15, " ", "Input Mux Select", kGridTextColour, "HHHHEHHH", false, 0x08, 0x08, Refresh::Description, "txt15_3", 0x08, "Channel 1", "Channel 0", nullptr, Write::Holder},
    {0x15, " ", "Input Bandwidth", kGridTextColour, "HHHHHEEH", false, 0x06, 0x06, Refresh::Bandwidth, "cbo15_2", 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x15, " ", "External Clock", kGridTextColour, "HHHHHHHE", false, 0x01, 0x01, Refresh::Description, "txt15_0", 0x01, "Use External Clock", "Use Internal PLL", nullptr, Write::Holder},
    {0x16, "16", "Test Register 1", kGridTextColour, "EEEEEEEE", true, 0xFF, 0, Refresh::None, nullptr, 0, nullptr, nullptr, "Must be set to 11111110", Write::Row},
    {0x17, "17", "Test Register 2", kGridTextColour, "EEEEEEEE", true, 0xFF, 0, Refresh::None, nullptr, 0, nullptr, nullptr, "Must be set to 00000000", Write::Row},
    {0x18, "18", "Test Register 3", kGridTextColour, "RRRRRRRR", true, 0xFF, 0, Refresh::None, nullptr, 0, nullptr, nullptr, "Read only", Write::None},
    {0x19, "19", "Test Register 4", kGridTextColour, "RRRRRRRR", true, 0xFF, 0, Refresh::None, nullptr, 0, nullptr, nullptr, "Read only", Write::None},
}};
// clang-format on

// The value bars of the rows that hold a number: the bar's position p puts p * weight into the row,
// plus the row's own bits under kept (bits below the bar's field that the row keeps). The bar is the
// row's control; the read-out, where there is one, shows the row's value divided by weight (= p).
struct ValueBarRule {
    int row;
    int weight;
    quint8 kept;
    const char* readout;
};
inline constexpr std::array<ValueBarRule, 8> kValueBars{{
    {5, 8, 0x00, "txtPhAdj"}, // bits 7-3; bits 2-0 become 0
    {6, 1, 0x00, nullptr},
    {7, 1, 0x00, nullptr},
    {8, 1, 0x00, nullptr},
    {30, 8, 0x07, "txt10"}, // bits 7-3; bits 2-0 are rows of their own and stay
    {34, 1, 0x00, nullptr},
    {35, 1, 0x00, nullptr},
    {36, 1, 0x00, nullptr},
}};

// The colour rows, red, green and blue: the gains 08H-0AH and the offsets 0BH-0DH.
inline constexpr std::array<int, 3> kGainRows{9, 10, 11};
inline constexpr std::array<int, 3> kOffsetRows{12, 13, 14};
// A gain steps up only from below kGainTop; an offset only from below kOffsetTop (its bit 0 is no
// part of it); both step down only from above 0.
inline constexpr int kGainTop = 255;
inline constexpr int kOffsetTop = 254;

// The PLL divisor N (12 bits) is split over 01H (bits 11-4) and bits 7-4 of 02H; its bar reaches one
// beyond the largest N, a position that moves neither row.
inline constexpr int kPllLimit = 4096;
inline constexpr int pllDivisor(int high, int low) {
    return high * 16 + low / 16;
}

// One tab: its frame and grid, the rows it shows, and the grid's design sizes in twips.
using shell::RegisterTab;

inline constexpr std::array<RegisterTab, 4> kTabs{{
    {"fraT1", "FlexGr1", "00 - 0DH", 0, 14, 16, {400, 1798, 2598, 2448}, 326},
    {"fraT2", "FlexGr2", "0EH - OFH", 15, 29, 16, {500, 1955, 2555, 2255}, 326},
    {"fraT3", "FlexGr3", "10H - 14H", 30, 44, 16, {480, 1961, 2581, 2221}, 320},
    {"fraT4", "FlexGr4", "15H - 19H", 45, 55, 12, {500, 1955, 2555, 2255}, 342},
}};

// The list of the input-bandwidth combo, by bits 2-1 of 15H.
inline constexpr std::array<const char*, 4> kBandwidthEntries{"75 MHz", "150 MHz", "300 MHz", "500 MHz"};

// The row that carries the whole value of register reg: the first row of that register.
constexpr int wholeRegisterRow(int reg) {
    for (int k = 0; k < kRowCount; ++k)
        if (kRows[k].reg == reg) return k;
    return -1;
}

// The row that carries the whole value of row k's register (k itself for a whole-register row).
constexpr int holderOf(int k) {
    return wholeRegisterRow(kRows[k].reg);
}

// The value bar rule of row k, or none.
constexpr const ValueBarRule* valueBarOf(int k) {
    for (const ValueBarRule& rule : kValueBars)
        if (rule.row == k) return &rule;
    return nullptr;
}

// The first row whose companions follow the rule r.
constexpr int rowOf(Refresh r) {
    for (int k = 0; k < kRowCount; ++k)
        if (kRows[k].refresh == r) return k;
    return -1;
}

// The tab (0 to 3) that shows row k.
constexpr int tabOf(int k) {
    return shell::tabOfRow(kTabs, k);
}

// The grid row of row k (row 0 of a grid holds the headers).
constexpr int gridRowOf(int k) {
    return shell::gridRowOfRow(kTabs, k);
}

// The text a Description row shows for the value v.
constexpr const char* descriptionOf(int k, int v) {
    return (v & kRows[k].testBit) == kRows[k].testBit ? kRows[k].whenSet : kRows[k].whenClear;
}

// The holder's value after row k's own bits (value v) were folded back into it.
constexpr int mergedHolder(int k, int v, int holderValue) {
    return (holderValue & (255 - kRows[k].merge)) + v;
}

} // namespace digitiser
