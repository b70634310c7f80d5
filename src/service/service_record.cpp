#include "service_record.h"

#include "value_conversions.h"

#include <algorithm>

namespace service {

using cardlink::byteAt;

namespace {

constexpr int kTemperatureZeroRaw = 42;

// The characters of bytes up to the first zero byte, as shown.
QString upToZero(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf('\0');
    return cardlink::shownCardText(end < 0 ? bytes : bytes.left(end));
}

QByteArray padded(QByteArray bytes, int length, char fill) {
    bytes.truncate(length);
    return bytes + QByteArray(length - bytes.size(), fill);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Running time

int temperatureCelsius(int raw) {
    // (raw - 42) x 0.6 = 3 (raw - 42) / 5, divided toward minus infinity.
    const int tenths = 3 * (raw - kTemperatureZeroRaw);
    return tenths >= 0 ? tenths / 5 : -((-tenths + 4) / 5);
}

int RunningTime::maxTemperatureCelsius() const {
    return temperatureCelsius(maxTemperatureRaw);
}

std::optional<RunningTime> decodeRunningTime(const QByteArray& block) {
    if (block.size() < kRunningTimeBytesUsed) return std::nullopt;
    RunningTime t;
    t.runningDays = static_cast<quint32>(byteAt(block, 1) | byteAt(block, 2) << 8 | byteAt(block, 3) << 16);
    t.maxTemperatureRaw = byteAt(block, 4);
    t.overTemperatureDays = byteAt(block, 5) | byteAt(block, 6) << 8;
    return t;
}

QByteArray runningTimeResetValue() {
    QByteArray block(kSlotBytes, '\0');
    block[1] = 1;
    block[4] = static_cast<char>(kTemperatureZeroRaw);
    return block;
}

// ---------------------------------------------------------------------------------------------
// Identification texts

QString decodeIdText(const IdTextField& field, const QByteArray& bytes) {
    const QString text = slotText(bytes.left(field.shownLength));
    return field.trimmed ? text.trimmed() : text;
}

QByteArray encodeIdText(const IdTextField& field, const QString& text) {
    const QString stored = field.trimmed ? text.trimmed() : text;
    return padded(stored.left(field.maxLength).toLatin1(), kIdTextFieldBytes, field.padding);
}

// ---------------------------------------------------------------------------------------------
// Repair table

QString slotText(const QByteArray& slot) {
    if (!slot.isEmpty() && std::all_of(slot.begin(), slot.end(), [](char c) { return c == '\xFF'; }))
        return {};
    return upToZero(slot);
}

QByteArray encodeSlot(const QString& text) {
    return padded(text.toLatin1(), kSlotBytes, '\0');
}

namespace {

// The codes the table's rule accepts at the start of a When/Who and of a description.
bool listedCode(char c) {
    const int code = static_cast<quint8>(c);
    return code >= 30 && code <= 127;
}

// Blanks removed at both ends (blanks only: a control character is kept, and judged).
QByteArray withoutBlanks(const QByteArray& bytes) {
    qsizetype first = 0;
    qsizetype end = bytes.size();
    while (first < end && bytes.at(first) == ' ')
        ++first;
    while (end > first && bytes.at(end - 1) == ' ')
        --end;
    return bytes.mid(first, end - first);
}

// What a grid cell shows of the stored text: up to a zero byte, without blanks around it.
QString shownText(const QByteArray& bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    return cardlink::shownCardText(withoutBlanks(zero < 0 ? bytes : bytes.left(zero)));
}

} // namespace

bool whenWhoInUse(const QByteArray& slot) {
    const QByteArray t = withoutBlanks(slot.left(kSlotBytes));
    if (t.isEmpty()) return false;
    return std::all_of(t.begin(), t.begin() + std::min<qsizetype>(4, t.size()), listedCode);
}

QString whatOfHead(const QByteArray& head) {
    if (head.isEmpty() || !listedCode(head.at(0))) return {};
    return shownText(head.left(kSlotBytes));
}

bool whenWhoListed(const QString& whenWho) {
    return whenWhoInUse(encodeSlot(whenWho));
}

bool whatShown(const QString& what) {
    return listedCode(encodeSlot(what.left(kSlotBytes)).at(0));
}

int whatMaxOfRecord(int n) {
    return repairRecordAddress(n) + kRepairRecordBytes > kRepairTableEnd ? kWhatMaxOfLastRecord : kWhatMax;
}

QList<SlotWrite> repairRecordWrites(int n, const QString& whenWho, const QString& what) {
    QList<SlotWrite> writes;
    const int at = repairRecordAddress(n);
    const SlotWrite parts[] = {
        {at, encodeSlot(whenWho)},
        {at + kSlotBytes, encodeSlot(what.left(kSlotBytes))},
        {at + 2 * kSlotBytes, encodeSlot(what.mid(kSlotBytes))},
    };
    // A full first slot is followed by its continuation, empty or not, so that no continuation of an
    // older record shows behind it.
    const int count = what.size() >= kSlotBytes ? 3 : 2;
    for (int i = 0; i < count; ++i)
        if (parts[i].address + kSlotBytes <= kRepairTableEnd) writes << parts[i];
    return writes;
}

cardlink::LinkTask<std::optional<QList<RepairRecord>>> walkRepairTable(SlotReader read) {
    QList<RepairRecord> records;
    for (int n = 0; n < kRepairRecordCapacity; ++n) {
        const int at = repairRecordAddress(n);
        const std::optional<QByteArray> whenWho = co_await read(at);
        if (!whenWho) co_return std::nullopt;
        if (!whenWhoInUse(*whenWho)) break;
        const std::optional<QByteArray> head = co_await read(at + kSlotBytes);
        if (!head) co_return std::nullopt;
        records.append({shownText(whenWho->left(kSlotBytes)), whatOfHead(*head)});
    }
    co_return records;
}

} // namespace service
