/*
 * Names the video mode a parameter block reports. Its bytes 15-18 give the vertical and horizontal
 * period counts, which ResolutionCode places between the border lists to form a code. One template
 * then looks that code up, either straight in the database or in a ResolutionNames table read
 * beforehand. That template turns short blocks, and names that are empty or begin with ">", into
 * the empty text.
 */
#include "resolution_lookup.h"

#include "value_conversions.h"

#include <presets_database.h>

#include <QtGlobal>

namespace cardlink {

namespace {

// The highest index either search reaches.
constexpr int kLastBorderIndex = 16;

double entryValue(const QStringList& list, int index) {
    return index < list.size() ? LeadingNumber(list[index]) : 0.0;
}

// Byte `position` of the block, counted from 1 as the card's documentation numbers them.
int numberedByte(const QByteArray& block, int position) {
    return byteAt(block, position - 1);
}

} // namespace

int ResolutionCode(qint32 vPeriodCount, qint32 hPeriodCount, const QStringList& vBorders,
                   const QStringList& hBorders) {
    const qint32 a = vPeriodCount;
    // Halves round to even: 1001 gives 500.5 and then 500, while 1003 gives 501.5 and then 502.
    const qint64 b = RoundHalfEven(hPeriodCount / 2.0);
    int i = 0;
    // Example: vBorders "600", "500", "400" with a = 450 stops at i = 2. Each index is at most 17,
    // so the code is at most 17 * 16 + 17 = 289.
    while (i <= kLastBorderIndex && entryValue(vBorders, i) >= a)
        ++i;
    int j = 0;
    while (j <= kLastBorderIndex && entryValue(hBorders, j) <= b)
        ++j;
    return i * 16 + j;
}

namespace {

// The block's code looked up by nameOf; a name that is empty or begins with ">" names nothing.
template <typename NameOf>
QString lookup(const QByteArray& block, const QStringList& vBorders, const QStringList& hBorders,
               const NameOf& nameOf) {
    if (block.size() < 18) return {};
    // High byte first: bytes 15 and 16 of 0x02 and 0x0D give 525.
    const qint32 vPeriodCount = numberedByte(block, 15) * 256 + numberedByte(block, 16);
    const qint32 hPeriodCount = numberedByte(block, 17) * 256 + numberedByte(block, 18);
    const std::optional<QString> name =
        nameOf(ResolutionCode(vPeriodCount, hPeriodCount, vBorders, hBorders));
    if (!name || name->isEmpty() || name->startsWith(QLatin1Char('>'))) return {};
    return *name;
}

} // namespace

QString LookupResolutionName(const QByteArray& block, const QStringList& vBorders,
                             const QStringList& hBorders, const presetsdb::Database* db) {
    if (db == nullptr) return {};
    return lookup(block, vBorders, hBorders, [db](int code) -> std::optional<QString> {
        const auto name = db->resolutionName(code);
        if (name) return *name;
        // A database error counts as no row, so the mode shows as unknown.
        qWarning("%s", qPrintable(name.error()));
        return std::nullopt;
    });
}

ResolutionNames ResolutionNames::read(const presetsdb::Database* db) {
    ResolutionNames names;
    if (db == nullptr) return names;
    auto all = db->resolutionNames();
    // On error m_names stays empty, so every later name() gives nothing.
    if (all)
        names.m_names = std::move(*all);
    else
        qWarning("%s", qPrintable(all.error()));
    return names;
}

std::optional<QString> ResolutionNames::name(int code) const {
    const auto it = m_names.constFind(code);
    if (it == m_names.constEnd()) return std::nullopt;
    return *it;
}

QString LookupResolutionName(const QByteArray& block, const QStringList& vBorders,
                             const QStringList& hBorders, const ResolutionNames& names) {
    return lookup(block, vBorders, hBorders, [&names](int code) { return names.name(code); });
}

} // namespace cardlink
