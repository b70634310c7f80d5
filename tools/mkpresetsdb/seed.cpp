#include "seed.h"

#include <value_conversions.h>

#include <QString>

#include <algorithm>
#include <map>
#include <set>

namespace mkpresetsdb {

namespace {

using presetsdb::RegisterColumn;
using presetsdb::RegisterValues;
using enum presetsdb::RegisterColumn;

// The digitiser's four VCO ranges, in MHz of pixel clock.
struct VcoBand {
    double lowMHz;
    double highMHz;
};
constexpr VcoBand kVcoBands[] = {{10.0, 41.0}, {41.0, 82.0}, {82.0, 150.0}, {150.0, 205.0}};

// Register 03H: VCO range in bits 7-6, charge pump current in bits 5-3. Within its range the pump
// current rises with the clock (codes 2, 3 and 4 of the eight steps).
int vcoRegister(double clockMHz) {
    int range = 0;
    while (range < 3 && clockMHz >= kVcoBands[range].highMHz)
        ++range;
    const VcoBand band = kVcoBands[range];
    const double within = std::clamp((clockMHz - band.lowMHz) / (band.highMHz - band.lowMHz), 0.0, 0.999);
    const int pump = 2 + static_cast<int>(within * 3);
    return range << 6 | pump << 3;
}

// Register 15H: single 24-bit channel, parallel output, and the smallest analog input bandwidth
// (75, 150, 300 or 500 MHz, bits 2-1) of at least twice the pixel clock.
int channelModeRegister(double clockMHz) {
    constexpr double kBandwidthsMHz[] = {75.0, 150.0, 300.0, 500.0};
    int step = 0;
    while (step < 3 && kBandwidthsMHz[step] < 2.0 * clockMHz)
        ++step;
    return 0x40 | step << 1;
}

// One refresh-rate group or line-count group of modes with the range of sync counts they report.
struct CountRange {
    int low = 0;
    int high = 0;
};

using Groups = std::map<int, CountRange>; // group key (rate or line count) -> reported counts

void widen(Groups& groups, int key, int count) {
    auto [it, added] = groups.try_emplace(key, CountRange{count, count});
    if (!added) {
        it->second.low = std::min(it->second.low, count);
        it->second.high = std::max(it->second.high, count);
    }
}

int verticalCount(const cardlink::VesaMode& mode) {
    return cardlink::vPeriodCount(mode, kSeedFirmwareMajor);
}

// Half the horizontal count, rounded as the lookup rounds it.
int lineCount(const cardlink::VesaMode& mode) {
    return static_cast<int>(cardlink::RoundHalfEven(cardlink::hPeriodCount(mode, kSeedFirmwareMajor) / 2.0));
}

} // namespace

RegisterValues presetRegisters(const cardlink::VesaMode& mode) {
    RegisterValues r;
    const double clockMHz = mode.pixelClockKHz / 1000.0;

    // Digitiser: the PLL divides the line into its total pixels, 12 bits over 01H and 02H bits 7-4.
    const int divisor = mode.hTotal() - 1;
    r[R01] = divisor >> 4;
    r[R02] = (divisor & 0x0F) << 4;
    r[R03] = vcoRegister(clockMHz);
    r[R04] = 0x80;                      // phase in the middle of its 32 steps
    r[R05] = 8;                         // clamp 8 pixels after the sync...
    r[R06] = 20;                        // ...for 20 pixels, inside every back porch of the table
    r[R07] = std::min(mode.hSync, 255); // sync output as wide as the incoming sync
    for (RegisterColumn gain : {R08, R09, R0AH})
        r[gain] = 0x80;
    for (RegisterColumn offset : {R0BH, R0CH, R0DH})
        r[offset] = 0x80;
    // Sync polarities set from the mode: input Hsync polarity given, Vsync output kept active high.
    r[R0EH] = 0x80 | (mode.hSyncPositive ? 0x40 : 0) | (mode.vSyncPositive ? 0x04 : 0);
    r[R0FH] = 0x26;    // internal clamp, coast from Vsync, power management on, normal operation
    r[R10H] = 15 << 3; // sync-on-green threshold 15, both clamps to ground
    r[R11H] = 0x20;    // sync separator threshold
    r[R12H] = 0;       // no pre-coast
    r[R13H] = 0;       // no post-coast
    r[R14H] = 0;       // status, read only
    r[R15H] = channelModeRegister(clockMHz);
    r[R16H] = 0xFE; // test registers as the chip requires
    r[R17H] = 0x00;

    // Transmitter: powered, rising edge, 24 bits on a single edge, both syncs passed, no de-skew.
    r[R08T] = 0x37;
    r[R09T] = 0x00;
    r[R0AHT] = 0x80;
    // Data enable: starts sync + back porch after the sync's leading edge, spans the active area.
    const int deDelay = mode.hSync + mode.hBack;
    const int deTop = mode.vSync + mode.vBack;
    r[R32H] = deDelay & 0xFF;
    r[R33H] = 0x40 | (mode.vSyncPositive ? 0x20 : 0) | (mode.hSyncPositive ? 0x10 : 0) | ((deDelay >> 8) & 1);
    r[R34H] = deTop & 0x7F;
    r[R35H] = 0;
    r[R36H] = mode.width & 0xFF;
    r[R37H] = (mode.width >> 8) & 0x07;
    r[R38H] = mode.height & 0xFF;
    r[R39H] = (mode.height >> 8) & 0x07;
    return r;
}

presetsdb::Result<presetsdb::SeedContent> defaultSeed() {
    using SeedResult = presetsdb::Result<presetsdb::SeedContent>;
    Groups rates; // by refresh rate: vertical counts (higher rate, smaller count)
    Groups lines; // by active line count: half horizontal counts
    for (const cardlink::VesaMode& mode : cardlink::kVesaModes) {
        widen(rates, mode.rate, verticalCount(mode));
        widen(lines, mode.height, lineCount(mode));
    }

    presetsdb::SeedContent seed;

    // Vertical borders, descending: one above the lowest rate's counts, one between each pair of
    // neighbouring rates, and a last one (a row without a group) below the highest rate's counts.
    // A mode of group g then has g + 1 borders at or above its count.
    QList<int> vBorders;
    const CountRange* previous = nullptr;
    for (const auto& [rate, counts] : rates) {
        if (previous) {
            if (counts.high >= previous->low)
                return SeedResult::failure(
                    QStringLiteral("the %1 Hz modes overlap the rate below").arg(rate));
            vBorders << (previous->low + counts.high) / 2;
        }
        previous = &counts;
    }
    const CountRange& lowest = rates.begin()->second;
    const CountRange& highest = rates.rbegin()->second;
    const int firstGap = vBorders.isEmpty() ? 1 : lowest.low - vBorders.first();
    const int lastGap = vBorders.isEmpty() ? 1 : vBorders.last() - highest.high;
    vBorders.prepend(lowest.high + firstGap);
    vBorders.append(highest.low - lastGap - 1);
    int group = 0;
    for (const auto& entry : rates)
        seed.vValues << presetsdb::SeedContent::VValue{entry.first, vBorders[group++]};
    seed.vValues << presetsdb::SeedContent::VValue{0, vBorders.last()};

    // Horizontal borders, ascending: one between each pair of neighbouring line counts and one
    // above the highest. A mode of the k-th line count then has k borders at or below its count.
    const CountRange* lower = nullptr;
    for (const auto& [height, counts] : lines) {
        if (lower) {
            if (counts.low <= lower->high)
                return SeedResult::failure(
                    QStringLiteral("the %1-line modes overlap the line count below").arg(height));
            seed.hBorders << (lower->high + counts.low + 1) / 2;
        }
        lower = &counts;
    }
    const CountRange& top = lines.rbegin()->second;
    seed.hBorders << top.high + (seed.hBorders.isEmpty() ? 1 : top.low - seed.hBorders.last() + 1);

    // Codes: (rate group + 1) x 16 + line-count index, the card-memory slot grid of the presets.
    std::set<int> codes;
    for (const cardlink::VesaMode& mode : cardlink::kVesaModes) {
        const int g = static_cast<int>(std::distance(rates.begin(), rates.find(mode.rate)));
        const int j = static_cast<int>(std::distance(lines.begin(), lines.find(mode.height)));
        const int code = (g + 1) * 16 + j;
        const QString name = QString::fromStdString(cardlink::vesaModeName(mode));
        if (g >= 16 || j >= 16 || !codes.insert(code).second)
            return SeedResult::failure(QStringLiteral("no resolution code of its own for %1").arg(name));
        seed.codes << presetsdb::SeedContent::Code{code, name};

        presetsdb::SaveAsRequest preset;
        preset.name = name;
        preset.nameSort = cardlink::FormatResolution(name);
        preset.vertical = cardlink::ParseVertical(name);
        preset.description = QStringLiteral("%1 x %2 at %3 Hz, %4 MHz pixel clock")
                                 .arg(mode.width)
                                 .arg(mode.height)
                                 .arg(mode.rate)
                                 .arg(mode.pixelClockKHz / 1000.0, 0, 'f', 3);
        preset.registers = presetRegisters(mode);
        seed.presets << preset;
    }
    return seed;
}

} // namespace mkpresetsdb
