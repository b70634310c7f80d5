/*
 * Implements the stream helpers: element reads and merges by byte and mask, stream building from
 * read replies and comma lists, the Load block and its read-back check, and the numeric codes. A
 * code is located by bitsOf and cut by forEachSlice into one slice per byte. Each slice is
 * bit-reversed, because the stream keeps a code's most significant bit at its lowest stream bit.
 */
#include "omron_stream.h"

#include "value_conversions.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace laser {

namespace {

// Where a code lies: its first stream bit and its width in bits.
struct CodeBits {
    int first;
    int width;
};

// Channel codes step 20 bits per channel, so Imax2 starts at 18 + 40 = 58, as the channel 2 rows
// show.
CodeBits bitsOf(Code code) {
    const int c = static_cast<int>(code);
    switch (code) {
    case Code::TcImax:
        return {5, 2};
    case Code::TcImin:
        return {7, 2};
    case Code::Iwf:
        return {9, 3};
    case Code::Imax0:
    case Code::Imax1:
    case Code::Imax2:
    case Code::Imax3:
        return {18 + 20 * (c - static_cast<int>(Code::Imax0)), 6};
    case Code::Imin0:
    case Code::Imin1:
    case Code::Imin2:
    case Code::Imin3:
        return {24 + 20 * (c - static_cast<int>(Code::Imin0)), 6};
    }
    // Width 0 makes forEachSlice call nothing, so codeValue gives 0 and placeCurrent changes
    // nothing.
    return {0, 0};
}

// The slices of a code, one per byte it touches, most significant slice first: the byte, the
// lowest bit of the slice in it and the slice's width.
struct Slice {
    int byte;
    int shift;
    int width;
};

// Cuts at each byte boundary. Example: Imax1 {38, 6} yields byte 4, shift 6, width 2 (bits 38-39),
// then byte 5, shift 0, width 4 (bits 40-43).
template <typename F> void forEachSlice(CodeBits bits, F&& f) {
    int n = bits.first;
    const int end = bits.first + bits.width;
    while (n < end) {
        const int shift = n % 8;
        const int width = std::min(8 - shift, end - n);
        f(Slice{n / 8, shift, width});
        n += width;
    }
}

} // namespace

int elementValue(const Stream& s, int k) {
    const StreamElement& e = kStreamElements[static_cast<size_t>(k)];
    return s[static_cast<size_t>(e.byte)] & e.mask;
}

void mergeElement(Stream& s, int k, int value) {
    const StreamElement& e = kStreamElements[static_cast<size_t>(k)];
    quint8& b = s[static_cast<size_t>(e.byte)];
    // Bits of value outside the mask are dropped, so a whole byte passed to a field element
    // changes only that field.
    b = static_cast<quint8>((b & (255 - e.mask)) | (value & e.mask));
}

std::optional<Stream> streamFromReply(const cardlink::ReadReply& reply) {
    if (!reply.ok() || reply.data.size() < kStreamBytes) return std::nullopt;
    Stream s{};
    for (int i = 0; i < kStreamBytes; ++i)
        s[static_cast<size_t>(i)] = static_cast<quint8>(reply.data.at(i));
    s[kStreamBytes - 1] &= kLastByteMask;
    return s;
}

QByteArray loadBlock(const Stream& s) {
    QByteArray block;
    // Element 51's mask keeps only the last byte's two stream bits, whatever else s holds.
    for (int k : kByteElements)
        block.append(static_cast<char>(elementValue(s, k)));
    return block;
}

bool readBackMatches(const cardlink::ReadReply& back, const QByteArray& block) {
    // The comparison reaches byte 6, hence the length of 7.
    if (!back.ok() || back.data.size() < 7 || block.size() < 7) return false;
    return back.data.left(4) == block.left(4) && back.data.mid(5, 2) == block.mid(5, 2);
}

Stream streamFromList(const QString& list) {
    Stream s{};
    const QStringList values = list.split(QLatin1Char(','));
    for (int i = 0; i < kStreamBytes && i < values.size(); ++i)
        s[static_cast<size_t>(i)] = static_cast<quint8>(values[i].trimmed().toInt() & 0xFF);
    s[kStreamBytes - 1] &= kLastByteMask;
    return s;
}

Stream defaultStream() {
    return streamFromList(QString::fromLatin1(kDefaultList));
}

int codeValue(const Stream& s, Code code) {
    int value = 0;
    forEachSlice(bitsOf(code), [&](Slice p) {
        const int raw = (s[static_cast<size_t>(p.byte)] >> p.shift) & ((1 << p.width) - 1);
        // The value built so far moves up by this slice's width, so the first slice ends up in the
        // top bits.
        value = (value << p.width) | cardlink::ReverseBits(raw, p.width - 1);
    });
    return value;
}

void placeCurrent(Stream& s, Code code, int value) {
    const CodeBits bits = bitsOf(code);
    int rest = bits.width; // code bits not yet placed
    forEachSlice(bits, [&](Slice p) {
        rest -= p.width;
        // rest counts the code bits below this slice. For Imax1, the slice at bits 38-39 takes
        // value bits 5-4 and the one at 40-43 takes bits 3-0. Value bits above the width are
        // dropped.
        const int taken = (value >> rest) & ((1 << p.width) - 1);
        const int mask = ((1 << p.width) - 1) << p.shift;
        quint8& b = s[static_cast<size_t>(p.byte)];
        b = static_cast<quint8>((b & ~mask) | (cardlink::ReverseBits(taken, p.width - 1) << p.shift));
    });
}

TypedCurrent readCurrentText(const QString& text) {
    double number = cardlink::LeadingNumber(text);
    // A non-finite result from LeadingNumber counts as 0.
    if (!std::isfinite(number)) number = 0;
    // A 16-bit box value, saturated at its ends instead of wrapping round.
    number = std::clamp(number, -32768.0, 32767.0);
    // Half to even: 2.5 gives 2 and 3.5 gives 4. "70.4" gives 70, which the next lines turn into
    // 63 with " 63".
    const int v = static_cast<int>(cardlink::RoundHalfEven(number));
    if (v < 0) return {0, QStringLiteral(" 0")};
    if (v > kCurrentMax) return {kCurrentMax, QStringLiteral(" 63")};
    return {v, std::nullopt};
}

} // namespace laser
