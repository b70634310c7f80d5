#pragma once

// What the card status window shows of one parameter block, worked out without a window: the card's
// type, mode and fibre texts, the switch levers, the LED fill colours, the values column and the
// firmware text, and the picture files that go with the card.

#include "card_parameters.h"

#include <QString>

#include <array>
#include <optional>

namespace service {

// LED fill colours as &HBBGGRR values.
namespace ledcolor {
inline constexpr quint32 Grey = 0xE0E0E0;
inline constexpr quint32 Green = 0x1FF01;
inline constexpr quint32 Red = 0xFF;       // indicator 1
inline constexpr quint32 RedError = 0x1FF; // indicators 2 and 3
inline constexpr quint32 Power = 0x80FF80; // indicator 0, never changed
} // namespace ledcolor

// What an indicator's colour says, as a screen reader reads it: "off" (grey), "green" or "red".
const char* ledStateOf(quint32 fill);

inline constexpr int kLedCount = 9;
inline constexpr int kLeverCount = 10;
inline constexpr int kValueRows = 4;

// The indicators' names, top to bottom.
inline constexpr std::array<const char*, kLedCount> kLedNames{
    "Power", "Diagnostics", "Tx Error", "Rx Error", "DVI", "RGB", "SHV", "SOG", "USB"};
// The titles of the values column, top to bottom.
inline constexpr std::array<const char*, kValueRows> kValueTitles{"Temperature \u00B0C", " + 3.3 V",
                                                                  " + 5.0 V", " + 3.3 V A"};

// Picture files beside the program.
namespace picture {
inline constexpr char LegendTransmitter[] = "swch10t.bmp";
inline constexpr char LegendReceiver[] = "swch10r.bmp";
inline constexpr char CardTransmitter[] =
    "TRGB1s.svg"; // one-fibre cards; a two-fibre card keeps the built-in one
inline constexpr char CardReceiver[] = "RRGB1s.svg";
inline constexpr char PinoutTransmitter[] = "TRGB1.svg";
inline constexpr char PinoutReceiver[] = "RRGB1.svg";
inline constexpr char PinoutTwoFibres[] = "rgbTx.svg";
} // namespace picture

// Everything the window shows of a complete block.
struct StatusView {
    int cardWord = 0; // bytes 21 and 22, 0 to 65535
    int oneFiber = 0; // byte 9 And 4
    bool receiver = false;
    QString name;      // "Transmitter" or "Receiver"
    QString descr;     // " RGB " or " DVI "
    QString opticType; // " 1 fiber " or " 2 fiber ", then " SHV " or " SOG "
    std::array<bool, kLeverCount> levers{};
    std::array<quint32, kLedCount> leds{}; // fill colours; indicator 0 keeps its own
    std::array<QString, kValueRows> values;
    QString firmware;
    const char* legendPicture = nullptr;
    const char* cardPicture = nullptr; // none for a two-fibre card
    // Indicators hidden for a one-fibre card when the window opens: 2 for a receiver, 3 for a transmitter.
    std::optional<int> hiddenLed;
};

// The view of a block, or nothing when the block is shorter than the 24 bytes the window reads.
std::optional<StatusView> decodeStatus(const cardlink::CardParameterBlock& block);

// The first five characters of a value's shortest decimal text (up to 15 significant digits, no
// trailing zeros, the user's decimal separator): 3.3333... shows as 3.333, -43.68 as -43.6.
QString statusValueText(double value);

// The window's own firmware text: major as its character when 48 or more, else in decimal; ".";
// minor with at least two digits. (2, 6) gives 2.06, (53, 19) gives 5.19.
QString FirmwareVer(int major, int minor);

// The pinout picture for a card as the last decoding left the window's fields.
const char* pinoutPicture(int oneFiber, int cardWord);

} // namespace service
