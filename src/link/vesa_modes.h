#pragma once

// Standard VESA display timings of the video modes the tool knows by default, and the sync period
// counts a card reports for them. One definition, shared by the default presets database content
// and by the card simulator, so that what the simulator measures always names a seeded preset.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cardlink {

struct VesaMode {
    int width;          // active pixels per line
    int height;         // active lines per frame
    int rate;           // nominal refresh rate in Hz (the preset name's last field)
    int pixelClockKHz;  // pixel clock in kHz
    int hFront, hSync, hBack; // horizontal porches and sync width, in pixels
    int vFront, vSync, vBack; // vertical porches and sync width, in lines
    bool hSyncPositive, vSyncPositive;

    constexpr int hTotal() const { return width + hFront + hSync + hBack; }
    constexpr int vTotal() const { return height + vFront + vSync + vBack; }
    // Exact frequencies derived from the pixel clock.
    constexpr double lineFrequencyHz() const { return pixelClockKHz * 1000.0 / hTotal(); }
    constexpr double frameFrequencyHz() const { return lineFrequencyHz() / vTotal(); }
};

// clang-format off
inline constexpr std::array<VesaMode, 23> kVesaModes{{
    //  w     h   rate  clock   hFp hSy  hBp  vFp vSy vBp  h+     v+
    { 640,  480, 60,  25175,  16,  96,  48,  10,  2, 33, false, false},
    { 640,  480, 72,  31500,  24,  40, 128,   9,  3, 28, false, false},
    { 640,  480, 75,  31500,  16,  64, 120,   1,  3, 16, false, false},
    { 640,  480, 85,  36000,  56,  56,  80,   1,  3, 25, false, false},
    { 800,  600, 56,  36000,  24,  72, 128,   1,  2, 22, true,  true },
    { 800,  600, 60,  40000,  40, 128,  88,   1,  4, 23, true,  true },
    { 800,  600, 72,  50000,  56, 120,  64,  37,  6, 23, true,  true },
    { 800,  600, 75,  49500,  16,  80, 160,   1,  3, 21, true,  true },
    { 800,  600, 85,  56250,  32,  64, 152,   1,  3, 27, true,  true },
    {1024,  768, 60,  65000,  24, 136, 160,   3,  6, 29, false, false},
    {1024,  768, 70,  75000,  24, 136, 144,   3,  6, 29, false, false},
    {1024,  768, 75,  78750,  16,  96, 176,   1,  3, 28, true,  true },
    {1024,  768, 85,  94500,  48,  96, 208,   1,  3, 36, true,  true },
    {1152,  864, 75, 108000,  64, 128, 256,   1,  3, 32, true,  true },
    {1280,  720, 60,  74250, 110,  40, 220,   5,  5, 20, true,  true },
    {1280,  960, 60, 108000,  96, 112, 312,   1,  3, 36, true,  true },
    {1280,  960, 85, 148500,  64, 160, 224,   1,  3, 47, true,  true },
    {1280, 1024, 60, 108000,  48, 112, 248,   1,  3, 38, true,  true },
    {1280, 1024, 75, 135000,  16, 144, 248,   1,  3, 38, true,  true },
    {1280, 1024, 85, 157500,  64, 160, 224,   1,  3, 44, true,  true },
    {1600, 1200, 60, 162000,  64, 192, 304,   1,  3, 46, true,  true },
    {1600, 1200, 75, 202500,  64, 192, 304,   1,  3, 46, true,  true },
    {1920, 1080, 60, 148500,  88,  44, 148,   4,  5, 36, true,  true },
}};
// clang-format on

// The preset name of a mode: width x height x rate, for example "1280x1024x60".
std::string vesaModeName(const VesaMode& mode);

// The mode named "WIDTHxHEIGHTxRATE" (case-insensitive "x"), if the table has it.
std::optional<VesaMode> findVesaMode(std::string_view name);

// Sync period counts as the card reports them in its parameter block.
// Firmware major number 1 counts in its own units; every other firmware reports
// VPeriodCount = 195312 / frame rate and HPeriodCount = 2 x total lines per frame.
std::uint16_t vPeriodCount(const VesaMode& mode, int firmwareMajor);
std::uint16_t hPeriodCount(const VesaMode& mode, int firmwareMajor);

} // namespace cardlink
