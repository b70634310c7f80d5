#include "register_chips.h"

namespace cardlink {

namespace {

// The transmitter's 36h-39h: where they stand in the load block, and how many are compared.
constexpr int kTransmitterComparedFrom = 7;
constexpr int kTransmitterComparedCount = 4;
static_assert(kTransmitterLoadBlockRegisters[kTransmitterComparedFrom] == 0x36);

int byteAt(const QByteArray& bytes, int i) {
    return static_cast<quint8>(bytes.at(i));
}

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
    if (((byteAt(block, 0) ^ byteAt(readBack, transmitterImageIndexOf(0x08))) & 0x7F) != 0) return false;
    return readBack.mid(transmitterImageIndexOf(0x36), kTransmitterComparedCount) ==
           block.mid(kTransmitterComparedFrom, kTransmitterComparedCount);
}

} // namespace cardlink
