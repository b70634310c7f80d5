#pragma once

// Small conversions between numbers, texts and byte strings shared by the windows.

#include <QByteArray>
#include <QString>

#include <optional>

namespace cardlink {

// Number to text, "leading-blank" rule: one blank before a number that is not negative
// (5 -> " 5", -5 -> "-5"). Real numbers use up to 15 significant digits, no trailing zeros,
// and no zero before the decimal point of a number below 1 (0.5 -> " .5").
QString StrNumber(qint64 value);
QString StrNumber(double value);

// The number at the start of a text, read as far as it goes (blanks before it, a sign, digits,
// a decimal point, an exponent); 0 when the text does not start with a number.
double LeadingNumber(const QString& text);
// The value of one hexadecimal digit (either case), or -1 for any other character.
int HexDigit(QChar c);
// Whether the text reads as a number as a whole (blanks around it allowed).
bool ReadsAsNumber(const QString& text);
// Whether the text starts with a number at all (after optional blanks).
bool StartsWithNumber(const QString& text);

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4). Beyond the
// 64-bit range the result saturates; what is no number gives 0.
qint64 RoundHalfEven(double value);

// A printed value filled out to a column: 4 blanks after 0 or 1 characters, 3 after 2, 2 after more.
QString PadField(const QString& text);

// Sort key of a preset name: the numeric fields of width x height [x rate] padded to 4 digits.
QString FormatResolution(const QString& name);

// The refresh rate of a preset name: the number after the last "x", or 0.
qint16 ParseVertical(const QString& name);

// A little-endian byte string (first byte least significant) as a number, written with the
// leading-blank rule. Counts up to 8 bytes wide; bytes beyond the eighth are not counted.
QString BytesToNumber(const QByteArray& bytes);

// "00,FF,7f" -> bytes 0, 255, 127. A single trailing digit is ignored; an invalid pair gives nothing.
std::optional<QByteArray> HexListToBytes(const QString& text);

// Mirrors bits 0..n of value (bit i goes to bit n - i); bits above n are dropped. n is 0 to 15.
int ReverseBits(int value, int n);

// Bytes the card sent (an identification text, a serial number, a card memory field) as a window shows
// them: one Latin-1 character each, every character that prints as it is, and each control character
// (codes 0 to 31, 127 and 128 to 159) as "?", so that a garbled reply shows as garbled in the place it
// is garbled. The text has as many characters as there were bytes.
QString shownCardText(const QByteArray& bytes);

// A card text as a box shows it, kept with the bytes it was shown from. The shown text does not lead
// back to them (each control character shows as "?"), so a box's text goes back to the card by one
// rule: what the user left as it was shown goes as the bytes the card gave, what the user typed goes as
// typed, one byte a character. A text left whole is no edit and goes back as the kept bytes. In an
// edited text, what is left as shown is its start and its end as far as they agree with the shown text:
// there each character stands for the byte it was shown from (where the bytes are one a character of
// the shown text), so a "?" goes back as the card's control byte. Made empty, it knows no card text:
// every text is typed.
struct ShownCardText {
    QByteArray bytes; // as the card gave them
    QString shown;    // what the box showed of them

    bool edited(const QString& text) const { return text != shown; }
    QByteArray bytesFor(const QString& text) const;
};

// Byte i of bytes (from 0) as the number 0 to 255.
inline int byteAt(const QByteArray& bytes, int i) {
    return static_cast<quint8>(bytes.at(i));
}

} // namespace cardlink
