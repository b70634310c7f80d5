#pragma once

// The two register chips the card carries, as the device link sees them: how each chip's registers are
// read (two register reads, of whose replies the register image keeps the first bytes), the load block
// written to it, and how a load is checked by reading back. Both the chip's register editor and the
// presets list's Load read and check a chip through these.

#include "device_link.h"

#include <QByteArray>

#include <array>
#include <optional>

namespace cardlink {

// A register chip read in two banks and loaded with one block.
struct RegisterChip {
    int selector; // the chip's device selector
    // The register counts the device link's register read takes for the two reads.
    int firstReadCount;
    int secondReadCount;
    // The data bytes of each reply the register image keeps, from the first.
    int firstLength;
    int secondLength;
    int loadBlockLength;
    // Whether registers read back after a Load (the image, or as much of it as the chip's check
    // needs, from its first byte on) show the block as written.
    bool (*loadReadBackMatches)(const QByteArray& readBack, const QByteArray& block);

    constexpr int imageLength() const { return firstLength + secondLength; }
    // Whether the first reply holds the image's first bank.
    bool firstReplyComplete(const ReadReply& first) const { return first.holds(firstLength); }
    // The register image of the two replies, or nothing unless both are complete.
    std::optional<QByteArray> joinImage(const ReadReply& first, const ReadReply& second) const {
        return joinBanks(first, firstLength, second, secondLength);
    }
};

// The digitiser: the image holds registers 00H-19H (26 bytes), 00H-17H from the first read (with the
// second parameter byte 255) and 18H, 19H from the second (254). The load block holds 01H-17H; a load
// is good when 01H-0EH read back as written (the first reply is enough).
inline constexpr int kDigitiserLoadBlockFirst = 0x01;
inline constexpr int kDigitiserComparedAfterLoad = 14;
bool digitiserLoadReadBackMatches(const QByteArray& readBack, const QByteArray& block);

inline constexpr RegisterChip kDigitiserChip{
    .selector = selector::Digitiser,
    .firstReadCount = 62,
    .secondReadCount = 8,
    .firstLength = 24,
    .secondLength = 2,
    .loadBlockLength = 23,
    .loadReadBackMatches = digitiserLoadReadBackMatches,
};

// The transmitter: the image holds registers 00h-0Eh (15 bytes of the first read, 255) and 32h-3Dh
// (12 of the second, 254). The load block holds 08h, 09h, 0Ah and 32h-39h; a load is good when bits 6-0
// of 08h and 36h-39h read back as written (09h, 0Ah and 32h-35h keep status bits of the chip's own).
inline constexpr std::array<int, 11> kTransmitterLoadBlockRegisters{0x08, 0x09, 0x0A, 0x32, 0x33, 0x34,
                                                                    0x35, 0x36, 0x37, 0x38, 0x39};
bool transmitterLoadReadBackMatches(const QByteArray& readBack, const QByteArray& block);

inline constexpr RegisterChip kTransmitterChip{
    .selector = selector::Transmitter,
    .firstReadCount = 3,
    .secondReadCount = 8,
    .firstLength = 15,
    .secondLength = 12,
    .loadBlockLength = static_cast<int>(kTransmitterLoadBlockRegisters.size()),
    .loadReadBackMatches = transmitterLoadReadBackMatches,
};

// The place of transmitter register reg in its register image.
constexpr int transmitterImageIndexOf(int reg) {
    return reg < kTransmitterChip.firstLength ? reg : reg - 0x32 + kTransmitterChip.firstLength;
}

} // namespace cardlink
