/*
 * Builds the two chips' load blocks from a preset row. The register fields at ordinals 4 to 37
 * become bytes in ordinal order, and that string is cut at the digitiser block's length. The first
 * field that is not a byte ends the build and names its column.
 */
#include "preset_load.h"

#include "register_chips.h"

namespace presets {

namespace {
constexpr int kFirstDigitiserOrdinal = presetsdb::kFirstRegisterOrdinal;
constexpr int kFirstTransmitterOrdinal = kFirstDigitiserOrdinal + cardlink::kDigitiserChip.loadBlockLength;
static_assert(kFirstTransmitterOrdinal + cardlink::kTransmitterChip.loadBlockLength ==
              presetsdb::kLastRegisterOrdinal + 1);
} // namespace

LoadBlocksOfRow loadBlocksOf(const presetsdb::PresetRow& row) {
    QByteArray all;
    for (int ordinal = kFirstDigitiserOrdinal; ordinal <= presetsdb::kLastRegisterOrdinal; ++ordinal) {
        const std::optional<int> value = row.registerValue(ordinal);
        if (!value) return {std::nullopt, presetsdb::registerColumn(ordinal)};
        all.append(static_cast<char>(*value));
    }
    return {LoadBlocks{all.left(cardlink::kDigitiserChip.loadBlockLength),
                       all.mid(kFirstTransmitterOrdinal - kFirstDigitiserOrdinal)},
            {}};
}

} // namespace presets
