#include "print_job.h"

#include "whole_file.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace shell {

namespace {

PrintResult printerFailed() {
    return {PrintEnd::PrinterFailed, {}};
}

} // namespace

PrintResult printNow(QPrinter& printer, const PagePainter& paint) {
    const QString pdfFile =
        printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (pdfFile.isEmpty()) {
        QPainter painter;
        if (!painter.begin(&printer)) return printerFailed();
        if (!paint(painter, printer)) {
            // The job is ended here; nothing more goes to the printer.
            printer.abort();
            painter.end();
            return printerFailed();
        }
        if (!painter.end() || printer.printerState() == QPrinter::Error) return printerFailed();
        return {};
    }

    // Whatever keeps the file from being written (a folder that takes no new file, a file that may not
    // be replaced, a folder in its place, a full disk) is told with its reason once the pages are made.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setPdfVersion(printer.pdfVersion());
        writer.setPageLayout(printer.pageLayout());
        writer.setResolution(printer.resolution());
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
        QPainter painter;
        if (!painter.begin(&writer)) return printerFailed();
        const bool painted = paint(painter, writer);
        if (!painter.end() || !painted) return printerFailed();
    }
    if (const std::optional<QString> error = cardlink::writeWholeFile(pdfFile, pdf.data()))
        return {PrintEnd::FileNotSaved, *error};
    return {};
}

QString printFileNotSavedMessage(const QString& path, const QString& reason) {
    return QStringLiteral("The printout is not saved to file %1. %2").arg(path, reason);
}

} // namespace shell
