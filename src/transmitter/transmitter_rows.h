#pragma once

// The transmitter chip's registers 00h-0Eh and 32h-3Dh as the editor shows them: 43 rows on three
// tabs, one row per register or per bit field of a register. Row k is element k of the bit-field
// array ucBitsField1. A whole-register row holds the byte a write of its register sends; a field row
// holds its field's bits at their own places, and an edit of it is folded into the row that carries
// the whole register before anything is written.

#include "editor_window.h"

#include <QtGlobal>

#include <array>

namespace transmitter {

// The chip's bus address bits, shown above the tabs.
inline constexpr char kDevAddrText[] = " 0 1 1 1 0 0 0 x";

inline constexpr int kRowCount = 43;

// What a row does, beyond its meaning text, when it is refreshed or edited.
enum class Refresh : quint8 {
    None,
    VendorId,  // txt1 := 01h and 00h in hexadecimal
    DeviceId,  // txt3 := 03h and 02h in hexadecimal
    Msel,      // bits 6-4 held at 0 to 3, cbo09 follows
    DkBar,     // HScrl0A_1 and txt0A_1 := bits 7-5
    CtlBar,    // HScrl0A_2 and txt0A_2 := bits 3-1
    Rewrite,   // the row takes its own byte again (the reserved 0Ch-0Eh)
    DeDlyLow,  // HScrl32 and txt33 := DE_DLY from this row and bit 0 of row 29
    DeDlyHigh, // the same from row 28 and this row's bit 0
    DeTop,     // HScrl34 := the row
    DeCntLow,  // HScrl36 and txt37 := DE_CNT from this row and bits 2-0 of row 36
    DeCntHigh, // the same from row 35 and this row's bits 2-0
    DeLinLow,  // HScrl38 and txt39 := DE_LIN from this row and bits 2-0 of row 38
    DeLinHigh, // the same from row 37 and this row's bits 2-0
    HRes,      // txt3B := H_RES from row 39 and bits 3-0 of this row
    VRes,      // txt3D := V_RES from row 41 and bits 3-0 of this row
};

// What an edit of a row writes while "Load Register On Change" is ticked.
enum class Write : quint8 {
    None,   // nothing
    Holder, // its register := the byte of the row that carries the whole register, after the merge
    Edited, // its register := the byte the row held when the edit began
};

struct TransmitterRow {
    quint8 reg;
    const char* address; // Address cell
    const char* name;    // Name cell
    const char* bits;    // looks of bits 7 down to 0 (controls::kBitEditable and so on)
    bool readouts;       // decimal and hexadecimal read-outs shown
    quint8 fromImage;    // the bits the row takes from its register's byte in a register image
    int holder;          // the row that carries the whole register (the row itself for a whole row)
    quint8 merge;        // the bits an edit folds into the holder (0: none)
    Refresh refresh;
    quint8 testBit; // the bit whose state picks the meaning text (0: no text)
    const char* whenSet;
    const char* whenClear;
    const char* gridText; // a fixed text in the Control cell, or none
    Write write;
};

// clang-format off
inline constexpr std::array<TransmitterRow, kRowCount> kRows{{
    // Tab "00 - 07": identification, read only.
    {0x00, "00", "VEN_ID [7:0]", "RRRRRRRR", true, 0xFF, 0, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},
    {0x01, "01", "VEN_ID [15:8]", "RRRRRRRR", true, 0xFF, 1, 0, Refresh::VendorId, 0, nullptr, nullptr, "Read only", Write::None},
    {0x02, "02", "DEV_ID [7:0]", "RRRRRRRR", true, 0xFF, 2, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},
    {0x03, "03", "DEV_ID [15:8]", "RRRRRRRR", true, 0xFF, 3, 0, Refresh::DeviceId, 0, nullptr, nullptr, "Read only", Write::None},
    {0x04, "04", "REV_ID [7:0]", "RRRRRRRR", true, 0xFF, 4, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},
    {0x05, "05", "RESERVED", "RRRRRRRR", true, 0xFF, 5, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},
    {0x06, "06", "RESERVED", "RRRRRRRR", true, 0xFF, 6, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},
    {0x07, "07", "RESERVED", "RRRRRRRR", true, 0xFF, 7, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},

    // Tab "08 - 0EH": the control registers.
    {0x08, "08", "CTL_1_MODE : TDIS", "REFFFFFF", true, 0xFF, 8, 0, Refresh::None, 0x40, "T.M.D.S. circuitry disabled", "T.M.D.S. circuitry enabled", nullptr, Write::Holder},
    {0x08, " ", "           : VEN", "HHEHHHHH", false, 0x20, 8, 0x20, Refresh::None, 0x20, "VSYNC input in original state", "VSYNC input as a fixed low", nullptr, Write::Holder},
    {0x08, " ", "           : HEN", "HHHEHHHH", false, 0x10, 8, 0x10, Refresh::None, 0x10, "HSYNC input in original state", "HSYNC input as a fixed low", nullptr, Write::Holder},
    {0x08, " ", "           : DSEL", "HHHHEHHH", false, 0x08, 8, 0x08, Refresh::None, 0x08, "Single-ended", "Differential input", nullptr, Write::Holder},
    {0x08, " ", "           : BSEL", "HHHHHEHH", false, 0x04, 8, 0x04, Refresh::None, 0x04, " 24-bit w/single-edge clock", " 12-bit w/dual-edge clock", nullptr, Write::Holder},
    {0x08, " ", "           : EDGE", "HHHHHHEH", false, 0x02, 8, 0x02, Refresh::None, 0x02, "Rising edge of IDCK+", "Falling edge of IDCK+", nullptr, Write::Holder},
    {0x08, " ", "           : PD", "HHHHHHHE", false, 0x01, 8, 0x01, Refresh::None, 0x01, "Normal operation", "Power down", nullptr, Write::Holder},
    {0x09, "09", "CTL_2_MODE : VLOW", "RFFFFFFF", true, 0xFF, 15, 0, Refresh::None, 0x80, "Low-swing VREF analog input", "High-swing VREF analog input", nullptr, Write::None},
    {0x09, " ", "           : MSEL", "HEEEHHHH", false, 0x70, 15, 0x70, Refresh::Msel, 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x09, " ", "           : TSEL", "HHHHEHHH", false, 0x08, 15, 0x08, Refresh::None, 0x08, "MDI by monitoring HTPLG", "MDI by monitoring RSEN", nullptr, Write::Holder},
    {0x09, " ", "           : RSEN", "HHHHHRHH", false, 0x04, 15, 0, Refresh::None, 0x04, "Powered-on receiver detected", "Powered-on receiver not detected", nullptr, Write::None},
    {0x09, " ", "           : HTPLG", "HHHHHHRH", false, 0x02, 15, 0, Refresh::None, 0x02, "High level on EDGE/HTPLG (pin 9)", "Logic level on EDGE/HTPLG (pin 9)", nullptr, Write::None},
    {0x09, " ", "           : MDI", "HHHHHHHE", false, 0x01, 15, 0x01, Refresh::None, 0x01, "Remain same", "Level change", nullptr, Write::Holder},
    {0x0A, "0A", "CTL_3_MODE :  DK", "EEEFFFFR", true, 0xFE, 21, 0, Refresh::DkBar, 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x0A, " ", "           :  DKEN", "HHHEHHHH", false, 0x10, 21, 0x10, Refresh::None, 0x10, "Data de-skew enabled", "Data de-skew disabled", nullptr, Write::Holder},
    {0x0A, " ", "           :  CTL", "HHHHEEEH", false, 0x0E, 21, 0x0E, Refresh::CtlBar, 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x0B, "0B", "CFG", "RRRRRRRR", true, 0xFF, 24, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},
    {0x0C, "0C", "RESERVED", "RRRRRRRR", true, 0xFF, 25, 0, Refresh::Rewrite, 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x0D, "0D", "RESERVED", "RRRRRRRR", true, 0xFF, 26, 0, Refresh::Rewrite, 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x0E, "0E", "RESERVED", "RRRRRRRR", true, 0xFF, 27, 0, Refresh::Rewrite, 0, nullptr, nullptr, nullptr, Write::Holder},

    // Tab "32H -3DH": the data-enable generator and the measured resolution.
    {0x32, "32", "DE_DLY [7:0]", "EEEEEEEE", true, 0xFF, 28, 0, Refresh::DeDlyLow, 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x33, "33", "DE_CTL : DE_DLY [8]", "HHHHHHHE", false, 0x01, 32, 0x01, Refresh::DeDlyHigh, 0, nullptr, nullptr, "DE_DLY [8:0]", Write::Holder},
    {0x33, " ", "             : HS_POL", "HHHEHHHH", false, 0x10, 32, 0x10, Refresh::None, 0x10, "HSYNC active high", "HSYNC active low", nullptr, Write::Holder},
    {0x33, " ", "             : VS_POL", "HHEHHHHH", false, 0x20, 32, 0x20, Refresh::None, 0x20, "VSYNC active high", "VSYNC active low", nullptr, Write::Holder},
    {0x33, " ", "             : DE_GEN", "REFFRRRF", true, 0xFF, 32, 0, Refresh::None, 0x40, "DE generator enabled", "DE generator disabled", nullptr, Write::Holder},
    {0x34, "34", "DE_TOP", "REEEEEEE", true, 0xFF, 33, 0, Refresh::DeTop, 0, nullptr, nullptr, nullptr, Write::Edited},
    {0x35, "35", "RESERVED", "RRRRRRRR", true, 0xFF, 34, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},
    {0x36, "36", "DE_CNT [7:0]", "EEEEEEEE", true, 0xFF, 35, 0, Refresh::DeCntLow, 0, nullptr, nullptr, nullptr, Write::Holder},
    {0x37, "37", "DE_CNT [10:8]", "RRRRREEE", true, 0xFF, 36, 0, Refresh::DeCntHigh, 0, nullptr, nullptr, nullptr, Write::Edited},
    {0x38, "38", "DE_LIN [7:0]", "EEEEEEEE", true, 0xFF, 37, 0, Refresh::DeLinLow, 0, nullptr, nullptr, nullptr, Write::Edited},
    {0x39, "39", "DE_LIN [10:8]", "RRRRREEE", true, 0xFF, 38, 0, Refresh::DeLinHigh, 0, nullptr, nullptr, nullptr, Write::Edited},
    {0x3A, "3A", "H_RES [7:0]", "RRRRRRRR", true, 0xFF, 39, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},
    {0x3B, "3B", "H_RES [10:8]", "RRRRRRRR", true, 0xFF, 40, 0, Refresh::HRes, 0, nullptr, nullptr, nullptr, Write::None},
    {0x3C, "3C", "V_RES [7:0]", "RRRRRRRR", true, 0xFF, 41, 0, Refresh::None, 0, nullptr, nullptr, "Read only", Write::None},
    {0x3D, "3D", "V_RES [10:8]", "RRRRRRRR", true, 0xFF, 42, 0, Refresh::VRes, 0, nullptr, nullptr, nullptr, Write::None},
}};
// clang-format on

// The rows whose register the reserved 0Ch-0Eh are: their bits are editable only while "Load
// Register On Change" is ticked.
inline constexpr std::array<int, 3> kReservedRows{25, 26, 27};

// The MSEL field's list and the meaning of each entry (values 4 to 7 count as value - 4).
inline constexpr std::array<const char*, 4> kMselEntries{"0", "1", "2", "3"};
inline constexpr std::array<const char*, 4> kMselTexts{
    "Disabled. MSEN output high", "Outputs the MDI bit (interrupt)", "Outputs the RSEN bit (receiver detect)",
    "Outputs the HTPLG bit (hot plug detect)"};

// The value bars of the tabs: name, the row that drives it, its range.
struct BarDesign {
    const char* name;
    int max;
};
inline constexpr BarDesign kBarDk{"HScrl0A_1", 7};
inline constexpr BarDesign kBarCtl{"HScrl0A_2", 7};
inline constexpr BarDesign kBarDeDly{"HScrl32", 511};
inline constexpr BarDesign kBarDeTop{"HScrl34", 255};
inline constexpr BarDesign kBarDeCnt{"HScrl36", 2047};
inline constexpr BarDesign kBarDeLin{"HScrl38", 2047};

// One tab: its frame and grid, the rows it shows, and the sizes its build computes, in twips.
using TransmitterTab = shell::RegisterTab;

// Column widths and row heights in twips. The rows are the grids' heights shared out: tab 1 has
// 4735 twips for 14 rows, tabs 2 and 3 have 6535 for 22 and 18. The Address column is wide enough for
// its header, and the Control column of tab 2 for its longest meaning beside the MSEL combo.
inline constexpr std::array<TransmitterTab, 3> kTabs{{
    {"fraT0", "FlexGr0", "00 - 07", 0, 7, 9, {900, 1998, 2598, 2798}, 338},
    {"fraT1", "FlexGr1", "08 - 0EH", 8, 27, 21, {900, 1898, 2598, 4100}, 297},
    {"fraT2", "FlexGr2", "32H -3DH", 28, 42, 17, {900, 2065, 2565, 2665}, 362},
}};

// The tab (0 to 2) that shows row k.
constexpr int tabOf(int k) {
    return shell::tabOfRow(kTabs, k);
}

// The grid row of row k (row 0 of a grid holds the headers).
constexpr int gridRowOf(int k) {
    return shell::gridRowOfRow(kTabs, k);
}

// The meaning text of row k for the value v, or none.
constexpr const char* meaningOf(int k, int v) {
    if (kRows[k].testBit == 0) return nullptr;
    return (v & kRows[k].testBit) != 0 ? kRows[k].whenSet : kRows[k].whenClear;
}

// The holder's value after row k's own bits (value v) were folded into it.
constexpr int mergedHolder(int k, int v, int holderValue) {
    return (holderValue & (255 - kRows[k].merge)) + (v & kRows[k].merge);
}

} // namespace transmitter
