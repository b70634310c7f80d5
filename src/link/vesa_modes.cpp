#include "vesa_modes.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace cardlink {

std::string vesaModeName(const VesaMode& mode) {
    return std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" + std::to_string(mode.rate);
}

std::optional<VesaMode> findVesaMode(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const VesaMode& mode : kVesaModes)
        if (vesaModeName(mode) == lower) return mode;
    return std::nullopt;
}

namespace {
std::uint16_t clampCount(double value) {
    const double rounded = std::lround(value);
    if (rounded < 0) return 0;
    if (rounded > 65535) return 65535;
    return static_cast<std::uint16_t>(rounded);
}
} // namespace

std::uint16_t vPeriodCount(const VesaMode& mode, int firmwareMajor) {
    // Firmware 1 shows V = 1562500 / (count / 2); the others V = 195312 / count.
    if (firmwareMajor == 1) return clampCount(2.0 * 1562500.0 / mode.frameFrequencyHz());
    return clampCount(195312.0 / mode.frameFrequencyHz());
}

std::uint16_t hPeriodCount(const VesaMode& mode, int firmwareMajor) {
    // Firmware 1 shows H = 50000000 / (count / 32) in Hz; the others count two per line of a frame.
    if (firmwareMajor == 1) return clampCount(32.0 * 50000000.0 / mode.lineFrequencyHz());
    return clampCount(2.0 * mode.vTotal());
}

} // namespace cardlink
