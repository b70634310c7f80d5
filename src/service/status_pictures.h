#pragma once

// The pictures of the status and pinout windows: the files beside the program, read by name, and
// the pictures the status window carries built in.

#include <QPixmap>
#include <QString>

namespace service {

// The folder the picture files are read from: the program's own, unless a test set another.
QString pictureFolder();
void setPictureFolder(const QString& folder);
QString picturePath(const char* fileName);

// A picture file at its own size (an SVG drawing at the size it declares); null when the file is
// missing or unreadable.
QPixmap loadPicture(const QString& path);

// The built-in card picture (a two-fibre card) and the built-in switch legend.
QPixmap builtInCardPicture(QSize size);
QPixmap builtInLegend(QSize size);

} // namespace service
