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

void reportError(const QString& text, QWidget* window) {
    shell::showMessage(text, shell::MsgButtons::OkCancel, shell::shellState().AppTitle,
                       shell::MsgIcon::Critical, window);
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
    if (!shell::showPrinterDialog(printer, window)) return PrintOutcome::Cancelled;
    QWidget* parent = hold ? window : nullptr;
    if (image.isNull() || image.width() == 0) {
        reportError(errorText + QString::number(kErrInvalidPicture) + QStringLiteral(" occurred ") +
                        QString::fromLatin1(kErrInvalidPictureText),
                    parent);
        return PrintOutcome::Failed;
    }

    // Sizes in twips: the window's image as large as it is on screen, the page's printable width.
    const QSize windowTwips = controls::pixelsToTwips(image.deviceIndependentSize().toSize());
    const double pageTwips = printer.pageLayout().paintRect(QPageLayout::Point).width() * 20.0;
    const QSizeF twips = printedSize(windowTwips.width(), windowTwips.height(), pageTwips);
    const double perTwip = printer.resolution() / 1440.0;
    const shell::PrintResult printed = shell::runPrintJob(printer, [&](QPainter& painter, QPagedPaintDevice&) {
        painter.drawPixmap(QRectF(QPointF(0, 0), twips * perTwip), image, QRectF(image.rect()));
        return true;
    });
    switch (printed.end) {
    case shell::PrintEnd::Printed:
        return PrintOutcome::Printed;
    case shell::PrintEnd::PrinterFailed:
        reportError(QString::fromLatin1(kMsgPrinterUnusable), parent);
        break;
    case shell::PrintEnd::FileNotSaved:
        reportError(shell::printFileNotSavedMessage(printer.outputFileName(), printed.reason), parent);
        break;
    }
    return PrintOutcome::Failed;
}

} // namespace service
