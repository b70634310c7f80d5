// The printed tables of presets, printed to PDF files through the window's keys and read back.

#include "presets_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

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
                request.registers[o] = 7;
            ASSERT_TRUE(db->saveAs(request)) << qPrintable(db->saveAs(request).error());
        }
    }
    // Presses the keys with the printer answered ahead by a PDF file; its path.
    QString printByKey(Qt::Key key, const QString& file = QStringLiteral("table.pdf")) {
        const QString pdf = dir.filePath(file);
        presets::printing::answerNextPrinter(pdf);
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
    presets::printing::answerNextPrinter(std::nullopt);
    QTest::keyClick(combo(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(shell::dialogs::shown().isEmpty());

    // A printer that cannot take the job is reported once.
    printByKey(Qt::Key_P, QStringLiteral("no/such/folder/table.pdf"));
    ASSERT_EQ(shell::dialogs::shown().size(), 1);
    EXPECT_EQ(shell::dialogs::shown()[0].text, "Printer is unabled");
    EXPECT_EQ(shell::dialogs::shown()[0].title, "Trivelm");
    EXPECT_EQ(shell::dialogs::shown()[0].buttons, shell::MsgButtons::OkCancel);
}

} // namespace presetstest
