/*
 * Holds one preset row as parallel lists of column names and values, reached either by ordinal or
 * by name compared without regard to case. It also turns stored register values into bytes.
 * Register ordinals map to stored column names through kRegisterColumns, whose index 0 stands at
 * ordinal 4.
 */
#include "preset_row.h"

#include <cmath>

namespace presetsdb {

QString tableName(PresetTable table) {
    return table == PresetTable::Defaults ? QStringLiteral("tblDefValues") : QStringLiteral("tblCustValues");
}

QString columnName(RegisterColumn column) {
    return registerColumn(ordinalOf(column));
}

QString registerColumn(int ordinal) {
    if (!registerColumnAt(ordinal)) return {};
    // Ordinal 4 reads kRegisterColumns[0] ("01"), and ordinal 37 reads index 33 ("39H").
    const std::string_view name = kRegisterColumns[static_cast<std::size_t>(ordinal - kFirstRegisterOrdinal)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

PresetRow::PresetRow(QStringList columns, QVariantList values)
    : m_columns(std::move(columns)), m_values(std::move(values)) {}

QVariant PresetRow::field(int ordinal) const {
    // An ordinal outside the row gives a null QVariant rather than failing.
    if (ordinal < 0 || ordinal >= m_values.size()) return {};
    return m_values[ordinal];
}

QVariant PresetRow::field(const QString& column) const {
    // The first column whose name matches wins, and the search stops at the shorter of the two
    // lists.
    for (qsizetype i = 0; i < m_columns.size() && i < m_values.size(); ++i)
        if (column.compare(m_columns[i], Qt::CaseInsensitive) == 0) return m_values[i];
    return {};
}

int PresetRow::nn() const {
    return field(QLatin1String(kNN)).toInt();
}
QString PresetRow::name() const {
    return field(QLatin1String(kName)).toString();
}
QString PresetRow::nameSort() const {
    return field(QLatin1String(kNameSort)).toString();
}
int PresetRow::vertical() const {
    return field(QLatin1String(kVertical)).toInt();
}
QString PresetRow::description() const {
    return field(QLatin1String(kDescription)).toString();
}
QVariant PresetRow::mark() const {
    return field(QLatin1String(kMark));
}

bool PresetRow::isMarked() const {
    const QVariant value = mark();
    // A numeric Mark of 0 converts to the text "0", which is not empty, so the row counts as
    // marked; only Null or empty text leaves it listed.
    return !value.isNull() && !value.toString().isEmpty();
}

std::optional<int> registerByte(const QVariant& value) {
    // Null, invalid and blob values are refused before any number conversion is tried.
    if (value.isNull() || !value.isValid() || value.typeId() == QMetaType::QByteArray) return std::nullopt;
    bool ok = false;
    double number = 0;
    // Text is trimmed first, so " 12 " gives 12, while "12.5" fails the whole-number test and
    // "256" fails the range test below.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty()) return std::nullopt;
        number = text.toDouble(&ok);
    } else {
        number = value.toDouble(&ok);
    }
    if (!ok || !std::isfinite(number) || number != std::floor(number) || number < 0 || number > 255)
        return std::nullopt;
    return static_cast<int>(number);
}

std::optional<int> PresetRow::registerValue(int ordinal) const {
    // Ordinals outside 4 to 37 give nothing even when the row holds a field there.
    if (registerColumn(ordinal).isEmpty()) return std::nullopt;
    return registerByte(field(ordinal));
}

std::optional<int> PresetRow::registerValue(RegisterColumn column) const {
    return registerValue(ordinalOf(column));
}

} // namespace presetsdb
