// The Omron laser driver's configuration stream as its editor reads it from the card (and from the
// comma-separated list its defaults are kept in): a stream exists exactly when 13 bytes came, bits
// beyond the stream are dropped, the load block is the stream, every element and code reads back
// what was placed in it, and a typed current is always a code.

#include "device_link.h"
#include "fuzz_support.h"
#include "omron_stream.h"

namespace {

// A first byte of 0 selects a successful reply and 1 selects a failed one (see byte() % 7 below).
// The third seed is one byte short of a stream, and the last exercises the failure path.
QList<QByteArray> seeds() {
    QList<QByteArray> list;
    const QByteArray defaults = laser::loadBlock(laser::defaultStream());
    list << fuzz::Writer()
                .byte(0)
                .chunk(defaults)
                .text(QString::fromLatin1(laser::kDefaultList))
                .text(QStringLiteral(" 17.5"))
                .bytes();
    // An all-0xFF stream tests the last-byte mask. The list mixes out-of-range and non-numeric
    // entries, and "1e9" must be clamped.
    list << fuzz::Writer()
                .byte(0)
                .chunk(QByteArray(13, '\xFF'))
                .text(QStringLiteral("255,-1,99999999999,x"))
                .text(QStringLiteral("1e9"))
                .bytes();
    list << fuzz::Writer()
                .byte(0)
                .chunk(defaults.left(12))
                .text(QStringLiteral(""))
                .text(QStringLiteral("-3"))
                .bytes();
    list << fuzz::Writer()
                .byte(1)
                .chunk(defaults)
                .text(QStringLiteral("1,2,3"))
                .text(QStringLiteral("63.5"))
                .bytes();
    return list;
}

// These invariants hold for any stream. The last byte keeps only kLastByteMask bits, the load
// block is the stream byte for byte, parsing that block returns the same stream, and the block
// confirms its own read-back.
void checkStream(const laser::Stream& s) {
    using namespace laser;
    FUZZ_CHECK((s[kStreamBytes - 1] & ~kLastByteMask) == 0);
    const QByteArray block = loadBlock(s);
    FUZZ_CHECK(block.size() == kStreamBytes);
    for (int i = 0; i < kStreamBytes; ++i)
        FUZZ_CHECK(static_cast<quint8>(block[i]) == s[static_cast<size_t>(i)]);
    FUZZ_CHECK(streamFromReply(cardlink::ReadReply::of(block)) == s);
    FUZZ_CHECK(readBackMatches(cardlink::ReadReply::of(block), block));
}

} // namespace

FUZZ_INITIALISE(Core, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace laser;
    fuzz::Reader in(data, size);
    // Bytes 1, 8, 15 and so on select a failed reply, which is roughly one input in seven.
    const bool failed = in.byte() % 7 == 1;
    const QByteArray bytes = in.chunk();
    const QString list = in.text();
    const QString typed = in.text();
    const cardlink::ReadReply reply =
        failed ? cardlink::ReadReply::failure() : cardlink::ReadReply::of(bytes);

    const auto stream = streamFromReply(reply);
    FUZZ_CHECK(stream.has_value() == reply.holds(kStreamBytes));
    FUZZ_CHECK(!readBackMatches(cardlink::ReadReply::failure(), bytes));
    // A read-back match demands at least seven bytes on both sides.
    if (readBackMatches(reply, bytes)) FUZZ_CHECK(reply.holds(7) && bytes.size() >= 7);
    // The list is checked whatever text it holds, including empty or unparsable lists.
    checkStream(streamFromList(list));
    if (!stream) return 0;
    checkStream(*stream);

    Stream s = *stream;
    // Reading an element and merging the same value back must leave the stream unchanged, so
    // extraction and merging are inverses within each element's mask.
    for (int k = 0; k < kElementCount; ++k) {
        const int value = elementValue(s, k);
        FUZZ_CHECK((value & ~kStreamElements[static_cast<size_t>(k)].mask) == 0);
        Stream t = s;
        mergeElement(t, k, value);
        FUZZ_CHECK(t == s);
    }
    // Every code up to Imin3 is read, but only codes from Imax0 on are placed. For value 0, other
    // is 11; it is written, read back and replaced by the original, which must restore s exactly.
    for (int c = 0; c <= static_cast<int>(Code::Imin3); ++c) {
        const Code code = static_cast<Code>(c);
        const int value = codeValue(s, code);
        FUZZ_CHECK(value >= 0 && value <= kCurrentMax);
        if (c < static_cast<int>(Code::Imax0)) continue;
        Stream t = s;
        placeCurrent(t, code, value);
        FUZZ_CHECK(t == s);
        const int other = (value * 7 + 11) % (kCurrentMax + 1);
        placeCurrent(t, code, other);
        FUZZ_CHECK(codeValue(t, code) == other);
        placeCurrent(t, code, value);
        FUZZ_CHECK(t == s);
    }

    // Any typed text yields a current within 0 to kCurrentMax. When clamping occurs, the
    // replacement text is one of the two bounds.
    const TypedCurrent current = readCurrentText(typed);
    FUZZ_CHECK(current.value >= 0 && current.value <= kCurrentMax);
    if (current.clampedText)
        FUZZ_CHECK(*current.clampedText == QStringLiteral(" 0") ||
                   *current.clampedText == QStringLiteral(" 63"));
    return 0;
}
