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
void reportError(const QString& text, QWidget* window) {
    shell::showMessage(text, shell::MsgButtons::OkCancel, shell::shellState().AppTitle,
                       shell::MsgIcon::Critical, window)
        .lastStep();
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

PrintOutcome PrintWindowImage(QWidget* window, const QString& errorText) {
    const shell::WindowHold hold(window);
    // The picture is taken before the dialog covers anything.
    const QPixmap image = window->grab();
    QPrinter printer(QPrinter::HighResolution);
    // A window closed meanwhile prints nothing.
    const cardlink::Waited<bool> chosen = shell::showPrinterDialog(printer, window);
    if (!chosen.windowOpen() || !*chosen) return PrintOutcome::Cancelled;
    if (image.isNull() || image.width() == 0) {
        reportError(errorText + QString::number(kErrInvalidPicture) + QStringLiteral(" occurred ") +
                        QString::fromLatin1(kErrInvalidPictureText),
                    window);
        return PrintOutcome::Failed;
    }

    // Sizes in twips: the window's image as large as it is on screen, the page's printable width.
    const QSize windowTwips = controls::pixelsToTwips(image.deviceIndependentSize().toSize());
    const double pageTwips = printer.pageLayout().paintRect(QPageLayout::Point).width() * 20.0;
    const QSizeF twips = printedSize(windowTwips.width(), windowTwips.height(), pageTwips);
    const double perTwip = printer.resolution() / 1440.0;
    const cardlink::Waited<shell::PrintResult> printed =
        shell::runPrintJob(printer, [&](QPainter& painter, QPagedPaintDevice&) {
            painter.drawPixmap(QRectF(QPointF(0, 0), twips * perTwip), image, QRectF(image.rect()));
            return true;
        });
    const bool open = printed.windowOpen();
    switch (printed->end) {
    case shell::PrintEnd::Printed:
        return PrintOutcome::Printed;
    case shell::PrintEnd::PrinterFailed:
        if (open) reportError(QString::fromLatin1(kMsgPrinterUnusable), window);
        break;
    case shell::PrintEnd::FileNotSaved:
        if (open)
            reportError(shell::printFileNotSavedMessage(printer.outputFileName(), printed->reason), window);
        break;
    }
    return PrintOutcome::Failed;
}

} // namespace service
