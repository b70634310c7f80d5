#include "preset_load.h"

namespace presets {

namespace {
constexpr int kFirstDigitiserOrdinal = presetsdb::kFirstRegisterOrdinal;
constexpr int kFirstTransmitterOrdinal = kFirstDigitiserOrdinal + kDigitiserBlockLength;

// Registers compared after a digitiser load: 01H-0EH, block characters 0-13, image characters 1-14.
constexpr int kDigitiserCompared = 14;
// Transmitter: register 08h is block character 0 and image character 8 (bit 7 is not the chip's to
// keep); 36h-39h are block characters 7-10 and image characters 19-22.
constexpr int kReg08Image = 8;
constexpr int kReg36Block = 7;
constexpr int kReg36Image = 19;
constexpr int kTimingCompared = 4;
} // namespace

LoadBlocksOfRow loadBlocksOf(const presetsdb::PresetRow& row) {
    QByteArray all;
    for (int ordinal = kFirstDigitiserOrdinal; ordinal <= presetsdb::kLastRegisterOrdinal; ++ordinal) {
        const std::optional<int> value = row.registerValue(ordinal);
        if (!value) return {std::nullopt, presetsdb::registerColumn(ordinal)};
        all.append(static_cast<char>(*value));
    }
    return {LoadBlocks{all.left(kDigitiserBlockLength),
                       all.mid(kFirstTransmitterOrdinal - kFirstDigitiserOrdinal)},
            {}};
}

std::optional<QByteArray> joinImage(const std::optional<QByteArray>& first, int firstLength,
                                    const std::optional<QByteArray>& second, int secondLength) {
    if (!first || !second || first->size() < firstLength || second->size() < secondLength)
        return std::nullopt;
    return first->left(firstLength) + second->left(secondLength);
}

bool digitiserVerified(const std::optional<QByteArray>& image, const QByteArray& block) {
    if (!image || image->size() < kDigitiserImageLength || block.size() < kDigitiserCompared) return false;
    return image->mid(1, kDigitiserCompared) == block.left(kDigitiserCompared);
}

bool transmitterVerified(const std::optional<QByteArray>& image, const QByteArray& block) {
    if (!image || image->size() < kReg36Image + kTimingCompared || block.size() < kTransmitterBlockLength)
        return false;
    const bool control = ((image->at(kReg08Image) ^ block.at(0)) & 0x7F) == 0;
    return control && image->mid(kReg36Image, kTimingCompared) == block.mid(kReg36Block, kTimingCompared);
}

} // namespace presets
