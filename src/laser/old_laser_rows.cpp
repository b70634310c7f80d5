/*
 * Converts between the old laser driver's register image and its row values, checks a Load's
 * read-back, and formats current codes 0 to 63 as milliampere text. composeImage writes one byte
 * per whole-register row in kWholeRegisterRows order; rowsFromImage masks each row's register
 * byte, and fieldValue takes a row's field out of that value by shift and max.
 */
#include "old_laser_rows.h"

#include "value_conversions.h"

#include <QLocale>

#include <cmath>

namespace laser {

using cardlink::byteAt;

namespace {

constexpr int kLastCode = 63;
constexpr int kTestBit = 0x80;        // register 5: the driver's read-only "Test" bit
constexpr int kClearRegisters = 0x10; // register 4

// A current table in hundredths of a milliampere: from + i * span / 63, rounded.
int hundredths(int i, int from, int span) {
    return static_cast<int>(std::lround(from + static_cast<double>(i) * span / kLastCode));
}

} // namespace

int stateBitMask(int row) {
    // Whole-register rows report bit 1 as their state; the other rows use their own mask.
    return isWholeRegisterRow(row) ? 1 : kOldRows[static_cast<size_t>(row)].mask;
}

bool isWholeRegisterRow(int row) {
    return kOldRows[static_cast<size_t>(row)].owner < 0;
}

int fieldValue(int row, int rowValue) {
    const ValuePair& p = kOldRows[static_cast<size_t>(row)].pair;
    return (rowValue >> p.shift) & p.max;
}

QByteArray composeImage(const OldRowValues& rows) {
    QByteArray image;
    for (int row : kWholeRegisterRows)
        image.append(static_cast<char>(rows[static_cast<size_t>(row)]));
    return image;
}

std::optional<OldRowValues> rowsFromImage(const QByteArray& image) {
    if (image.size() < kOldImageLength) return std::nullopt;
    OldRowValues rows{};
    for (int i = 0; i < kOldRowCount; ++i) {
        const OldLaserRow& r = kOldRows[static_cast<size_t>(i)];
        // reg counts from 1; the mask keeps only this row's bits of the byte.
        rows[static_cast<size_t>(i)] = byteAt(image, r.reg - 1) & r.mask;
    }
    return rows;
}

bool loadReadBackMatches(const QByteArray& written, const QByteArray& readBack) {
    if (written.size() < kOldImageLength || readBack.size() < kOldImageLength) return false;
    for (int k : {0, 1, 2, 3, 5, 6})
        if (readBack.at(k) != written.at(k)) return false;
    // Index 4 is register 5, whose read-only Test bit may differ from what was written, so it is
    // compared without that bit.
    return (byteAt(readBack, 4) & ~kTestBit) == (byteAt(written, 4) & ~kTestBit);
}

bool clearsRegisters(const QByteArray& image) {
    return image.size() >= 4 && (byteAt(image, 3) & kClearRegisters) != 0;
}

QString TextTable1(int i) {
    if (i < 0 || i > kLastCode) return {};
    // For example code 0 gives 195, shown as 1.95, and code 63 gives 195 + 614 = 809, shown as
    // 8.09.
    const int h = hundredths(i, 195, 614);
    return QStringLiteral("%1.%2").arg(h / 100).arg(h % 100, 2, 10, QLatin1Char('0'));
}

QString TextTable2(int i, int off) {
    if (i < 0 || i > kLastCode) return {};
    const int h = hundredths(i, 205, 992) + off * 100;
    QString text = QString::number(h / 100);
    // Whole values show no decimals and a trailing zero is dropped: 250 shows as 2.5, with the
    // locale's decimal point rather than a fixed dot.
    if (h % 100 != 0) {
        QString decimals = QStringLiteral("%1").arg(h % 100, 2, 10, QLatin1Char('0'));
        if (decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
        text += QLocale().decimalPoint() + decimals;
    }
    return text;
}

} // namespace laser
