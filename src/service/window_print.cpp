#include "window_print.h"

#include "dialogs.h"
#include "print_job.h"
#include "shell_state.h"
#include "twips.h"
#include "value_conversions.h"
#include "window_hold.h"

#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QWidget>

namespace service {

namespace {

// The last step of a printout that failed.
cardlink::Waited<PrintOutcome> reportError(const QString& text, QWidget* window) {
    return shell::showMessageWaiting(text, shell::MsgButtons::OkCancel, shell::shellState().AppTitle,
                              shell::MsgIcon::Critical, window)
        .map([](shell::MsgAnswer) { return PrintOutcome::Failed; });
}

} // namespace

QSizeF printedSize(double windowWidth, double windowHeight, double pageWidth) {
    double w = windowWidth;
    double h = windowHeight;
    if (pageWidth < windowWidth) {
        w = pageWidth;
        h = pageWidth / windowWidth * windowHeight;
    }
    return {double(cardlink::RoundHalfEven(w)), double(cardlink::RoundHalfEven(h))};
}

cardlink::Waited<PrintOutcome> PrintWindowImage(QWidget* window, const QString& errorText) {
    const shell::WindowHold hold(window);
    // The picture is taken before the dialog covers anything.
    const QPixmap image = window->grab();
    QPrinter printer(QPrinter::HighResolution);
    // A window closed meanwhile prints nothing.
    cardlink::Waited<bool> chosen = shell::showPrinterDialogWaiting(printer, window);
    if (!chosen.windowOpen() || !*chosen)
        return std::move(chosen).map([](bool) { return PrintOutcome::Cancelled; });
    if (image.isNull() || image.width() == 0)
        return reportError(errorText + QString::number(kErrInvalidPicture) + QStringLiteral(" occurred ") +
                               QString::fromLatin1(kErrInvalidPictureText),
                           window);

    // Sizes in twips: the window's image as large as it is on screen, the page's printable width.
    const QSize windowTwips = controls::pixelsToTwips(image.deviceIndependentSize().toSize());
    const double pageTwips = printer.pageLayout().paintRect(QPageLayout::Point).width() * 20.0;
    const QSizeF twips = printedSize(windowTwips.width(), windowTwips.height(), pageTwips);
    const double perTwip = printer.resolution() / 1440.0;
    cardlink::Waited<shell::PrintResult> printed =
        shell::runPrintJob(printer, [&](QPainter& painter, QPagedPaintDevice&) {
            painter.drawPixmap(QRectF(QPointF(0, 0), twips * perTwip), image, QRectF(image.rect()));
            return true;
        });
    const bool open = printed.windowOpen();
    if (open && printed->end == shell::PrintEnd::PrinterFailed)
        return reportError(QString::fromLatin1(kMsgPrinterUnusable), window);
    if (open && printed->end == shell::PrintEnd::FileNotSaved)
        return reportError(shell::printFileNotSavedMessage(printer.outputFileName(), printed->reason),
                           window);
    return std::move(printed).map([](const shell::PrintResult& result) {
        return result.end == shell::PrintEnd::Printed ? PrintOutcome::Printed : PrintOutcome::Failed;
    });
}

} // namespace service
