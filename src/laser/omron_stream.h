#pragma once

// The Omron laser driver's configuration stream: 98 bits kept by the card as 13 bytes under
// selector 64. Stream bit n is bit n mod 8 of byte n / 8 (bytes counted from 0 here); bits 2-7 of
// the last byte lie beyond the stream and are always 0. The editor shows the stream in 52 elements
// of its bit-field array: 13 byte elements that hold a whole byte, and 39 field elements that hold
// one field (or part of a field) of a byte at its own bit positions, the byte AND the element's
// mask. Everything here is pure: the window reads and writes its elements through these functions.

#include "device_link.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace laser {

inline constexpr int kStreamBytes = 13;
inline constexpr int kStreamBits = 98;
inline constexpr int kElementCount = 52;
// The stream's two ends, the byte elements no row edits: element 0 holds the preamble (stream bits
// 0-3, read-only wherever they show) and the last element the last byte's two reserved bits (96 and
// 97). Neither has a clickable box or a number beside it, so a refresh of either changes nothing but
// its grid's current row: Default Settings refreshes only the elements between them, Read all.
inline constexpr int kPreambleElement = 0;
inline constexpr int kLastBitsElement = kElementCount - 1;
// The bits of the last byte that belong to the stream.
inline constexpr int kLastByteMask = 0x03;

using Stream = std::array<quint8, kStreamBytes>;

// Which byte element k shows (0 to 12) and which of its bits.
struct StreamElement {
    int byte;
    int mask;
};

inline constexpr std::array<StreamElement, kElementCount> kStreamElements{{
    {0, 255},  {0, 16},  {0, 96},   {0, 128},
    {1, 255},  {1, 14},  {1, 16},   {1, 32},
    {1, 64},   {1, 128}, {2, 1},    {2, 2},
    {2, 255},  {3, 255}, {3, 64},   {3, 128},
    {4, 1},    {4, 2},   {4, 4},    {4, 8},
    {4, 48},   {4, 255}, {5, 255},  {5, 240},
    {6, 255},  {6, 4},   {6, 8},    {6, 16},
    {6, 32},   {6, 64},  {6, 128},  {7, 3},
    {7, 255},  {8, 255}, {8, 64},   {8, 128},
    {9, 1},    {9, 2},   {9, 4},    {9, 8},
    {9, 48},   {9, 255}, {10, 255}, {10, 240},
    {11, 255}, {11, 4},  {11, 8},   {11, 16},
    {11, 32},  {11, 64}, {11, 128}, {12, kLastByteMask},
}};

// The element that holds byte i whole (element 51 the last byte's two stream bits).
inline constexpr std::array<int, kStreamBytes> kByteElements{0,  4,  12, 13, 21, 22, 24,
                                                             32, 33, 41, 42, 44, 51};

constexpr bool isByteElement(int k) {
    for (int e : kByteElements)
        if (e == k) return true;
    return false;
}

// The value element k shows for a stream.
int elementValue(const Stream& s, int k);
// Folds element k's value into its byte: the element's bits replace the same bits of the byte.
void mergeElement(Stream& s, int k, int value);

// The stream in a read reply: its first 13 bytes (bits beyond the stream dropped). Nothing for a
// failed read or a reply shorter than 13 bytes, which would leave elements half updated.
std::optional<Stream> streamFromReply(const cardlink::ReadReply& reply);
// The 13 bytes Load writes.
QByteArray loadBlock(const Stream& s);
// Whether a read-back confirms a written block: bytes 0-3, 5 and 6 (counted from 0) must be equal;
// byte 4 and bytes 7-12 are not compared. A failed or shorter read-back fails.
bool readBackMatches(const cardlink::ReadReply& back, const QByteArray& block);

// The built-in default configuration, as the comma-separated decimal list it is kept in.
inline constexpr char kDefaultList[] = "165,61,101,69,64,86,4,100,69,64,86,4,0,0,0,0,0,0,0,0,0,0,0,0,";
// The first 13 values of such a list as a stream; values that are missing read 0.
Stream streamFromList(const QString& list);
Stream defaultStream();

// The numbers the editor shows beside the rows.
enum class Code {
    TcImax, // stream bits 5-6, 0 to 3
    TcImin, // stream bits 7-8, 0 to 3
    Iwf,    // stream bits 9-11, 0 to 7
    Imax0,  // the four channels' logic-high current codes, 0 to 63
    Imax1,
    Imax2,
    Imax3,
    Imin0, // the four channels' logic-low current codes, 0 to 63
    Imin1,
    Imin2,
    Imin3,
};

constexpr Code imaxOf(int channel) {
    return static_cast<Code>(static_cast<int>(Code::Imax0) + channel);
}
constexpr Code iminOf(int channel) {
    return static_cast<Code>(static_cast<int>(Code::Imin0) + channel);
}

inline constexpr int kCurrentMax = 63;

// A code as the stream holds it (most significant bit at the lowest stream bit).
int codeValue(const Stream& s, Code code);
// Writes a current code (0 to 63) into its stream bits; no other bit changes.
void placeCurrent(Stream& s, Code code, int value);

// A current box's text read as a code: the number it starts with (blanks skipped, rounded half to
// even, 0 when there is none), saturated rather than overflowing, and clamped to 0 to 63. text is
// the text the box must then show when the number was clamped (" 0" or " 63"), else nothing.
struct TypedCurrent {
    int value = 0;
    std::optional<QString> clampedText;
};
TypedCurrent readCurrentText(const QString& text);

} // namespace laser
