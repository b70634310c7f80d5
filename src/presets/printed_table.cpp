/*
 * Lays out the printed tables of presets as pages of positioned text and sends them to a printer.
 * presetTablePages builds each page from the rows, and presetLine places a name and up to 33
 * register values at fixed twip columns. choosePrinter gets a landscape printer from the dialog.
 * printPages then converts twips to device pixels and draws every line on its own baseline, one
 * sheet per page.
 */
#include "printed_table.h"

#include "dialogs.h"
#include "value_conversions.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace presets {

namespace {

constexpr char kNameHeading[] = "     NAME ";
constexpr char kDigitiserHeadings[] =
    "01H 02H 03H 04H 05H 06H 07H 08H 09H 0AH 0BH 0CH 0DH 0EH 0FH 10H 11H 12H 13H 15H 16H 17H";
constexpr char kTransmitterHeadings[] = "8HT 9HT AHT 32H 33H 34H 35H 36H 37H 38H 39H";
constexpr char kMarkedAsDeleted[] = " Marked as Deleted";
constexpr char kNoValue[] = "-";

constexpr int kNameX = 150;
constexpr int kNameShown = 15;
constexpr int kNameField = 18;
constexpr int kHeadingX = 1300;
// Values start 50 twips left of their headings: column 1's value sits at 1250 + 400 = 1650 twips
// and its heading at 1300 + 400 = 1700.
constexpr int kValueX = 1250;
constexpr int kColumnStep = 400;
constexpr int kMarkX = 10450;
// The 23 digitiser registers 01H to 17H less 14H give 22 columns; with the 11 transmitter columns
// that makes 33.
constexpr int kDigitiserColumns = 22;
constexpr int kColumns = 33;
// The blanks between the title and the page number.
constexpr int kTitleSpacing = 20;
// The printed tables' face.
constexpr int kPointSize = 8;

// The row ordinal of printed column i (1 to 33): register 14H is left out.
int ordinalOfColumn(int i) {
    constexpr int kFirst = presetsdb::kFirstRegisterOrdinal; // column 1
    constexpr int kSkipped = presetsdb::ordinalOf(presetsdb::RegisterColumn::R14H);
    const int ordinal = kFirst + i - 1;
    // Column 19 is ordinal 22 (13H). Column 20 would be 23, the ordinal of 14H itself, so it
    // becomes 24 (15H). Column 33 ends at 37, the last register.
    return ordinal >= kSkipped ? ordinal + 1 : ordinal;
}

QString headingOf(int i) {
    static const QStringList headings = QString::fromLatin1(kDigitiserHeadings).split(QLatin1Char(' ')) +
                                        QString::fromLatin1(kTransmitterHeadings).split(QLatin1Char(' '));
    // Each word with its separating blank, except the last of each string.
    const bool last = i == kDigitiserColumns || i == kColumns;
    // Column 22 (17H) and column 33 (39H) close their strings and so carry no trailing blank;
    // value() gives an empty text for an index past the list.
    return headings.value(i - 1) + (last ? QString() : QStringLiteral(" "));
}

QString valueText(const presetsdb::PresetRow& row, int i) {
    const QVariant value = row.field(ordinalOfColumn(i));
    // A Null field is replaced by "-" before padding, so a register column without a value still
    // shows a mark.
    return cardlink::PadField(value.isNull() ? QString::fromLatin1(kNoValue) : value.toString());
}

PrintLine presetLine(const presetsdb::PresetRow& row) {
    // The name is cut to 15 characters and then padded with blanks to 18, so every row's first
    // value starts after the same name width.
    PrintLine line{{kNameX, row.name().left(kNameShown).leftJustified(kNameField)}};
    for (int i = 1; i <= kDigitiserColumns; ++i)
        line.append({kValueX + kColumnStep * i, valueText(row, i)});
    // A marked row stops after its 22 digitiser values, and its mark text stands at 10450 twips,
    // which is where column 23's value would be: 1250 + 400 × 23.
    if (row.isMarked()) {
        line.append({kMarkX, QString::fromLatin1(kMarkedAsDeleted)});
        return line;
    }
    for (int i = kDigitiserColumns + 1; i <= kColumns; ++i)
        line.append({kValueX + kColumnStep * i, valueText(row, i)});
    return line;
}

} // namespace

QList<PrintPage> presetTablePages(const QString& title, const QList<presetsdb::PresetRow>& rows) {
    PrintLine headings{{0, QString::fromLatin1(kNameHeading)}};
    for (int i = 1; i <= kColumns; ++i)
        headings.append({kHeadingX + kColumnStep * i, headingOf(i)});

    QList<PrintPage> pages;
    // With 85 rows, first takes 0, 40 and 80, giving pages of 40, 40 and 5 rows; with no rows the
    // loop never runs and no page is made.
    for (int first = 0; first < rows.size(); first += kRowsPerPage) {
        const int number = static_cast<int>(pages.size()) + 1;
        // The empty lists are blank lines: blank, title, blank, headings, blank, then the preset
        // lines. The title and page number are separated by 20 + 1 = 21 blanks.
        PrintPage page{{},
                       {{0, title + QString(kTitleSpacing, QLatin1Char(' ')) + QLatin1Char(' ') +
                                QString::number(number)}},
                       {},
                       headings,
                       {}};
        for (int k = first; k < rows.size() && k < first + kRowsPerPage; ++k)
            page.append(presetLine(rows.at(k)));
        pages.append(page);
    }
    return pages;
}

bool printerInstalled() {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

cardlink::LinkTask<std::unique_ptr<QPrinter>> choosePrinter(QWidget* parent) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageOrientation(QPageLayout::Landscape);
    const bool chosen = co_await shell::showPrinterDialog(*printer, parent);
    // An empty pointer tells the caller the dialog was cancelled; the printer is only handed out
    // when chosen.
    co_return chosen ? std::move(printer) : std::unique_ptr<QPrinter>();
}

shell::PrintResult printPages(QPrinter& printer, const QList<PrintPage>& pages) {
    // No pages means no job is started and a default result is returned.
    if (pages.isEmpty()) return {};
    // A twip is 1/1440 inch. At 1200 dpi, column 1's heading at 1700 twips lands at 1700 × 1200 /
    // 1440 = 1416.67, drawn at x 1416.
    const double perTwip = printer.resolution() / 1440.0;
    return shell::printNow(printer, [&](QPainter& painter, QPagedPaintDevice& device) {
        QFont face = painter.font();
        face.setPointSize(kPointSize);
        painter.setFont(face);
        const QFontMetrics metrics(face, &device);
        for (int p = 0; p < pages.size(); ++p) {
            // A failed page break stops drawing and ends the job, so no later page is sent.
            if (p > 0 && !device.newPage()) return false;
            // The first baseline sits one ascent down, so the top line's text stays inside the
            // printable area.
            int baseline = metrics.ascent();
            for (const PrintLine& line : pages.at(p)) {
                int x = 0;
                for (const PrintItem& item : line) {
                    // An item at kAfterPrevious keeps x, which already points just past the
                    // previous item's text.
                    if (item.x != kAfterPrevious) x = static_cast<int>(item.x * perTwip);
                    painter.drawText(x, baseline, item.text);
                    x += metrics.horizontalAdvance(item.text);
                }
                // Every line advances the baseline, including an empty one, which is how the blank
                // lines of a page take up space.
                baseline += metrics.lineSpacing();
            }
        }
        return true;
    });
}

} // namespace presets
