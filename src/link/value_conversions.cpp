#include "value_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cardlink {

QString StrNumber(qint64 value) {
    const QString digits = QString::number(value);
    return value < 0 ? digits : QStringLiteral(" ") + digits;
}

QString StrNumber(double value) {
    QString text = QString::number(value, 'g', 15);
    if (text.contains(QLatin1Char('e'))) text = QString::number(value, 'f', 15);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text.startsWith(QLatin1Char('-')) ? text : QStringLiteral(" ") + text;
}

namespace {

// Length of the number at position pos of text (0 when none), following the usual written form:
// optional sign, digits with an optional decimal point, optional exponent.
int numberLength(const QString& text, int pos) {
    int i = pos;
    const int n = text.size();
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    int digits = 0;
    while (i < n && text[i].isDigit())
        ++i, ++digits;
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i].isDigit())
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) ++j;
        int expDigits = 0;
        while (j < n && text[j].isDigit())
            ++j, ++expDigits;
        if (expDigits > 0) i = j;
    }
    return i - pos;
}

int skipBlanks(const QString& text, int pos) {
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    return pos;
}

} // namespace

double LeadingNumber(const QString& text) {
    const int start = skipBlanks(text, 0);
    const int len = numberLength(text, start);
    if (len == 0) return 0.0;
    bool ok = false;
    const double value = text.mid(start, len).toDouble(&ok);
    return ok ? value : 0.0;
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

bool StartsWithNumber(const QString& text) {
    return numberLength(text, skipBlanks(text, 0)) > 0;
}

bool ReadsAsNumber(const QString& text) {
    const int start = skipBlanks(text, 0);
    const int len = numberLength(text, start);
    return len > 0 && skipBlanks(text, start + len) == text.size();
}

qint64 RoundHalfEven(double value) {
    // A number typed by hand may be of any size: converting one beyond the 64-bit range is undefined.
    constexpr double limit = 9223372036854775808.0; // 2 to the 63rd
    if (std::isnan(value)) return 0;
    if (value >= limit) return std::numeric_limits<qint64>::max();
    if (value < -limit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

QString PadField(const QString& text) {
    const int blanks = text.size() <= 1 ? 4 : text.size() == 2 ? 3 : 2;
    return text + QString(blanks, QLatin1Char(' '));
}

namespace {
QString zeroPadded(const QString& field) {
    return field.size() >= 4 ? field : QString(4 - field.size(), QLatin1Char('0')) + field;
}
} // namespace

QString FormatResolution(const QString& name) {
    const QString s = name.toLower();
    QString result;
    int p = 0; // 0-based position of the next field
    for (int field = 0; field < 2; ++field) {
        const int x = s.indexOf(QLatin1Char('x'), p);
        if (x <= p) { // no further "x", or an "x" right at p
            return result + s.mid(p).trimmed();
        }
        const QString f = s.mid(p, x - p).trimmed();
        if (!ReadsAsNumber(f)) return result + s.mid(p).trimmed();
        result += zeroPadded(f) + QLatin1Char('x');
        p = x + 1;
    }
    const QString rest = s.mid(p).trimmed();
    return result + (ReadsAsNumber(rest) ? zeroPadded(rest) : rest);
}

qint16 ParseVertical(const QString& name) {
    const QString s = name.toLower();
    const int p = s.lastIndexOf(QLatin1Char('x')); // -1 when there is none
    if (p == s.size() - 1) return 0;
    const QString t = s.mid(p + 1).trimmed();
    if (!ReadsAsNumber(t)) return 0;
    const qint64 value = RoundHalfEven(LeadingNumber(t));
    if (value < INT16_MIN || value > INT16_MAX) return 0;
    return static_cast<qint16>(value);
}

QString BytesToNumber(const QByteArray& bytes) {
    // Unsigned 64-bit: a 4-byte count with its top bit set is a large count, not a negative one.
    // Bytes beyond the eighth cannot be represented and are not counted.
    quint64 sum = 0;
    for (int i = std::min<int>(bytes.size(), 8) - 1; i >= 0; --i)
        sum = sum * 256 + static_cast<quint8>(bytes[i]);
    return QStringLiteral(" ") + QString::number(sum);
}

std::optional<QByteArray> HexListToBytes(const QString& text) {
    QByteArray out;
    for (int pos = 0; pos + 1 < text.size(); pos += 3) {
        bool ok = false;
        const int value = text.mid(pos, 2).toInt(&ok, 16);
        if (!ok || text[pos] == QLatin1Char('+') || text[pos] == QLatin1Char('-')) return std::nullopt;
        out.append(static_cast<char>(value));
    }
    return out;
}

QString shownCardText(const QByteArray& bytes) {
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) c = QLatin1Char('?');
    return text;
}

QByteArray ShownCardText::bytesFor(const QString& text) const {
    if (!edited(text)) return bytes;
    // Bytes that are not one a character of the shown text (a field shown trimmed) tell no character's byte.
    if (bytes.size() != shown.size()) return text.toLatin1();
    const qsizetype shorter = std::min(text.size(), shown.size());
    qsizetype start = 0;
    while (start < shorter && text.at(start) == shown.at(start))
        ++start;
    qsizetype end = 0;
    while (start + end < shorter && text.at(text.size() - 1 - end) == shown.at(shown.size() - 1 - end))
        ++end;
    return bytes.left(start) + text.mid(start, text.size() - start - end).toLatin1() + bytes.right(end);
}

int ReverseBits(int value, int n) {
    if (n < 0) return 0;
    if (n > 15) n = 15;
    int result = 0;
    for (int i = 0; i <= n; ++i)
        if (value & (1 << i)) result |= 1 << (n - i);
    return result;
}

} // namespace cardlink
