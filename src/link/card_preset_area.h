#pragma once

// The card memory's preset area (the auto presets): one 32-byte slot per refresh-rate group and line
// count, each holding a preset record of 30 register bytes, and the version stamp that a whole
// loading writes below the area.
//
// A loading is first planned completely from the database, so that a database whose presets the
// area cannot hold is refused before anything is written. The plan is then written record by record,
// each record read back and compared in full, and the stamp last.

#include "link_task.h"
#include "presets_result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>
#include <optional>

namespace presetsdb {
struct RowSet;
}

namespace cardlink {

class DeviceLink;

namespace presetarea {

// Layout: group g from kStart + g x kGroupBytes, slot j of a group from its start + j x kSlotBytes.
inline constexpr int kStart = 0x2000;
inline constexpr int kGroupBytes = 0x200;
inline constexpr int kSlotBytes = 0x20;
// Refresh-rate groups the area holds (16 groups of 0x200 bytes).
inline constexpr int kMaxGroups = 16;
// Slot j holds the preset whose active line count is item j; the slots after these are never written.
inline constexpr std::array<int, 9> kSlotLineCounts{480, 600, 720, 768, 864, 960, 1024, 1080, 1200};

// The record: digitiser 01H-13H and 15H, transmitter 08h-0Ah, 32h-34h and 36h-39h, one byte each.
// The last two bytes (39h:38h) are the active line count. The slot's last 2 bytes are not written.
inline constexpr int kRecordLength = 30;
inline constexpr int kLineCountLow = 28;  // record index of register 38h
inline constexpr int kLineCountHigh = 29; // record index of register 39h
// Ordinal of the record's first byte in a row of tblDefPresetsQ (ordinals 2 to 31 are the record).
inline constexpr int kFirstRecordOrdinal = 2;

// The version stamp and where it stands.
inline constexpr int kStampAddress = 0x18E0;
inline constexpr char kStamp[] = "UVersion 2.06 01/23/2009";
inline constexpr int kStampCompared = 14; // characters of the stamp a read-back compares
inline constexpr int kVersionFirst = 8;   // the version shown: characters 9 to 14
inline constexpr int kVersionLength = 6;

// A read of card memory: the length byte sent, and how many bytes of each reply are compared.
inline constexpr int kReadLengthByte = 66;
inline constexpr int kReadBackCompared = 16;
// Pauses before the write and before its read-back.
inline constexpr int kPauseBeforeWriteMs = 1;
inline constexpr int kPauseBeforeReadBackMs = 1;

// The highest start address of a dump read from the "&Read Autopresets" prompt: page 0x7C. The dump's
// addresses are worked out in 16 bits, signed; its last read, 31 rows and 16 bytes further on, must
// stay below 0x8000.
inline constexpr int kLastDumpBase = 0x7C * 256;

} // namespace presetarea

// Address of slot `slot` of refresh-rate group `group`.
constexpr int presetSlotAddress(int group, int slot) {
    return presetarea::kStart + group * presetarea::kGroupBytes + slot * presetarea::kSlotBytes;
}
// Address of the record of a resolution code ((g + 1) x 16 + j names slot j of group g).
constexpr int presetRecordAddressOfCode(int resolutionCode) {
    return presetarea::kStart + (resolutionCode - 16) * presetarea::kSlotBytes;
}

// One record of a loading.
struct PresetSlotWrite {
    int group = 0;   // refresh-rate group, from 0
    int row = 0;     // the preset's row within its group's query, from 1
    int slot = 0;    // from 0
    int address = 0; // card memory address of the slot
    QString name;    // the preset's name, for messages
    QByteArray record;

    // The progress bar's value while this record is written.
    int progress() const { return group * 16 + row; }
};

// Why a loading is refused before it writes anything.
enum class PresetPlanRefusal {
    None,
    TooManyGroups, // more refresh-rate groups than the area holds
    BadValue,      // a record value that is empty or not a whole number from 0 to 255
    NotCompatible, // a line count outside the slots, twice in a group, or out of ascending order
    DatabaseError, // the database could not be read
};

struct PresetAreaPlan {
    PresetPlanRefusal refusal = PresetPlanRefusal::None;
    QString detail; // BadValue: the preset's name; DatabaseError: the database's message
    QList<PresetSlotWrite> writes;

    bool ok() const { return refusal == PresetPlanRefusal::None; }
};

// The rows of tblDefPresetsQ for one refresh rate.
using PresetRowsOfRate = std::function<presetsdb::Result<presetsdb::RowSet>(int rate)>;

// Plans a whole loading: the groups in the order given (the texts of the refresh-rate list), each
// group's rows in the query's order, every row matched to the slot of its line count.
PresetAreaPlan planPresetArea(const QStringList& refreshRates, const PresetRowsOfRate& rowsOfRate);

// The 30 record bytes of one tblDefPresetsQ row; nothing when the row has not exactly the record's
// columns after ordinal 1 or a value is not a byte.
std::optional<QByteArray> presetRecordOfRow(const QVariantList& row);

enum class PresetAreaEnding {
    Loaded,     // every record and the stamp read back as written
    NotWritten, // a record or the stamp did not read back (the records before it stay in the card)
    Stopped,    // beforeRecord asked to stop
};

// Called before each record; false stops the loading.
using BeforePresetRecord = std::function<bool(const PresetSlotWrite&)>;

// Writes a plan into the card: each record with its pauses, read back in two reads that together
// cover all 30 bytes, then the stamp, read back too. Awaited by an operation (operation.h), which
// ends where it stands once its window has closed.
LinkTask<PresetAreaEnding> writePresetArea(DeviceLink& link, PresetAreaPlan plan,
                                           BeforePresetRecord beforeRecord);

// The version part of the stamp the card holds (characters 9 to 14); nothing when the read failed or
// brought fewer characters. Awaited by an operation.
LinkTask<std::optional<QString>> readPresetDbVersion(DeviceLink& link);

// The card memory address a dump starts at for the page typed at the "&Read Autopresets" prompt: the
// text's number times 256, to the nearest whole address. Blanks anywhere are skipped; "&H" starts
// hexadecimal digits ("&H20"), anything else is read as the text's leading number (LeadingNumber: an
// optional sign, a fraction, an exponent; "32", "2.5"); reading stops at the first character that does not
// belong to the number, so a text without a leading number reads as 0. Nothing for an address below 0 or
// beyond kLastDumpBase.
std::optional<int> autoPresetBaseAddress(const QString& typed);

} // namespace cardlink
