#pragma once

// What loading a preset into the card sends and how the chips' replies are judged: the two load
// blocks built from a preset row, the read-back images, and the two verifications.

#include "preset_row.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace presets {

inline constexpr int kDigitiserBlockLength = 23;   // registers 01H-17H
inline constexpr int kTransmitterBlockLength = 11; // registers 08h, 09h, 0Ah, 32h-39h
inline constexpr int kDigitiserImageLength = 26;   // registers 00H-19H
inline constexpr int kTransmitterImageLength = 27; // registers 00h-0Eh, 32h-3Dh

struct LoadBlocks {
    QByteArray digitiser;
    QByteArray transmitter;
};

// The blocks of a row, or the name of the first register column that holds no whole number from 0
// to 255 (a Null field included).
struct LoadBlocksOfRow {
    std::optional<LoadBlocks> blocks;
    QString badColumn;
};
LoadBlocksOfRow loadBlocksOf(const presetsdb::PresetRow& row);

// A read-back image from its two reads: the first `firstLength` bytes of the first and the first
// `secondLength` of the second; nothing when either read failed or brought fewer bytes.
std::optional<QByteArray> joinImage(const std::optional<QByteArray>& first, int firstLength,
                                    const std::optional<QByteArray>& second, int secondLength);

// Registers 01H-0EH read back as the block wrote them.
bool digitiserVerified(const std::optional<QByteArray>& image, const QByteArray& block);
// Register 08h read back as written in bits 6-0, and 36h-39h read back as written.
bool transmitterVerified(const std::optional<QByteArray>& image, const QByteArray& block);

} // namespace presets
