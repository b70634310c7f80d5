// The printed tables of presets, printed to PDF files through the window's keys and read back.

#include "dialogs.h"
#include "failing_files.h"
#include "presets_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace presetstest {

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pageCount(const QString& pdf) {
    for (const QString& line : run(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// The text of each page, its lines with runs of blanks made single.
QList<QStringList> pagesOf(const QString& pdf) {
    QList<QStringList> pages;
    for (const QString& page :
         run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
             .split(QLatin1Char('\f'), Qt::SkipEmptyParts)) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) lines << line.simplified();
        if (!lines.isEmpty()) pages << lines;
    }
    return pages;
}

// One printed word and where it stands on its page, in points from the page's left and top edges.
struct Word {
    QString text;
    double left;
    double right;
    double top;
};

// The words of each page, as pdftotext places them.
QList<QList<Word>> wordsOf(const QString& pdf) {
    QList<QList<Word>> pages;
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression tag(QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                                                       "xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            pages.append(QList<Word>());
        } else if (!pages.isEmpty()) {
            pages.last().append(Word{m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(),
                                     m.captured(2).toDouble()});
        }
    }
    return pages;
}

// The words of the line that holds the word `first`, left to right, that word first.
QList<Word> lineFrom(const QList<Word>& page, const QString& first) {
    QList<Word> line;
    for (const Word& w : page)
        if (w.text == first) {
            for (const Word& v : page)
                if (qAbs(v.top - w.top) < 1 && v.left >= w.left) line << v;
            break;
        }
    std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
    return line;
}

} // namespace

class PrintedTablesTest : public PresetsTest {
protected:
    // Fills tblDefValues up to n rows with presets named "Z" and a number, all registers 7.
    void fillTo(int n) {
        int k = static_cast<int>(db->printRows(presetsdb::PresetTable::Defaults)->size());
        for (; k < n; ++k) {
            presetsdb::SaveAsRequest request;
            request.name = QStringLiteral("Z%1").arg(k, 3, 10, QLatin1Char('0'));
            request.nameSort = QStringLiteral("Z") + request.name;
            for (int o = 4; o <= 37; ++o)
                request.registers[*presetsdb::registerColumnAt(o)] = 7;
            ASSERT_TRUE(db->saveAs(request)) << qPrintable(db->saveAs(request).error());
        }
    }
    // Presses the keys with the printer answered ahead by a PDF file; its path.
    QString printByKey(Qt::Key key, const QString& file = QStringLiteral("table.pdf")) {
        const QString pdf = dir.filePath(file);
        shell::dialogs::answerNextPrinter(pdf);
        QTest::keyClick(combo(), key, Qt::ControlModifier | Qt::ShiftModifier);
        return pdf;
    }
    QTemporaryDir dir;
};

TEST_F(PrintedTablesTest, fortyOneRowsPrintOnTwoLandscapePagesWithTheSecondHoldingOne) {
    fillTo(41);
    // A marked row and a register without a value.
    const QString marked = db->listPresetNames()->at(1);
    const QString nullName = db->listPresetNames()->at(2);
    ASSERT_TRUE(
        presetsdb_test::execDirect(copy.path(), presetsdb_test::defaultKey(),
                                   QStringLiteral("UPDATE tblDefValues SET Mark = 'x' WHERE Name = '%1';"
                                                  "UPDATE tblDefValues SET \"05\" = NULL WHERE Name = '%2';")
                                       .arg(marked, nullName)));
    openList(false);
    QElapsedTimer timer;
    timer.start();
    const QString pdf = printByKey(Qt::Key_P);
    std::cout << "[ measure  ] two pages printed in " << timer.elapsed() << " ms\n";

    EXPECT_EQ(pageCount(pdf), 2);
    const QRegularExpression sizeLine(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"));
    const QRegularExpressionMatch size = sizeLine.match(run(QStringLiteral("pdfinfo"), {pdf}));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()); // landscape
    const QList<QStringList> pages = pagesOf(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0][0], "TABLE OF RESOLUTIONS 1");
    EXPECT_EQ(pages[1][0], "TABLE OF RESOLUTIONS 2");
    EXPECT_EQ(pages[0][1], "NAME 01H 02H 03H 04H 05H 06H 07H 08H 09H 0AH 0BH 0CH 0DH 0EH 0FH 10H 11H 12H 13H "
                           "15H 16H 17H 8HT 9HT AHT 32H 33H 34H 35H 36H 37H 38H 39H");
    EXPECT_EQ(pages[0].size(), 2 + 40);
    EXPECT_EQ(pages[1].size(), 2 + 1);
    EXPECT_EQ(pages[1][2], "Z040 " + QStringList(33, QStringLiteral("7")).join(QLatin1Char(' ')));

    // Columns stand where the layout puts them, in twips from the printable area's left edge (20 twips
    // to the point): heading i at 1300 + 400 i, the 5-character value i at 1250 + 400 i, right-aligned,
    // the name at 150 and the deletion flag at 10450.
    const QList<QList<Word>> placed = wordsOf(pdf);
    ASSERT_EQ(placed.size(), 2);
    const QList<Word> headings = lineFrom(placed[1], QStringLiteral("01H"));
    ASSERT_EQ(headings.size(), 33);
    const double origin = headings[0].left - (1300 + 400) / 20.0;
    const auto at = [origin](int twips) { return origin + twips / 20.0; };
    for (int i = 1; i <= 33; ++i)
        EXPECT_NEAR(headings[i - 1].left, at(1300 + 400 * i), 0.5) << headings[i - 1].text.toStdString();
    const QList<Word> last = lineFrom(placed[1], QStringLiteral("Z040"));
    ASSERT_EQ(last.size(), 34);
    EXPECT_NEAR(last[0].left, at(150), 0.5);
    for (int i = 1; i <= 33; ++i) {
        SCOPED_TRACE(i);
        // Every value is "7": the same distance from its field's left edge, inside its field and under
        // its heading.
        EXPECT_NEAR(last[i].left - at(1250 + 400 * i), last[1].left - at(1650), 0.25);
        EXPECT_GE(last[i].left, at(1250 + 400 * i) - 0.25);
        EXPECT_LT(last[i].right, at(1650 + 400 * i));
        EXPECT_TRUE(last[i].right > headings[i - 1].left && last[i].left < headings[i - 1].right);
    }
    const QList<Word> flagged = lineFrom(placed[0], marked.left(15).section(QLatin1Char(' '), 0, 0));
    ASSERT_EQ(flagged.size(), 23 + 3) << marked.toStdString(); // name, 22 values, "Marked as Deleted"
    EXPECT_EQ(flagged[23].text, QStringLiteral("Marked"));
    EXPECT_GT(flagged[23].left, at(10450));
    EXPECT_LT(flagged[23].left, at(10450 + 150)); // after the flag's leading blank
    EXPECT_NEAR(flagged[0].left, at(150), 0.5);

    const QList<presetsdb::PresetRow> rows = *db->printRows(presetsdb::PresetTable::Defaults);
    auto lineOf = [&](const QString& name) {
        for (const QString& line : pages[0])
            if (line.startsWith(name.left(15) + QLatin1Char(' '))) return line;
        return QString();
    };
    for (const presetsdb::PresetRow& row : rows) {
        if (row.name() != marked && row.name() != nullName) continue;
        QStringList expected{row.name().left(15)};
        for (int o = 4; o <= 26; ++o)
            if (o != 23) expected << (row.field(o).isNull() ? QStringLiteral("-") : row.field(o).toString());
        if (row.name() == marked)
            expected << QStringLiteral("Marked as Deleted");
        else
            for (int o = 27; o <= 37; ++o)
                expected << row.field(o).toString();
        EXPECT_EQ(lineOf(row.name()), expected.join(QLatin1Char(' ')));
    }
}

TEST_F(PrintedTablesTest, theCustomerTableByCtrlShiftKAndCancelOrAFailingPrinter) {
    openList(false);
    const QString pdf = printByKey(Qt::Key_K, QStringLiteral("customer.pdf"));
    const QList<QStringList> pages = pagesOf(pdf);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages[0][0], "TABLE OF CUSTOMER RESOLUTIONS 1");
    EXPECT_EQ(pageCount(pdf), (db->printRows(presetsdb::PresetTable::Customer)->size() + 39) / 40);
    EXPECT_TRUE(shell::dialogs::shownMessages().isEmpty());

    // Cancel in the printer dialog: nothing printed, nothing said.
    shell::dialogs::answerNextPrinter(std::nullopt);
    QTest::keyClick(combo(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(shell::dialogs::shown().isEmpty());

    // A printer that cannot start (a file printer given no file) is reported once.
    shell::dialogs::answerNextPrinter(QString());
    QTest::keyClick(combo(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(shell::dialogs::shown().size(), 1);
    EXPECT_EQ(shell::dialogs::shown()[0].text, "Printer is unabled");
    EXPECT_EQ(shell::dialogs::shown()[0].title, "Trivelm");
    EXPECT_EQ(shell::dialogs::shown()[0].buttons, shell::MsgButtons::OkCancel);
}

TEST_F(PrintedTablesTest, aPrintoutToAFileThatCannotBeWrittenKeepsTheOldFileAndSaysWhy) {
    openList(false);
    const QString pdf = dir.filePath(QStringLiteral("table.pdf"));
    const QByteArray old("%PDF-1.4 an old printout");
    ASSERT_TRUE(testsupport::putFile(pdf, old));
    shell::dialogs::clear();
    {
        const testsupport::FileSizeLimit full(64);
        printByKey(Qt::Key_P);
    }
    ASSERT_EQ(shell::dialogs::shown().size(), 1);
    EXPECT_EQ(shell::dialogs::shown()[0].text, "The printout is not saved to file " + pdf + ". File too large");
    EXPECT_EQ(shell::dialogs::shown()[0].title, "Trivelm");
    EXPECT_EQ(shell::dialogs::shown()[0].buttons, shell::MsgButtons::OkCancel);
    EXPECT_EQ(testsupport::fileContents(pdf), old);
}

} // namespace presetstest
