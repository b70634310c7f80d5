// The card's parameter block (the data of a "PARR" reply) as the main window and the card status
// window read it, and the video mode its sync period counts name against the border lists the
// database gives. Every field is there exactly when the block reaches its byte; the status view
// exactly when the block holds the 24 bytes the window reads.

#include "card_parameters.h"
#include "fuzz_support.h"
#include "resolution_lookup.h"
#include "status_decoding.h"

#include <QStringList>

#include <cmath>

namespace {

using cardlink::CardParameterBlock;

// The period counts are stored high byte first: 0x03, 0x26 gives 3*256+38 = 806, and 0x08, 0x20
// gives 2080.
QByteArray typicalBlock() {
    QByteArray b(CardParameterBlock::kSize, '\0');
    b[0] = char(70);  // temperature
    b[2] = char(198); // 3.3 V
    b[3] = char(200); // 5 V
    b[4] = char(198);
    b[8] = char(0xC4); // RGB, SHV, one fibre
    b[9] = char(0x2A);
    b[10] = char(0x50);
    b[14] = char(0x03); // V period count 806
    b[15] = char(0x26);
    b[16] = char(0x08); // H period count 2080
    b[17] = char(0x20);
    b[20] = 0;
    b[21] = 1; // receiver
    b[22] = 2;
    b[23] = 6;
    return b;
}

// Each seed cuts the typical block at one of the lengths where a field appears or disappears (24,
// 23, 18, 17, 9, 1, 0). Four V and four H border strings follow, each list preceded by its count
// byte. The last seed pairs an all-0xFF block with borders that are out of range or unparsable.
QList<QByteArray> seeds() {
    const QStringList v{QStringLiteral("1300"), QStringLiteral("1000"), QStringLiteral("800"),
                        QStringLiteral("600")};
    const QStringList h{QStringLiteral("500"), QStringLiteral("700"), QStringLiteral("900"),
                        QStringLiteral("1100")};
    QList<QByteArray> list;
    for (int length : {CardParameterBlock::kSize, 24, 23, 18, 17, 9, 1, 0}) {
        fuzz::Writer w;
        w.chunk(typicalBlock().left(length));
        w.byte(v.size());
        for (const QString& s : v)
            w.text(s);
        w.byte(h.size());
        for (const QString& s : h)
            w.text(s);
        list << w.bytes();
    }
    QByteArray high(CardParameterBlock::kSize, '\xFF');
    list << fuzz::Writer()
                .chunk(high)
                .byte(1)
                .text(QStringLiteral("1e400"))
                .byte(1)
                .text(QStringLiteral("-5"))
                .bytes();
    return list;
}

// The count byte is taken modulo 20, so at most 19 strings are read; a byte of 25 reads 5.
QStringList borders(fuzz::Reader& in) {
    QStringList list;
    for (int n = in.byte() % 20; n > 0; --n)
        list << in.text();
    return list;
}

} // namespace

FUZZ_INITIALISE(Core, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const QByteArray bytes = in.chunk();
    const QStringList vBorders = borders(in);
    const QStringList hBorders = borders(in);
    const CardParameterBlock block(bytes);
    const int n = block.size();

    // Bytes are numbered from 1, so byte(k) exists only for 1 to n. The range runs from -1 to
    // kSize+2 so that 0 and n+1 are checked as absent.
    for (int k = -1; k <= CardParameterBlock::kSize + 2; ++k) {
        FUZZ_CHECK(block.byte(k).has_value() == (k >= 1 && k <= n));
        if (block.byte(k)) FUZZ_CHECK(*block.byte(k) >= 0 && *block.byte(k) <= 255);
    }
    FUZZ_CHECK(block.temperatureCelsius().has_value() == (n >= 1));
    FUZZ_CHECK(block.supply50Volts().has_value() == (n >= 4));
    FUZZ_CHECK(block.rgbInput().has_value() == (n >= 9));
    // Levers 1 to 8 need byte 9 and levers 9 to 10 need byte 10. LEDs 1 to 3 come from byte 10
    // with states 0 to 3, and LEDs 4 to 7 come from byte 11 with states 0 or 1.
    for (int lever = 1; lever <= 10; ++lever)
        FUZZ_CHECK(block.lever(lever).has_value() == (n >= (lever <= 8 ? 9 : 10)));
    for (int led = 1; led <= 7; ++led) {
        const auto state = block.ledState(led);
        FUZZ_CHECK(state.has_value() == (n >= (led <= 3 ? 10 : 11)));
        if (state) FUZZ_CHECK(*state >= 0 && *state <= (led <= 3 ? 3 : 1));
    }
    FUZZ_CHECK(block.vPeriodCount().has_value() == (n >= 16));
    FUZZ_CHECK(block.hPeriodCount().has_value() == (n >= 18));
    // The card word needs 22 bytes and is a 16-bit value.
    FUZZ_CHECK(block.cardWord().has_value() == (n >= 22));
    if (block.cardWord()) FUZZ_CHECK(*block.cardWord() >= 0 && *block.cardWord() <= 65535);
    const QString firmware = block.firmwareVersionText();
    // Firmware text appears only once all 24 bytes the window reads are present, and is never
    // longer than nine characters.
    FUZZ_CHECK(firmware.isEmpty() == (n < 24));
    FUZZ_CHECK(firmware.size() <= 9);

    const auto view = service::decodeStatus(block);
    // The status view exists from kIdentityLength bytes on. Its card word is the block's own, the
    // receiver flag is bit 0 of that word, and a hidden LED is given exactly when oneFiber is
    // non-zero.
    FUZZ_CHECK(view.has_value() == (n >= CardParameterBlock::kIdentityLength));
    if (view) {
        FUZZ_CHECK(view->cardWord == *block.cardWord());
        FUZZ_CHECK(view->receiver == ((view->cardWord & 1) != 0));
        FUZZ_CHECK(view->hiddenLed.has_value() == (view->oneFiber != 0));
        for (const QString& value : view->values)
            FUZZ_CHECK(!value.isEmpty() && value.size() <= 5);
        FUZZ_CHECK(view->firmware.contains(QLatin1Char('.')) && view->firmware.size() <= 7);
        FUZZ_CHECK(view->legendPicture != nullptr);
        FUZZ_CHECK(service::pinoutPicture(view->oneFiber, view->cardWord) != nullptr);
        // Whatever the block holds, the first LED always shows the power colour.
        FUZZ_CHECK(view->leds[0] == service::ledcolor::Power);
    }

    // A mode code is computed only when both period counts exist, and it stays within 0 to
    // 17*16+17 = 289.
    if (block.vPeriodCount() && block.hPeriodCount()) {
        const int code =
            cardlink::ResolutionCode(*block.vPeriodCount(), *block.hPeriodCount(), vBorders, hBorders);
        FUZZ_CHECK(code >= 0 && code <= 17 * 16 + 17);
    }
    // Without a database no mode is named, whatever the block.
    FUZZ_CHECK(cardlink::LookupResolutionName(bytes, vBorders, hBorders, nullptr).isEmpty());
    return 0;
}
