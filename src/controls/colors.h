#pragma once

// Colour values as the windows' designs give them: &HBBGGRR (blue in the high byte, red in the low
// one), or &H80000000 + n for the system colour n, which follows the desktop's palette.

#include <QColor>
#include <QPalette>

#include <optional>

class QWidget;

namespace controls {

// The system colours the windows use.
namespace syscolor {
inline constexpr quint32 Menu = 0x80000004;           // menu background
inline constexpr quint32 Window = 0x80000005;         // window (text box) background
inline constexpr quint32 ButtonFace = 0x8000000F;     // button face
inline constexpr quint32 Highlight3D = 0x80000014;    // 3-D highlight
inline constexpr quint32 InfoBackground = 0x80000018; // information (tool tip) background
} // namespace syscolor

// The palette role that stands for system colour n, or nothing for a colour the program does not use.
std::optional<QPalette::ColorRole> systemColorRole(int n);

// The colour of a colour value, system colours taken from the palette (the application's by default).
// A system colour the program does not use comes out as the palette's window colour.
QColor toQColor(quint32 value);
QColor toQColor(quint32 value, const QPalette& palette);

// Fills a widget's background (the base of an edit box) with a colour of the same notation. Only an
// edit box gets a palette of its own; other widgets keep theirs and have the colour painted.
void setBackColor(QWidget* widget, quint32 value);

} // namespace controls
