/*
 * Turns one card parameter block into what the status window shows: type and mode texts, lever
 * states, LED fill colours, the values column, the firmware text and the picture names.
 * decodeStatus reads each field through the block's accessors, but only after checking the block's
 * length. The two unnamed colour functions map an LED state value to a fill colour. The remaining
 * functions format numbers and choose the pinout picture, and the window can also call them on
 * their own.
 */
#include "status_decoding.h"

#include <QLocale>

namespace service {

namespace {

// Indicator 1 shows the pairs 01 and 00 in one red; indicators 2 and 3 show 01 in the other red
// and 00 in grey.
quint32 diagnosticsColour(int pair) {
    // State 3 is grey and 2 is green; every other value, 0 and 1 included, gives the indicator-1
    // red.
    switch (pair) {
    case 3:
        return ledcolor::Grey;
    case 2:
        return ledcolor::Green;
    default:
        return ledcolor::Red;
    }
}

// Here 2 is green and 1 is the error red; 0, 3 and any other value give grey.
quint32 errorColour(int pair) {
    switch (pair) {
    case 2:
        return ledcolor::Green;
    case 1:
        return ledcolor::RedError;
    default:
        return ledcolor::Grey;
    }
}

} // namespace

std::optional<StatusView> decodeStatus(const cardlink::CardParameterBlock& block) {
    // The accessors below are dereferenced without a check, so a block shorter than the identity
    // length yields no view at all.
    if (block.size() < cardlink::CardParameterBlock::kIdentityLength) return std::nullopt;
    StatusView v;
    v.cardWord = *block.cardWord();
    // oneFiber holds 4 or 0, as the window's own field does; pinoutPicture only compares it with
    // 0.
    v.oneFiber = *block.oneFibre() ? 4 : 0;
    v.receiver = *block.isReceiver();
    v.name = QString::fromLatin1(v.receiver ? "Receiver" : "Transmitter");
    v.legendPicture = v.receiver ? picture::LegendReceiver : picture::LegendTransmitter;
    if (v.oneFiber != 0) v.cardPicture = v.receiver ? picture::CardReceiver : picture::CardTransmitter;
    v.descr = QString::fromLatin1(*block.rgbInput() ? " RGB " : " DVI ");
    v.opticType = QString::fromLatin1(v.oneFiber != 0 ? " 1 fiber " : " 2 fiber ") +
                  QString::fromLatin1(*block.shvSync() ? " SHV " : " SOG ");
    // Lever numbers start at 1, so levers[0] holds lever 1.
    for (int i = 0; i < kLeverCount; ++i)
        v.levers[i] = *block.lever(i + 1);

    const bool oneFibre = v.oneFiber != 0;
    v.leds[0] = ledcolor::Power;
    v.leds[1] = diagnosticsColour(*block.ledState(1));
    // A one-fibre card lights only its own error indicator: a receiver's Tx Error (index 2) and a
    // transmitter's Rx Error (index 3) stay grey, and hiddenLed names that index.
    v.leds[2] = !oneFibre || !v.receiver ? errorColour(*block.ledState(2)) : ledcolor::Grey;
    v.leds[3] = !oneFibre || v.receiver ? errorColour(*block.ledState(3)) : ledcolor::Grey;
    // For DVI, RGB, SHV and SOG, a state of 0 lights green and any other value leaves the
    // indicator grey.
    for (int k = 4; k <= 7; ++k)
        v.leds[k] = *block.ledState(k) != 0 ? ledcolor::Grey : ledcolor::Green;
    v.leds[8] = ledcolor::Green;
    if (oneFibre) v.hiddenLed = v.receiver ? 2 : 3;

    v.values = {statusValueText(*block.temperatureCelsius()), statusValueText(*block.supply33Volts()),
                statusValueText(*block.supply50Volts()), statusValueText(*block.supply33AnalogVolts())};
    v.firmware = FirmwareVer(*block.firmwareMajor(), *block.firmwareMinor());
    return v;
}

const char* ledStateOf(quint32 fill) {
    switch (fill) {
    case ledcolor::Grey:
        return "off";
    case ledcolor::Red:
    case ledcolor::RedError:
        return "red";
    default:
        return "green";
    }
}

QString statusValueText(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The cut does not round: 12.3456 becomes "12.3456" and is then shortened to 12.34.
    return locale.toString(value, 'g', 15).left(5);
}

QString FirmwareVer(int major, int minor) {
    // A major of 48 or more is shown as the character with that code, so (65, 3) gives A.03.
    const QString head = major >= 48 ? QString(QChar(major)) : QString::number(major);
    return head + QLatin1Char('.') + QStringLiteral("%1").arg(minor, 2, 10, QLatin1Char('0'));
}

const char* pinoutPicture(int oneFiber, int cardWord) {
    // A two-fibre card has a single pinout picture; otherwise bit 0 of the card word chooses
    // between them, set for a receiver and clear for a transmitter.
    if (oneFiber == 0) return picture::PinoutTwoFibres;
    return (cardWord & 1) != 0 ? picture::PinoutReceiver : picture::PinoutTransmitter;
}

} // namespace service
