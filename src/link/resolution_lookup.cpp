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

int byteAt(const QByteArray& block, int position) {
    return static_cast<unsigned char>(block[position - 1]);
}

} // namespace

int ResolutionCode(qint32 vPeriodCount, qint32 hPeriodCount, const QStringList& vBorders,
                   const QStringList& hBorders) {
    const qint32 a = vPeriodCount;
    const qint64 b = RoundHalfEven(hPeriodCount / 2.0);
    int i = 0;
    while (i <= kLastBorderIndex && entryValue(vBorders, i) >= a)
        ++i;
    int j = 0;
    while (j <= kLastBorderIndex && entryValue(hBorders, j) <= b)
        ++j;
    return i * 16 + j;
}

QString LookupResolutionName(const QByteArray& block, const QStringList& vBorders,
                             const QStringList& hBorders, const presetsdb::Database* db) {
    if (block.size() < 18 || db == nullptr) return {};
    const qint32 vPeriodCount = byteAt(block, 15) * 256 + byteAt(block, 16);
    const qint32 hPeriodCount = byteAt(block, 17) * 256 + byteAt(block, 18);
    const auto name = db->resolutionName(ResolutionCode(vPeriodCount, hPeriodCount, vBorders, hBorders));
    if (!name) {
        qWarning("%s", qPrintable(name.error()));
        return {};
    }
    if (!name->has_value()) return {};
    const QString text = **name;
    if (text.isEmpty() || text.startsWith(QLatin1Char('>'))) return {};
    return text;
}

} // namespace cardlink
