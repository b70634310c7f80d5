/*
 * Converts between bar positions and the register bytes of the digitiser and transmitter, and
 * builds the customer preset record and its card-memory address. barWrites turns a bar reading
 * into ordered writes, and divisorOf and hStartOf read values back from bytes. columnOfWrite maps
 * each write to the preset column that Save updates. The record follows the register ordinals in
 * order, skipping the excluded columns.
 */
#include "console_logic.h"

#include "card_preset_area.h"
#include "device_link.h"

#include <algorithm>

namespace console {

namespace {

using cardlink::selector::Digitiser;
using cardlink::selector::Transmitter;

// Keeps a value in 0..255; for example, a phase of 40 × 8 = 320 becomes 255.
int toByte(int value) {
    return std::clamp(value, 0, 255);
}

// True for each column the card's record keeps, which is every register column except the four in
// kColumnsNotInRecord.
bool isRecordColumn(presetsdb::RegisterColumn column) {
    return std::find(kColumnsNotInRecord.begin(), kColumnsNotInRecord.end(), column) ==
           kColumnsNotInRecord.end();
}

} // namespace

QList<RegisterWrite> barWrites(Bar bar, BarReading r, int reg33Upper) {
    // The inverted bars stand for Max - Value.
    const int inverted = r.max - r.value;
    switch (bar) {
    case Bar::Coarse: {
        // Example: value 63 counted from Min 1000 gives divisor 1063, written as 66 (1063 / 16) to
        // 01h and 7 × 16 = 112 to 02h; divisorOf(66, 112) gives 1063 again.
        const int p = std::clamp(r.value + r.min, 0, kMaxDivisor);
        return {{Digitiser, 0x01, p / 16}, {Digitiser, 0x02, (p % 16) * 16}};
    }
    case Bar::Phase:
        return {{Digitiser, 0x04, toByte(r.value * 8)}};
    case Bar::Contrast: {
        const int gain = toByte(inverted);
        return {{Digitiser, 0x08, gain}, {Digitiser, 0x09, gain}, {Digitiser, 0x0A, gain}};
    }
    case Bar::R:
        // Colour offsets are held doubled: a bar at 30 with Max 127 writes (127 - 30) × 2 = 194.
        return {{Digitiser, 0x0B, toByte(inverted * 2)}};
    case Bar::G:
        return {{Digitiser, 0x0C, toByte(inverted * 2)}};
    case Bar::B:
        return {{Digitiser, 0x0D, toByte(inverted * 2)}};
    case Bar::HPoz: {
        // Example: value 200 counted from Min 150 gives 350, written as 94 to 32h and, with
        // reg33Upper 40h, as 41h to 33h; bit 0 of 33h carries the 256.
        const int h = std::clamp(r.value + r.min, 0, kMaxHStart);
        return {{Transmitter, 0x32, h % 256}, {Transmitter, 0x33, (reg33Upper & 0xFE) + h / 256}};
    }
    case Bar::VPoz:
        return {{Transmitter, 0x34, toByte(r.value + r.min)}};
    }
    return {};
}

presetsdb::RegisterColumn columnOfWrite(const RegisterWrite& write) {
    if (write.selector == Digitiser) return presetsdb::digitiserColumn(write.reg);
    return presetsdb::transmitterDataEnableColumn(write.reg);
}

std::optional<QByteArray> customerPresetRecord(const presetsdb::PresetRow& row, QString* badColumn) {
    QByteArray record;
    for (int ordinal = presetsdb::kFirstRegisterOrdinal; ordinal <= presetsdb::kLastRegisterOrdinal;
         ++ordinal) {
        // Each ordinal in the range is dereferenced as a column, and the record's bytes follow
        // ordinal order.
        const presetsdb::RegisterColumn column = *presetsdb::registerColumnAt(ordinal);
        if (!isRecordColumn(column)) continue;
        const std::optional<int> value = row.registerValue(column);
        if (!value) {
            if (badColumn != nullptr) *badColumn = presetsdb::columnName(column);
            return std::nullopt;
        }
        record.append(static_cast<char>(*value));
    }
    return record;
}

std::optional<int> recordAddressOfCode(int resolutionCode) {
    using namespace cardlink::presetarea;
    const int address = cardlink::presetRecordAddressOfCode(resolutionCode);
    const int areaEnd = kStart + kMaxGroups * kGroupBytes;
    // The whole record, not only its first byte, must end inside the area.
    if (address < kStart || address + kRecordLength > areaEnd) return std::nullopt;
    return address;
}

int divisorOf(int reg01, int reg02) {
    return reg01 * 16 + (reg02 & 0xF0) / 16;
}

int hStartOf(int reg32, int reg33) {
    return reg32 + (reg33 & 1) * 256;
}

} // namespace console
