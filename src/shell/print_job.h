#pragma once

// Running a print job. A printer that writes a PDF file (the printer box's print to file) has its
// pages made in memory and the file written whole: a file that cannot be written is left as it was and
// the system's reason is told, where the printer itself would leave an empty or cut file and report
// nothing.

#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace shell {

enum class PrintEnd {
    Printed,
    PrinterFailed, // the printer could not start, a page could not be begun, or it reported an error
    FileNotSaved,  // the PDF file could not be made or written, whatever the cause; the old one is as
                   // it was
};

struct PrintResult {
    PrintEnd end = PrintEnd::Printed;
    QString reason; // FileNotSaved: the system's reason
};

// Draws the job's pages with painter on device (which has the printer's page layout and resolution);
// false when a new page could not be begun, which ends the job.
using PagePainter = std::function<bool(QPainter& painter, QPagedPaintDevice& device)>;

// Runs the job now. It runs no events, so the window that prints cannot close while it runs and there is
// nothing to ask afterwards.
PrintResult printNow(QPrinter& printer, const PagePainter& paint);

// The message of a printout whose file was not written.
QString printFileNotSavedMessage(const QString& path, const QString& reason);

} // namespace shell
