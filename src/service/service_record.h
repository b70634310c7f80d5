#pragma once

// The service record at the start of the card memory (selector 166, 0x0000 to 0x0EFF): the running-time
// block the card counts itself, five identification texts and the table of repair records. Layouts,
// encoders and decoders, and the walk over the repair table; no window and no port here.

#include "link_task.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace service {

// Card memory addresses travel as two bytes: page (high) and offset (low).
inline constexpr int pageOf(int address) {
    return address / 256;
}
inline constexpr int offsetOf(int address) {
    return address % 256;
}

// Every field of the record lies in a slot of 32 bytes.
inline constexpr int kSlotBytes = 32;
// The length byte of the reads of the running time and of the identification texts, and of the repair
// slots.
inline constexpr int kTextCount = 30;
inline constexpr int kSlotCount = 32;

// ---------------------------------------------------------------------------------------------
// Running time

inline constexpr int kRunningTimeAddress = 0x0000;
// Bytes 1 to 6 carry the counters; byte 0 is reserved.
inline constexpr int kRunningTimeBytesUsed = 7;
// The bytes a reset is checked by.
inline constexpr int kRunningTimeResetChecked = 8;

struct RunningTime {
    quint32 runningDays = 0;     // bytes 1-3, little-endian
    int maxTemperatureRaw = 0;   // byte 4
    int overTemperatureDays = 0; // bytes 5-6, little-endian

    // The highest temperature in degrees Celsius.
    int maxTemperatureCelsius() const;
};

// Degrees Celsius of a temperature reading: (raw - 42) x 0.6, rounded toward minus infinity.
int temperatureCelsius(int raw);

// The counters of a block read from the card; nothing when fewer than the counters' 7 bytes came.
std::optional<RunningTime> decodeRunningTime(const QByteArray& block);

// What Clear writes: 1 day, 0 degrees (raw 42), no day over temperature, the rest 0.
QByteArray runningTimeResetValue();

// ---------------------------------------------------------------------------------------------
// Identification texts

struct IdTextField {
    const char* box; // the window's text box
    int address;     // start of its slot
    int maxLength;   // characters the box takes
    int shownLength; // characters of the field a box shows
    bool trimmed;    // blanks removed at both ends when written and when shown
    char padding;    // what fills the field behind the text when it is written
    const char* failureMessage;
};

// Every text is written and read back as this many bytes: the whole field, whatever the text's length,
// so that nothing of an older, longer text stays behind it.
inline constexpr int kIdTextFieldBytes = 30;

inline constexpr std::array<IdTextField, 5> kIdTextFields{{
    {"txtPartN", 0x0040, 30, 30, true, ' ', "Wrong write to mem PartN"},
    {"txtSerN", 0x0060, 30, 30, true, ' ', "Wrong write to mem SerN"},
    {"txtDate", 0x0200, 20, 20, true, '\0', "Wrong write to mem Manufacture date"},
    {"txtSalesOrder", 0x0220, 30, 30, false, '\0', "Wrong write to mem Sales Order"},
    {"txtTechCode", 0x0240, 30, 30, false, '\0', "Wrong write to mem Technician Code"},
}};

// The text a box shows for a field as read: a zero byte ends it, and erased memory (bytes FF only) holds
// none.
QString decodeIdText(const IdTextField& field, const QByteArray& bytes);
// The kIdTextFieldBytes bytes written for a box text. Characters are stored one byte each.
QByteArray encodeIdText(const IdTextField& field, const QString& text);

// ---------------------------------------------------------------------------------------------
// Repair table

inline constexpr int kRepairTableStart = 0x0500;
inline constexpr int kRepairTableEnd = 0x0F00; // first address after the table
inline constexpr int kRepairRecordBytes = 96;  // When/Who, What head, What tail
// Records that start inside the table (the last one has no room for a tail).
inline constexpr int kRepairRecordCapacity = 27;
inline constexpr int kWhenWhoMax = kSlotBytes;
inline constexpr int kWhatMax = 2 * kSlotBytes;
// The last record holds a description of one slot only.
inline constexpr int kWhatMaxOfLastRecord = kSlotBytes;

inline constexpr int repairRecordAddress(int n) {
    return kRepairTableStart + kRepairRecordBytes * n;
}

// The text of a slot: its bytes up to the first zero byte, one character each (a control character shown
// as "?"); a slot of erased memory (bytes FF only) holds none.
QString slotText(const QByteArray& slot);
// A slot is written whole: the text's bytes, then zero bytes up to the slot's end.
QByteArray encodeSlot(const QString& text);

// The table's stored rule, which every tool that reads the card's table keeps: a record is in use when
// its When/Who slot, blanks removed at both ends, is not empty and its first four characters have codes
// from 30 to 127. The table ends at the first record that is not in use (a zeroed or erased slot, a
// control character or a letter beyond that range among the first four). A text of fewer than four
// characters between blanks is judged by the characters it has.
bool whenWhoInUse(const QByteArray& slot);
// The description a record shows: its What head, blanks removed at both ends, up to a zero byte; none
// when the head's first character has a code outside 30 to 127.
QString whatOfHead(const QByteArray& head);
// Whether a text the user types, stored as Add writes it, is read back by that rule: a When/Who makes a
// record in use, a description shows.
bool whenWhoListed(const QString& whenWho);
bool whatShown(const QString& what);

// The longest description the record n holds.
int whatMaxOfRecord(int n);

struct RepairRecord {
    QString whenWho;
    QString what;
    bool operator==(const RepairRecord&) const = default;
};

struct SlotWrite {
    int address;
    QByteArray data;
    bool operator==(const SlotWrite&) const = default;
};

// The slots that record n takes for these texts, in the order they are written: When/Who, the first 32
// characters of the description and, when these fill their slot, the rest (none for a description of
// exactly 32). Nothing at or beyond the table's end.
QList<SlotWrite> repairRecordWrites(int n, const QString& whenWho, const QString& what);

// One read of the slot at `address`, awaited: the bytes the card answered (a short answer gives fewer
// than a slot); nothing when the read failed.
using SlotReader = std::function<cardlink::LinkTask<std::optional<QByteArray>>(int address)>;

// The records in use, from record 0 until the first one that is not (at most the table's capacity): one
// read of each record's When/Who and, for a record in use, one of its What head. A description's
// continuation is not read. Nothing when a read failed: a table that could not be read to its end is
// not known.
cardlink::LinkTask<std::optional<QList<RepairRecord>>> walkRepairTable(SlotReader read);

} // namespace service
