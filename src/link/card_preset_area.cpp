/*
 * Builds and writes the card memory's preset area. planPresetArea turns each refresh-rate text
 * into a rate and fetches that rate's rows through the callback. It converts each row to a 30-byte
 * record, gives it a slot by its line count, and refuses the whole plan on the first bad row.
 * writePresetArea sends the plan's records in order, reading each back, and ends with the version
 * stamp, which readPresetDbVersion reads. autoPresetBaseAddress turns a typed page into a dump
 * start address.
 */
#include "card_preset_area.h"

#include "device_link.h"
#include "presets_database.h"
#include "value_conversions.h"

#include <algorithm>

namespace cardlink {

namespace {

using namespace presetarea;

QString presetName(const presetsdb::RowSet& rows, const QVariantList& row) {
    // Without a "Name" column the value of column 0 stands in as the name.
    const int at = rows.columns.indexOf(QStringLiteral("Name"), 0);
    const QVariant name = row.value(at >= 0 ? at : 0);
    return name.toString();
}

// High and low bytes of a 16-bit address, as the read and write frames take them: 0x2020 gives
// 0x20 and 0x20.
int high(int address) {
    return (address >> 8) & 0xFF;
}
int low(int address) {
    return address & 0xFF;
}

// Writes data at an address, then reads it back: the first kReadBackCompared bytes of each read are
// compared, one read per kReadBackCompared bytes of the data. Answers whether all of them came back.
LinkTask<bool> writeAndReadBack(DeviceLink& link, int address, QByteArray data, int compared) {
    co_await link.pauseFor(kPauseBeforeWriteMs);
    co_await link.WriteDBBlock(high(address), low(address), data);
    co_await link.pauseFor(kPauseBeforeReadBackMs);
    // For a 30-byte record this reads at address and address + 16, comparing 16 bytes and then 14.
    for (int from = 0; from < compared; from += kReadBackCompared) {
        const int at = address + from;
        const ReadReply reply =
            co_await link.ReadDBBlock(selector::CardMemory, kReadLengthByte, high(at), low(at));
        const int n = std::min(kReadBackCompared, compared - from);
        // A failed read or a differing byte ends the check at once; later chunks are not read.
        if (reply.failed || reply.data.left(n) != data.mid(from, n)) co_return false;
    }
    co_return true;
}

} // namespace

std::optional<QByteArray> presetRecordOfRow(const QVariantList& row) {
    // Exactly two leading columns plus the 30 record columns, 32 values in all.
    if (row.size() != kFirstRecordOrdinal + kRecordLength) return std::nullopt;
    QByteArray record;
    record.reserve(kRecordLength);
    for (int ordinal = kFirstRecordOrdinal; ordinal < row.size(); ++ordinal) {
        const std::optional<int> value = presetsdb::registerByte(row.at(ordinal));
        if (!value) return std::nullopt;
        record.append(static_cast<char>(*value));
    }
    return record;
}

PresetAreaPlan planPresetArea(const QStringList& refreshRates, const PresetRowsOfRate& rowsOfRate) {
    PresetAreaPlan plan;
    // Clears the writes so a refused plan never carries any, and returns a copy of the plan.
    auto refuse = [&plan](PresetPlanRefusal why, const QString& detail = {}) {
        plan.refusal = why;
        plan.detail = detail;
        plan.writes.clear();
        return plan;
    };
    if (refreshRates.size() > kMaxGroups) return refuse(PresetPlanRefusal::TooManyGroups);

    for (int group = 0; group < refreshRates.size(); ++group) {
        // The leading number, rounded half to even: "59.94" gives 60, "60.5" gives 60.
        const int rate = static_cast<int>(RoundHalfEven(LeadingNumber(refreshRates.at(group))));
        const auto rows = rowsOfRate(rate);
        if (!rows.ok()) return refuse(PresetPlanRefusal::DatabaseError, rows.error());
        // The slot search goes on from the slot after the last one filled, so the rows of a group must
        // come in ascending order of line count, one per line count.
        std::size_t nextSlot = 0;
        for (int i = 0; i < rows->rows.size(); ++i) {
            const QVariantList& row = rows->rows.at(i);
            const QString name = presetName(*rows, row);
            if (row.size() != kFirstRecordOrdinal + kRecordLength)
                return refuse(PresetPlanRefusal::NotCompatible);
            const std::optional<QByteArray> record = presetRecordOfRow(row);
            if (!record) return refuse(PresetPlanRefusal::BadValue, name);
            // Register 38h is the low byte and 39h the high byte: 0x38 and 0x04 give 56 + 1024 =
            // 1080, slot 7.
            const int lines = static_cast<quint8>(record->at(kLineCountLow)) +
                              256 * static_cast<quint8>(record->at(kLineCountHigh));
            // The search only moves forward, so a repeated or lower count runs off the end: 768
            // then 720 fills slot 3, then finds no 720 from slot 4 on.
            while (nextSlot < kSlotLineCounts.size() && kSlotLineCounts[nextSlot] != lines)
                ++nextSlot;
            if (nextSlot == kSlotLineCounts.size()) return refuse(PresetPlanRefusal::NotCompatible);
            const int slot = static_cast<int>(nextSlot++);
            // The row number counts from 1 for the progress value.
            plan.writes.append({group, i + 1, slot, presetSlotAddress(group, slot), name, *record});
        }
    }
    return plan;
}

LinkTask<PresetAreaEnding> writePresetArea(DeviceLink& link, PresetAreaPlan plan,
                                           BeforePresetRecord beforeRecord) {
    for (const PresetSlotWrite& write : std::as_const(plan.writes)) {
        // An empty callback never stops the loading; a stop leaves the records already written in
        // the card.
        if (beforeRecord && !beforeRecord(write)) co_return PresetAreaEnding::Stopped;
        if (!co_await writeAndReadBack(link, write.address, write.record, kRecordLength))
            co_return PresetAreaEnding::NotWritten;
    }
    // Built from a C string, the stamp excludes the terminating null.
    const QByteArray stamp(kStamp);
    // The stamp follows the last record without a pause of its own.
    co_await link.WriteDBBlock(high(kStampAddress), low(kStampAddress), stamp);
    const ReadReply reply = co_await link.ReadDBBlock(selector::CardMemory, kReadLengthByte,
                                                      high(kStampAddress), low(kStampAddress));
    // Only the first 14 characters are compared, so the last characters of the stamp are written
    // but not checked.
    const bool same = !reply.failed && reply.data.left(kStampCompared) == stamp.left(kStampCompared);
    co_return same ? PresetAreaEnding::Loaded : PresetAreaEnding::NotWritten;
}

LinkTask<std::optional<QString>> readPresetDbVersion(DeviceLink& link) {
    const ReadReply reply = co_await link.ReadDBBlock(selector::CardMemory, kReadLengthByte,
                                                      high(kStampAddress), low(kStampAddress));
    // At least 14 bytes are needed to reach the end of the version field.
    if (reply.failed || reply.data.size() < kVersionFirst + kVersionLength) co_return std::nullopt;
    co_return shownCardText(reply.data.mid(kVersionFirst, kVersionLength));
}

std::optional<int> autoPresetBaseAddress(const QString& typed) {
    QString text = typed;
    text.removeIf([](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
    double page = 0;
    if (text.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        // Hexadecimal digits; counting stops once the page is out of reach anyway.
        int value = 0;
        for (qsizetype i = 2; i < text.size() && value <= kLastDumpBase; ++i) {
            const int digit = HexDigit(text.at(i));
            if (digit < 0) break;
            value = value * 16 + digit;
        }
        // The hexadecimal value is the page: "&H20" gives page 32, base 8192.
        page = value;
    } else {
        page = LeadingNumber(text);
    }
    // "2.5" gives 640; "&H7D" gives 32000, which lies beyond 31744 and is refused.
    const double base = std::nearbyint(page * 256);
    // Written as a negation, the test also rejects a NaN.
    if (!(base >= 0 && base <= kLastDumpBase)) return std::nullopt;
    return static_cast<int>(base);
}

} // namespace cardlink
