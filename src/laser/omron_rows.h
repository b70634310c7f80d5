#pragma once

// The Omron editor's rows: the stream on five tabs, one grid row per element of the bit-field
// array ucBitsField1. Tab 1 holds stream bits 0-17; tabs 2 to 5 hold one laser channel each.
// Channels 0 and 2 share one layout of nine rows, channels 1 and 3 (whose current codes are split
// over two bytes) another of eleven; the two channels of a layout differ only by 40 stream bits.

#include "omron_stream.h"

#include <array>

namespace laser {

// What stands in a row's Control column beside its text.
enum class Companion : quint8 {
    None,
    TcMaxBox, // txtTC_MAX
    TcMinBox, // txtTC_MIN
    IwfBox,   // txtIWF
    ImaxBar,  // the channel's txtIMAXn and HScrlIMAXn
    IminBar,  // the channel's txtIMINn and HScrlIMINn
};

struct OmronRow {
    const char* address;     // channels 0 and 1 (and tab 1)
    const char* addressHigh; // channels 2 and 3
    const char* name;
    const char* bits; // the looks of the bit boxes, bit 7 first (register_grid.h)
    const char* text; // the Control column's text
    bool centred;
    Companion companion;
};

inline constexpr char kBurnIn[] = "Burn-in mode forces outputs to a logic high with open circuit inputs";

inline constexpr std::array<OmronRow, 12> kCommonRows{{
    {"0-3", nullptr, "PREAMBLE", "RRRRRRRR", "", false, Companion::None},
    {"4", nullptr, "CLR_FAULT", "HHHEHHHH", "Clears LATCH_FLT_HIGH and LATCH_FLT_LOW", false,
     Companion::None},
    {"5-6", nullptr, "TC_IMAX [0:1]", "HEEHHHHH", "           Imax temperature     compensation", true,
     Companion::TcMaxBox},
    {"7", nullptr, "TC_MIN [1]", "EHHHHHHH", "  Imin temperature", true, Companion::TcMinBox},
    {"8", nullptr, "TC_MIN [0]", "RRRRRRRE", "compensation", true, Companion::None},
    {"9-11", nullptr, "IWF [0:1:2]", "HHHHEEEH", "          Waveform control for VCSEL driver output", true,
     Companion::IwfBox},
    {"12", nullptr, "FLT_EN_HIGH", "HHHEHHHH", "Enables overcurrent fault detection", false, Companion::None},
    {"13", nullptr, "FLT_EN_LOW", "HHEHHHHH", "Enables undervoltage fault detection", false, Companion::None},
    {"14", nullptr, "IBOOST", "HEHHHHHH", "Reserved", false, Companion::None},
    {"15", nullptr, "LOAD_BAL", "EHHHHHHH", "Reserved", false, Companion::None},
    {"16", nullptr, "DATA_INVERT", "HHHHHHHE", "Inverts all TX_OUT outputs", false, Companion::None},
    {"17", nullptr, "TX_FLT_INVERT", "HHHHHHEH", "Inverts TX_FLT output", false, Companion::None},
}};

// Channels 0 and 2.
inline constexpr std::array<OmronRow, 9> kEvenChannelRows{{
    {"18-23", "58-63", "IMAX[0:1:2:3:4:5]", "EEEEEERR", "", false, Companion::ImaxBar},
    {"24-29", "64-69", "IMIN[0:1:2:3:4:5]", "RREEEEEE", "", false, Companion::IminBar},
    {"30", "70", "CH_EN", "HEHHHHHH", "Channel enable", false, Companion::None},
    {"31", "71", "CH_EN_N", "EHHHHHHH", "Channel disable", false, Companion::None},
    {"32", "72", "OUTPUT_HIGH", "HHHHHHHE", kBurnIn, false, Companion::None},
    {"33", "73", "Reserve", "HHHHHHEH", "Reserved", false, Companion::None},
    {"34", "74", "LATCHED_FLT_HIGH", "HHHHHRHH", "Reports VCSEL overcurrent fault", false, Companion::None},
    {"35", "75", "LATCHED_FLT_LOW", "HHHHRHHH", "Reports VCSEL undervoltage fault", false, Companion::None},
    {"36,37", "76,77", "Reserve", "HHRRHHHH", "Reserved", false, Companion::None},
}};

// Channels 1 and 3.
inline constexpr std::array<OmronRow, 11> kOddChannelRows{{
    {"38-39", "78-79", "IMAX[4:5]", "EERRRRRR", "VCSEL logic-high current", false, Companion::None},
    {"40-43", "80-83", "IMAX[0:1:2:3]", "RRRREEEE", "", false, Companion::ImaxBar},
    {"44-47", "84-87", "IMIN[2:3:4:5]", "EEEEHHHH", "VCSEL logic-low current", false, Companion::None},
    {"48-49", "88-89", "IMIN[0:1]", "RRRRRREE", "", false, Companion::IminBar},
    {"50", "90", "CH_EN", "HHHHHEHH", "Channel enable", false, Companion::None},
    {"51", "91", "CH_EN_N", "HHHHEHHH", "Channel disable", false, Companion::None},
    {"52", "92", "OUTPUT_HIGH", "HHHEHHHH", kBurnIn, false, Companion::None},
    {"53", "93", "Reserve", "HHEHHHHH", "Reserved", false, Companion::None},
    {"54", "94", "LATCHED_FLT_HIGH", "HRHHHHHH", "Reports VCSEL overcurrent fault", false, Companion::None},
    {"55", "95", "LATCHED_FLT_LOW", "RHHHHHHH", "Reports VCSEL undervoltage fault", false, Companion::None},
    {"56,57", "96,97", "Reserve", "HHHHHHRR", "Reserved", false, Companion::None},
}};

struct OmronTab {
    const char* frame;
    const char* grid;
    const char* caption;
    int firstElement;
    int lastElement;
    int gridRows; // the header row included
    int channel;  // -1 for tab 1
};

inline constexpr std::array<OmronTab, 5> kOmronTabs{{
    {"fraT0", "FlexGr0", "00 - 17", 0, 11, 13, -1},
    {"fraT1", "FlexGr1", "18 - 37 - Ch.0", 12, 20, 12, 0},
    {"fraT2", "FlexGr2", "38 - 57 - Ch.1", 21, 31, 12, 1},
    {"fraT3", "FlexGr3", "58 - 77 - Ch.2", 32, 40, 12, 2},
    {"fraT4", "FlexGr4", "78 - 97 - Ch.3", 41, 51, 12, 3},
}};

// The tab (0 to 4) that shows element k.
constexpr int omronTabOf(int k) {
    for (int t = 0; t < static_cast<int>(kOmronTabs.size()); ++t)
        if (k >= kOmronTabs[static_cast<size_t>(t)].firstElement &&
            k <= kOmronTabs[static_cast<size_t>(t)].lastElement)
            return t;
    return -1;
}

// The grid row (1 and up; row 0 holds the headers) of element k.
constexpr int omronGridRowOf(int k) {
    return k - kOmronTabs[static_cast<size_t>(omronTabOf(k))].firstElement + 1;
}

// The row of element k.
constexpr const OmronRow& omronRow(int k) {
    const OmronTab& tab = kOmronTabs[static_cast<size_t>(omronTabOf(k))];
    const size_t r = static_cast<size_t>(omronGridRowOf(k) - 1);
    if (tab.channel < 0) return kCommonRows[r];
    return tab.channel % 2 == 0 ? kEvenChannelRows[r] : kOddChannelRows[r];
}

// The Address text of element k.
constexpr const char* omronAddress(int k) {
    const OmronTab& tab = kOmronTabs[static_cast<size_t>(omronTabOf(k))];
    return tab.channel >= 2 ? omronRow(k).addressHigh : omronRow(k).address;
}

// The number a click on element k brings up to date, if any.
constexpr std::optional<Code> omronCodeOf(int k) {
    switch (k) {
    case 2:
        return Code::TcImax;
    case 3:
    case 4:
        return Code::TcImin;
    case 5:
        return Code::Iwf;
    default:
        break;
    }
    if (k < 12 || k > 50) return std::nullopt;
    const int channel = omronTabOf(k) - 1;
    const int r = omronGridRowOf(k);
    if (channel % 2 == 0) {
        if (r == 1) return imaxOf(channel);
        if (r == 2) return iminOf(channel);
    } else {
        if (r == 1 || r == 2) return imaxOf(channel);
        if (r == 3 || r == 4) return iminOf(channel);
    }
    return std::nullopt;
}

} // namespace laser
