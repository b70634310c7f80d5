#pragma once

// The arrow pictures of the value bar. They are read from the program's folder by name; when a file
// is missing or unreadable the same arrow is drawn here instead.

#include <QImage>
#include <QPixmap>
#include <QString>

namespace controls {

enum class ArrowSide { Left, Right };

// "ARRL.ICO", "ARRLD.ICO" (left, pressed), "ARRR.ICO", "ARRRD.ICO".
QString arrowFileName(ArrowSide side, bool pressed);

// The arrow drawn as a small button, square, size pixels wide.
QImage drawArrow(ArrowSide side, bool pressed, int size = 32);

// The picture file beside the program, or the drawn arrow when the file cannot be read.
QPixmap arrowPicture(ArrowSide side, bool pressed);

} // namespace controls
