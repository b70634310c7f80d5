#pragma once

// Printing a window's image: the window is grabbed as it is on screen (never through the user's
// clipboard), the printer dialog is shown, and the image goes on one page at its own size, scaled
// down to the page width when the window is wider than the page. Cancel in the dialog prints
// nothing; a printing error is reported and the document is closed.

#include "link_task.h"

#include <QSizeF>
#include <QString>

#include <optional>

class QPrinter;
class QWidget;

namespace service {

// The message of a printer that cannot be used, and the error of a window that gave no image.
inline constexpr char kMsgPrinterUnusable[] = "Printer is unabled";
inline constexpr int kErrInvalidPicture = 481;
inline constexpr char kErrInvalidPictureText[] = "Invalid picture";

// The size the image is drawn at on the page, all in twips: the window's own W x H when the page
// width P is at least W, else P wide and P / W x H high; each rounded to the nearest whole number,
// a half to the even neighbour.
QSizeF printedSize(double windowWidth, double windowHeight, double pageWidth);

enum class PrintOutcome { Printed, Cancelled, Failed };

// Prints window's image. errorText starts the message of an error other than an unusable printer:
// errorText, the error number, " occurred " and its description; titled with the application title.
// Awaited by an operation of window's.
cardlink::LinkTask<PrintOutcome> PrintWindowImage(QWidget* window, QString errorText);

} // namespace service
