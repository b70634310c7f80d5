#include "register_chips.h"

namespace cardlink {

namespace {

// The transmitter's 36h-39h: where they stand in the load block, and how many are compared.
constexpr int kTransmitterComparedFrom = 7;
constexpr int kTransmitterComparedCount = 4;
static_assert(kTransmitterLoadBlockRegisters[0] == 0x08 &&
              kTransmitterLoadBlockRegisters[kTransmitterComparedFrom] == 0x36);

} // namespace

bool digitiserLoadReadBackMatches(const QByteArray& readBack, const QByteArray& block) {
    if (readBack.size() < kDigitiserLoadBlockFirst + kDigitiserComparedAfterLoad) return false;
    if (block.size() < kDigitiserComparedAfterLoad) return false;
    return readBack.mid(kDigitiserLoadBlockFirst, kDigitiserComparedAfterLoad) ==
           block.left(kDigitiserComparedAfterLoad);
}

bool transmitterLoadReadBackMatches(const QByteArray& readBack, const QByteArray& block) {
    if (readBack.size() < kTransmitterChip.imageLength() || block.size() < kTransmitterChip.loadBlockLength)
        return false;
    // Bit 7 of 08h is not compared, so the bytes' sign does not matter.
    if (((block.at(0) ^ readBack.at(transmitterImageIndexOf(0x08))) & 0x7F) != 0) return false;
    return readBack.mid(transmitterImageIndexOf(0x36), kTransmitterComparedCount) ==
           block.mid(kTransmitterComparedFrom, kTransmitterComparedCount);
}

} // namespace cardlink
