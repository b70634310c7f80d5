/*
 * Prints a window's on-screen image on one page as a coroutine. It grabs the window, awaits the
 * printer dialog, sizes the image in twips, draws it, and maps each printer result to a
 * PrintOutcome. Every failure goes through reportError, which awaits the message box before
 * returning Failed. The caller therefore receives its outcome only after the user has closed that
 * box.
 */
#include "window_print.h"

#include "dialogs.h"
#include "print_job.h"
#include "shell_state.h"
#include "twips.h"
#include "value_conversions.h"

#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QWidget>

namespace service {

namespace {

// The last step of a printout that failed.
cardlink::LinkTask<PrintOutcome> reportError(QString text, QWidget* window) {
    // The box offers OK and Cancel, but the answer is not read: either one ends as Failed.
    co_await shell::showMessage(text, shell::MsgButtons::OkCancel, shell::shellState().AppTitle,
                                shell::MsgIcon::Critical, window);
    co_return PrintOutcome::Failed;
}

} // namespace

QSizeF printedSize(double windowWidth, double windowHeight, double pageWidth) {
    double w = windowWidth;
    double h = windowHeight;
    // Only a window wider than the page is scaled, and it keeps its proportions: W 12000, H 6000
    // and P 9000 give 9000 by 4500.
    if (pageWidth < windowWidth) {
        w = pageWidth;
        h = pageWidth / windowWidth * windowHeight;
    }
    return {double(cardlink::RoundHalfEven(w)), double(cardlink::RoundHalfEven(h))};
}

cardlink::LinkTask<PrintOutcome> PrintWindowImage(QWidget* window, QString errorText) {
    // The picture is taken before the dialog covers anything.
    const QPixmap image = window->grab();
    QPrinter printer(QPrinter::HighResolution);
    if (!co_await shell::showPrinterDialog(printer, window)) co_return PrintOutcome::Cancelled;
    // Once the dialog is accepted, an image that cannot be used gives an error message and nothing
    // is printed.
    if (image.isNull() || image.width() == 0)
        co_return co_await reportError(errorText + QString::number(kErrInvalidPicture) +
                                           QStringLiteral(" occurred ") +
                                           QString::fromLatin1(kErrInvalidPictureText),
                                       window);

    // Sizes in twips: the window's image as large as it is on screen, the page's printable width.
    const QSize windowTwips = controls::pixelsToTwips(image.deviceIndependentSize().toSize());
    // Converts points to twips; one point is 20 twips.
    const double pageTwips = printer.pageLayout().paintRect(QPageLayout::Point).width() * 20.0;
    const QSizeF twips = printedSize(windowTwips.width(), windowTwips.height(), pageTwips);
    // Printer dots per twip, with 1440 twips to the inch; at 1200 dpi a 9000-twip width becomes
    // 7500 dots.
    const double perTwip = printer.resolution() / 1440.0;
    const shell::PrintResult printed = shell::printNow(printer, [&](QPainter& painter, QPagedPaintDevice&) {
        // The whole pixel rectangle of the image is drawn at the page origin, scaled to the twip
        // size converted to printer dots.
        painter.drawPixmap(QRectF(QPointF(0, 0), twips * perTwip), image, QRectF(image.rect()));
        return true;
    });
    // A failed printer and an unsaved file each get their own message; any other end counts as
    // printed.
    if (printed.end == shell::PrintEnd::PrinterFailed)
        co_return co_await reportError(QString::fromLatin1(kMsgPrinterUnusable), window);
    if (printed.end == shell::PrintEnd::FileNotSaved)
        co_return co_await reportError(shell::printFileNotSavedMessage(printer.outputFileName(), printed.reason),
                                       window);
    co_return PrintOutcome::Printed;
}

} // namespace service
