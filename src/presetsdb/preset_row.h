#pragma once

// The row layout shared by the two preset tables, tblDefValues (factory presets) and tblCustValues
// (the customers' copies): descriptive fields reached by name, and one column per chip register at
// a fixed ordinal, 4 to 37.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <map>
#include <optional>
#include <string_view>

namespace presetsdb {

enum class PresetTable { Defaults, Customer };

// "tblDefValues" or "tblCustValues".
QString tableName(PresetTable table);

inline constexpr int kFirstRegisterOrdinal = 4;
inline constexpr int kLastRegisterOrdinal = 37;

// The register columns, each at its ordinal in both tables: the digitiser's registers 01H to 17H
// (ordinal = register + 3), then the transmitter's 08h, 09h, 0Ah and 32h to 39h. A column is named
// after its stored name: R0AH is the column "0AH", R08T the column "08T".
// clang-format off
enum class RegisterColumn : int {
    R01 = kFirstRegisterOrdinal, R02, R03, R04, R05, R06, R07, R08, R09, R0AH, R0BH, R0CH, R0DH, R0EH, R0FH,
    R10H, R11H, R12H, R13H, R14H, R15H, R16H, R17H,
    R08T, R09T, R0AHT,
    R32H, R33H, R34H, R35H, R36H, R37H, R38H, R39H,
};
// clang-format on
static_assert(static_cast<int>(RegisterColumn::R39H) == kLastRegisterOrdinal);

inline constexpr int kRegisterColumnCount = kLastRegisterOrdinal - kFirstRegisterOrdinal + 1;

// The stored names of the register columns in ordinal order, kRegisterColumns[0] standing at
// ordinal 4. Every SQL statement and every message names a register column from here.
// clang-format off
inline constexpr std::array<std::string_view, kRegisterColumnCount> kRegisterColumns{
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "0AH", "0BH", "0CH", "0DH", "0EH", "0FH",
    "10H", "11H", "12H", "13H", "14H", "15H", "16H", "17H",
    "08T", "09T", "0AHT",
    "32H", "33H", "34H", "35H", "36H", "37H", "38H", "39H",
};
// clang-format on

constexpr int ordinalOf(RegisterColumn column) {
    return static_cast<int>(column);
}

// The column at an ordinal; nothing when the ordinal holds no register.
constexpr std::optional<RegisterColumn> registerColumnAt(int ordinal) {
    if (ordinal < kFirstRegisterOrdinal || ordinal > kLastRegisterOrdinal) return std::nullopt;
    return static_cast<RegisterColumn>(ordinal);
}

// The column of digitiser register 01h to 17h.
constexpr RegisterColumn digitiserColumn(int reg) {
    return static_cast<RegisterColumn>(ordinalOf(RegisterColumn::R01) + reg - 0x01);
}
// The column of transmitter register 32h to 39h.
constexpr RegisterColumn transmitterDataEnableColumn(int reg) {
    return static_cast<RegisterColumn>(ordinalOf(RegisterColumn::R32H) + reg - 0x32);
}

// The descriptive fields, reached by name only.
inline constexpr char kNN[] = "NN";
inline constexpr char kName[] = "Name";
inline constexpr char kNameSort[] = "NameSort";
inline constexpr char kVertical[] = "Vertical";
inline constexpr char kDescription[] = "Description";
inline constexpr char kMark[] = "Mark";

// The stored name of a register column.
QString columnName(RegisterColumn column);
// The stored name of the register column at an ordinal; empty when the ordinal holds no register.
QString registerColumn(int ordinal);

// A stored register value as the byte it stands for: a whole number from 0 to 255, held as a number
// or as text (blanks around it allowed). Nothing for Null, empty or other text, a fraction, a number
// out of range or a blob.
std::optional<int> registerByte(const QVariant& value);

// Register values to write: column -> value (0 to 255).
using RegisterValues = std::map<RegisterColumn, int>;

// One preset row as read: every column of the table, by ordinal and by name.
class PresetRow {
public:
    PresetRow() = default;
    PresetRow(QStringList columns, QVariantList values);

    const QStringList& columns() const { return m_columns; }
    int columnCount() const { return static_cast<int>(m_values.size()); }

    // A null value when the ordinal or the name (compared without regard to case) is not there.
    QVariant field(int ordinal) const;
    QVariant field(const QString& column) const;

    int nn() const;
    QString name() const;
    QString nameSort() const;
    int vertical() const;
    QString description() const; // empty when Null
    QVariant mark() const;
    // A row is listed when its Mark is Null or empty; anything else marks it as deleted.
    bool isMarked() const;

    // A register column's value: a whole number from 0 to 255 (registerByte); nothing when the field
    // holds anything else or is not a register column.
    std::optional<int> registerValue(int ordinal) const;
    std::optional<int> registerValue(RegisterColumn column) const;

private:
    QStringList m_columns;
    QVariantList m_values;
};

} // namespace presetsdb
