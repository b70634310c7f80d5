// The card status window and the pinout window against the card simulator, driven as a user drives
// them; both printed to PDF files.

#include "card_simulator.h"
#include "card_test_helpers.h"
#include "device_link.h"
#include "dialogs.h"
#include "failing_files.h"
#include "frmStatus.h"
#include "imCardPinout.h"
#include "link_clock.h"
#include "module_state.h"
#include "serial_transport.h"
#include "service_windows.h"
#include "shell_state.h"
#include "status_decoding.h"
#include "status_pictures.h"
#include "test_support.h"
#include "twips.h"
#include "ucSwitchD10.h"
#include "window_registry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace service;
using testsupport::pumpUntil;

namespace {

// Drives the card status window and its pinout window against the card simulator as a user would:
// each test sets up the simulated card, opens the status window through the window registry, then
// clicks, presses menu keys or triggers actions. It then checks labels, LED colours, the parameter
// grid, pictures, shown dialogs and PDF printouts. The fixture sets shared shell, link and locale
// state before each test and clears the picture folder after it. Printer-box answers are queued
// with answerNextPrinter before the keystroke or action that prints. kParr is the one frame a
// parameter read is expected to send.
const QByteArray kParr = QByteArray("PARR") + QByteArray(2, '\0');
// Refresh pauses 100 ms after its read; the legend stays 20 s.
constexpr int kRefreshPauseMs = 100;
constexpr int kLegendStaysMs = 20000;

// Puts screenshots in a "screenshots" folder under the build directory. mkpath creates the folder,
// and any missing parents, only when it is absent. The function returns the full path of name
// inside that folder.
QString screenshotPath(const QString& name) {
    const QDir dir(testsupport::buildDir() + QStringLiteral("/screenshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

// The number of pages pdfinfo finds in a file, or -1.
int pdfPages(const QString& path) {
    // Runs the external pdfinfo tool and parses its output. If the tool does not finish within 10
    // s, or prints no "Pages:" line, the result is -1, so a page-count check then fails instead of
    // hanging.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    if (!info.waitForFinished(10000)) return -1;
    for (const QString& line : QString::fromLocal8Bit(info.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

class StatusWindowTest : public testsupport::CardSimulatorTest {
protected:
    void SetUp() override {
        // Stops this SetUp when the simulator fixture's own SetUp failed, so nothing below runs
        // against a half-built simulator.
        ASSERT_NO_FATAL_FAILURE(CardSimulatorTest::SetUp());
        shell::shellState().AppTitle = QStringLiteral("Trivelm");
        // Marks the link connected before any window opens.
        cardlink::state().Connected = true;
        // Makes number formatting that uses the default locale print '.' decimals, which strings
        // such as "3.333" in the expected values need.
        QLocale::setDefault(QLocale::c());
        // Card, legend and pinout pictures are looked up in the build directory. TearDown clears
        // this again, so later tests do not inherit the folder.
        setPictureFolder(testsupport::buildDir());
        registerServiceWindows();
    }

    void TearDown() override {
        CardSimulatorTest::TearDown();
        setPictureFolder({});
    }

    // Opens the window as the main window's "Card &Status" does.
    frmStatus* open() {
        // Clears the simulator's frame record, so frames() afterwards holds only what this opening
        // sent.
        sim.clearFrames();
        auto* w =
            qobject_cast<frmStatus*>(testsupport::openWindow(QString::fromLatin1(frmStatus::kName)));
        // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns
        // a value. Callers assert on the result themselves.
        EXPECT_NE(w, nullptr);
        return w;
    }

    template <typename T = QWidget> T* child(QWidget* w, const QString& name) {
        return testsupport::namedChild<T>(w, name);
    }
    QString text(QWidget* w, const char* name) { return child<QLabel>(w, QString::fromLatin1(name))->text(); }
    // Returns the fill colour of LED shape shpLed_k, where k runs from 0 to 8.
    quint32 led(QWidget* w, int k) {
        return child<LedShape>(w, QStringLiteral("shpLed_%1").arg(k))->fillColor();
    }
    // An LED counts as shown only when both its shape and its label lblL1_k are visible relative
    // to the window. isVisibleTo ignores whether the window itself is on screen.
    bool ledShown(QWidget* w, int k) {
        return child<LedShape>(w, QStringLiteral("shpLed_%1").arg(k))->isVisibleTo(w) &&
               child<QLabel>(w, QStringLiteral("lblL1_%1").arg(k))->isVisibleTo(w);
    }
    QStringList values(QWidget* w) {
        auto* grid = child<QTableWidget>(w, QStringLiteral("grPar"));
        QStringList list;
        // Reads the first four rows of grPar as "name=value", for example "Temperature °C=26".
        for (int r = 0; r < 4; ++r)
            list << grid->item(r, 0)->text() + QLatin1Char('=') + grid->item(r, 1)->text();
        return list;
    }
    QImage cardImage(QWidget* w) { return child<QLabel>(w, QStringLiteral("imCard"))->pixmap().toImage(); }

    // Opens a menu of window's menu bar with Alt and its letter, then presses the keys in it (an item's
    // letter, or arrows and Return).
    void chooseMenu(QMainWindow* w, Qt::Key menuKey, std::initializer_list<Qt::Key> keys) {
        // Makes the window active and waits for it, because the Alt shortcut keys go to the active
        // window.
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, menuKey, Qt::AltModifier);
        QWidget* popup = nullptr;
        // Waits for the menu popup to appear. The following keys are sent to the popup, so arrows
        // move within that menu.
        ASSERT_TRUE(pumpUntil([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }));
        for (Qt::Key key : keys)
            QTest::keyClick(popup, key);
    }
    // Alt+P: the pinout's "&Print" stands on its menu bar.
    void printByKey(QMainWindow* w) {
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // There is no popup to wait for here: Alt+P acts on the pinout's print item straight from
        // its menu bar.
        QTest::keyClick(w, Qt::Key_P, Qt::AltModifier);
    }
};

} // namespace

TEST_F(StatusWindowTest, opensWithTheSimulatedCardsStateForEveryCardType) {
    struct Case {
        const char* what;
        cardsim::CardConfig config;
        const char *name, *descr, *optic, *firmware;
        bool txErrorShown, rxErrorShown, ownCardPicture;
        QStringList values;
    };
    cardsim::CardConfig tx;
    tx.oneFibre = true;
    tx.byte10 = 0x40 | 0x20 | 0x05; // lever 10 up, diagnostics green, both errors red
    tx.byte11 = 0x30;               // DVI and RGB lit
    cardsim::CardConfig rx;
    rx.receiver = true;
    rx.dvi = true;
    rx.shv = false;
    rx.temperatureRaw = 0;
    rx.supply33Raw = 200;
    rx.supply50Raw = 201;
    rx.firmwareMajor = 53;
    rx.firmwareMinor = 19;
    cardsim::CardConfig rxOne = rx;
    rxOne.oneFibre = true;
    // Each case gives the card configuration and the exact label texts, LED visibility and grid
    // rows expected. Leading and trailing spaces in the expected texts are part of the strings.
    const Case cases[] = {
        {"one-fibre transmitter, RGB, SHV",
         tx,
         "Transmitter",
         " RGB ",
         " 1 fiber  SHV ",
         "2.07",
         true,
         false,
         true,
         {"Temperature \u00B0C=26", " + 3.3 V=3.3", " + 5.0 V=5", " + 3.3 V A=3.3"}},
        {"two-fibre receiver, DVI, SOG",
         rx,
         "Receiver",
         " DVI ",
         " 2 fiber  SOG ",
         "5.19",
         true,
         true,
         false,
         {"Temperature \u00B0C=-43.6", " + 3.3 V=3.333", " + 5.0 V=5.025", " + 3.3 V A=3.3"}},
        {"one-fibre receiver", rxOne, "Receiver", " DVI ", " 1 fiber  SOG ", "5.19", false, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.config() = c.config;
        frmStatus* w = open();
        ASSERT_NE(w, nullptr);
        // Opening the window must send exactly one parameter read and no other frame.
        EXPECT_EQ(frames(), QList<QByteArray>{kParr}); // one parameter read
        EXPECT_EQ(cardlink::state().CardParams, sim.parameterBlock());
        EXPECT_EQ(w->windowTitle(), "Card Status");
        EXPECT_EQ(text(w, "lblName"), c.name);
        EXPECT_EQ(text(w, "lblDescr"), c.descr);
        EXPECT_EQ(text(w, "lblOpticType"), c.optic);
        EXPECT_EQ(text(w, "lblFWVersion"), c.firmware);
        EXPECT_EQ(ledShown(w, 2), c.txErrorShown);
        EXPECT_EQ(ledShown(w, 3), c.rxErrorShown);
        // The third case leaves values empty, so its grid is not checked.
        if (!c.values.isEmpty()) {
            EXPECT_EQ(values(w), c.values);
        }
        // A one-fibre card shows its own picture instead of the built-in two-fibre one.
        const QImage shown = cardImage(w);
        // The shown picture is compared with the built-in one at the same size. ownCardPicture
        // true means they must differ.
        EXPECT_EQ(shown != builtInCardPicture(shown.size()).toImage(), c.ownCardPicture);
        // Every control lies whole inside the window.
        for (QWidget* control : w->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(w->centralWidget()->rect().contains(control->geometry()))
                << control->objectName().toStdString();
        // &c - cases is the case index, so the files are named frmStatus_0.png to frmStatus_2.png.
        EXPECT_TRUE(w->grab().save(screenshotPath(QStringLiteral("frmStatus_%1.png").arg(&c - cases))));
        w->close();
        // Processes pending deferred deletions, so the closed window is not still around when the
        // next case opens another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // LEDs of the first case: diagnostics green, the transmitter's error red, 4 to 7 by their bits.
    sim.config() = tx;
    frmStatus* w = open();
    // Expected colours in LED order 0 to 8, matching the tx configuration's byte10 and byte11
    // bits.
    const std::array<quint32, 9> expected{ledcolor::Power, ledcolor::Green, ledcolor::RedError,
                                          ledcolor::Grey,  ledcolor::Green, ledcolor::Green,
                                          ledcolor::Grey,  ledcolor::Grey,  ledcolor::Green};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(led(w, k), expected[k]) << k;
}

TEST_F(StatusWindowTest, refreshReadsOnceWithTheButtonOffAndKeepsPicturesFirmwareAndHiddenIndicator) {
    sim.config().receiver = true;
    sim.config().oneFibre = true;
    frmStatus* w = open();
    ASSERT_NE(w, nullptr);
    const QImage picture = cardImage(w);
    ASSERT_FALSE(ledShown(w, 2));

    // The card now reports a transmitter with other firmware and readings.
    sim.config().receiver = false;
    sim.config().firmwareMajor = 3;
    sim.config().supply50Raw = 201;
    sim.clearFrames();
    // Clears the recorded pauses, so pauses() afterwards reflects only the Refresh click.
    clock.clear();
    auto* refresh = child<QPushButton>(w, QStringLiteral("cmdRefresh"));
    bool offDuringPause = false;
    // The hook runs on every pause. During the 100 ms pause it records whether the Refresh button
    // was disabled at that moment.
    clock.onPause = [&](int ms) {
        if (ms == kRefreshPauseMs) offDuringPause = !refresh->isEnabled();
    };
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Removes the hook before the lambda's captured locals go out of scope.
    clock.onPause = nullptr;

    EXPECT_EQ(frames(), QList<QByteArray>{kParr});
    EXPECT_TRUE(offDuringPause);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(clock.pauses().last(), kRefreshPauseMs);
    EXPECT_EQ(text(w, "lblName"), "Transmitter");
    EXPECT_EQ(values(w)[2], " + 5.0 V=5.025");
    // The simulator now reports firmwareMajor 3, yet the label keeps the text set when the window
    // opened.
    EXPECT_EQ(text(w, "lblFWVersion"), "2.07"); // as the opening showed it
    EXPECT_EQ(cardImage(w), picture);
    EXPECT_FALSE(ledShown(w, 2)); // not shown again by a refresh
    EXPECT_EQ(w->CardWord(), 0);
}

// A read that brings no whole block, on opening or on Refresh, shows nothing the card did not say and
// says that it failed.
TEST_F(StatusWindowTest, anIncompleteBlockShowsNothingItDidNotSayAndSaysSo) {
    const QStringList notRead{
        "The card status could not be read completely from the card. Its values are not shown."};
    // Opening: not even the placeholder firmware text stands.
    sim.setFault(cardsim::Fault::Short, 6 + 23, 1);
    frmStatus* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(shell::dialogs::shownMessages(), notRead);
    EXPECT_EQ(text(w, "lblName"), "");
    // Even the firmware label is left empty when the first read is incomplete.
    EXPECT_EQ(text(w, "lblFWVersion"), "");
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The second opening reads a whole block again, as the Transmitter name confirms.
    w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(text(w, "lblName"), "Transmitter");
    const struct {
        const char* what;
        cardsim::Fault fault;
        int param;
    } cases[] = {{"no answer", cardsim::Fault::Silence, 0}, {"23 data bytes", cardsim::Fault::Short, 6 + 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shell::dialogs::clear();
        sim.setFault(c.fault, c.param, 1);
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("cmdRefresh")), Qt::LeftButton);
        EXPECT_EQ(shell::dialogs::shownMessages(), notRead);
        EXPECT_EQ(text(w, "lblName"), "");
        EXPECT_EQ(text(w, "lblDescr"), "");
        // A failed Refresh keeps the firmware text from the opening but clears the name and
        // description.
        EXPECT_EQ(text(w, "lblFWVersion"), "2.07"); // the opening's
        // The grid keeps its name column and drops only the value.
        EXPECT_EQ(values(w)[0], "Temperature \u00B0C=");
        // The power LED keeps its colour; every other LED turns grey.
        EXPECT_EQ(led(w, 0), ledcolor::Power);
        for (int k = 1; k < 9; ++k)
            EXPECT_EQ(led(w, k), ledcolor::Grey) << k;
        EXPECT_TRUE(child<QPushButton>(w, QStringLiteral("cmdRefresh"))->isEnabled());
    }
    // The next complete block shows everything again, without a word.
    shell::dialogs::clear();
    QTest::mouseClick(child<QPushButton>(w, QStringLiteral("cmdRefresh")), Qt::LeftButton);
    // A complete block after failures restores the display and shows no message.
    EXPECT_TRUE(shell::dialogs::shownMessages().isEmpty());
    EXPECT_EQ(text(w, "lblName"), "Transmitter");
    EXPECT_EQ(led(w, 8), ledcolor::Green);
}

TEST_F(StatusWindowTest, switchClickShowsTheLegendUntilItsClickOrItsTimer) {
    sim.config().receiver = true;
    frmStatus* w = open();
    ASSERT_NE(w, nullptr);
    auto* sw = child<ucSwitchD10>(w, QStringLiteral("ucSwitchDig2"));
    auto* legend = child<QLabel>(w, QStringLiteral("picTipSw2"));
    ASSERT_FALSE(legend->isVisible());
    // The receiver's legend file, not the built-in one.
    EXPECT_EQ(legend->pixmap().toImage(), loadPicture(picturePath(picture::LegendReceiver)).toImage());

    // The click lands at (3, 3), which the inline comment places on the direction marker.
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(3, 3)); // on the direction marker
    EXPECT_TRUE(legend->isVisible());
    EXPECT_TRUE(w->legendTimer()->isActive());
    EXPECT_EQ(w->legendTimer()->interval(), kLegendStaysMs);
    EXPECT_TRUE(w->grab().save(screenshotPath(QStringLiteral("frmStatus_legend.png"))));
    // Clicking the legend itself hides it and stops its timer.
    QTest::mouseClick(legend, Qt::LeftButton);
    EXPECT_FALSE(legend->isVisible());
    EXPECT_FALSE(w->legendTimer()->isActive());

    // Left alone, the legend goes when its timer runs out (shortened here).
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(legend->isVisible());
    // Changing the interval of a running QTimer restarts it, so the legend now goes after about 50
    // ms instead of waiting 20 s.
    w->legendTimer()->setInterval(50);
    EXPECT_TRUE(pumpUntil([&] { return !legend->isVisible(); }));
    EXPECT_FALSE(w->legendTimer()->isActive());
}

TEST_F(StatusWindowTest, cardPictureOpensThePinoutWhichZoomsInTwentyPercentSteps) {
    sim.config().receiver = true;
    sim.config().oneFibre = true;
    frmStatus* w = open();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(child<QWidget>(w, QStringLiteral("imCard")), Qt::LeftButton);
    auto* pinout = shell::windowRegistry().findAs<imCardPinout>(QString::fromLatin1(imCardPinout::kName));
    ASSERT_NE(pinout, nullptr);
    EXPECT_TRUE(pinout->isVisible());
    EXPECT_EQ(pinout->windowTitle(), "Pinout");
    EXPECT_EQ(pinout->picture().toImage(), loadPicture(picturePath(picture::PinoutReceiver)).toImage());
    EXPECT_TRUE(pinout->grab().save(screenshotPath(QStringLiteral("imCardPinout.png"))));

    const QSize start = pinout->size();
    // Alt+Z opens the zoom menu, and Return picks its first item, "+".
    chooseMenu(pinout, Qt::Key_Z, {Qt::Key_Return}); // "+"
    const QSize bigger = pinout->size();
    // A 1.5 pixel tolerance absorbs rounding. For example, a height of 400 must become 479 to 481.
    EXPECT_NEAR(bigger.height(), start.height() * 1.2, 1.5);
    EXPECT_NEAR(bigger.width(), start.width() * 1.2, 1.5);
    chooseMenu(pinout, Qt::Key_Z, {Qt::Key_Return}); // "+"
    const QSize biggest = pinout->size();
    EXPECT_NEAR(biggest.height(), bigger.height() * 1.2, 1.5);
    // Down moves to the second item, "_", which shrinks the window to 0.8 times its size.
    chooseMenu(pinout, Qt::Key_Z, {Qt::Key_Down, Qt::Key_Return}); // "_"
    EXPECT_NEAR(pinout->height(), biggest.height() * 0.8, 1.5);

    // Clicking the card picture again keeps the zoomed size.
    const QSize zoomed = pinout->size();
    QTest::mouseClick(child<QWidget>(w, QStringLiteral("imCard")), Qt::LeftButton);
    // A second click reuses the registered pinout window instead of creating another.
    EXPECT_EQ(shell::windowRegistry().findAs<imCardPinout>(QString::fromLatin1(imCardPinout::kName)), pinout);
    EXPECT_EQ(pinout->size(), zoomed);

    // The pinout does not close with the status window.
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pinout stays loaded in the registry after the status window is closed and deleted.
    EXPECT_TRUE(shell::windowRegistry().isLoaded(QString::fromLatin1(imCardPinout::kName)));
}

TEST_F(StatusWindowTest, aMissingPictureFileChangesNothing) {
    // An empty temporary folder holds no picture files at all.
    QTemporaryDir empty;
    setPictureFolder(empty.path());
    sim.config().oneFibre = true;
    frmStatus* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(text(w, "lblName"), "Transmitter");
    const QImage shown = cardImage(w);
    // Without its file, a one-fibre card falls back to the built-in picture.
    EXPECT_EQ(shown, builtInCardPicture(shown.size()).toImage());
    QTest::mouseClick(child<QWidget>(w, QStringLiteral("imCard")), Qt::LeftButton);
    // With no pinout picture available, clicking the card opens no pinout window and shows no
    // dialog.
    EXPECT_FALSE(shell::windowRegistry().isLoaded(QString::fromLatin1(imCardPinout::kName)));
    EXPECT_TRUE(shell::dialogs::shown().isEmpty());
}

TEST_F(StatusWindowTest, bothWindowsPrintTheirImageOnOnePageAndCancelPrintsNothing) {
    QTemporaryDir out;
    sim.config().oneFibre = true;
    frmStatus* w = open();
    ASSERT_NE(w, nullptr);

    const QString statusPdf = out.filePath(QStringLiteral("status.pdf"));
    // The printer box's answer, a PDF file path, is queued before the keystrokes that print.
    shell::dialogs::answerNextPrinter(statusPdf);
    // Alt+F opens the File menu, and P picks its print item.
    chooseMenu(w, Qt::Key_F, {Qt::Key_P});
    EXPECT_EQ(pdfPages(statusPdf), 1);

    QTest::mouseClick(child<QWidget>(w, QStringLiteral("imCard")), Qt::LeftButton);
    auto* pinout = shell::windowRegistry().findAs<imCardPinout>(QString::fromLatin1(imCardPinout::kName));
    ASSERT_NE(pinout, nullptr);
    const QString pinoutPdf = out.filePath(QStringLiteral("pinout.pdf"));
    shell::dialogs::answerNextPrinter(pinoutPdf);
    printByKey(pinout);
    EXPECT_EQ(pdfPages(pinoutPdf), 1);

    // Cancel in the printer box: nothing more is printed, nothing is said.
    shell::dialogs::answerNextPrinter(std::nullopt);
    printByKey(pinout);
    // Only the two earlier printouts exist, so the cancelled print wrote nothing.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), (QStringList{"pinout.pdf", "status.pdf"}));
    EXPECT_TRUE(shell::dialogs::shown().isEmpty());
}

TEST_F(StatusWindowTest, printErrorsAreReportedWithTheApplicationTitle) {
    sim.config().oneFibre = true;
    frmStatus* w = open();
    ASSERT_NE(w, nullptr);
    // A printer that cannot start (a file printer given no file).
    shell::dialogs::answerNextPrinter(QString());
    chooseMenu(w, Qt::Key_F, {Qt::Key_P});

    // Each window's own words for a window that gives no image, printed from its own menu.
    QTest::mouseClick(child<QWidget>(w, QStringLiteral("imCard")), Qt::LeftButton);
    auto* pinout = shell::windowRegistry().findAs<imCardPinout>(QString::fromLatin1(imCardPinout::kName));
    ASSERT_NE(pinout, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(w), static_cast<QWidget*>(pinout)}) {
        // The minimum size is cleared first, because resize cannot go below it. At 0×0, grab
        // returns a null pixmap, so neither window has an image to print.
        window->setMinimumSize(0, 0);
        window->resize(0, 0);
        ASSERT_TRUE(window->grab().isNull());
    }
    // The same file path is queued for both prints. The final check confirms nothing was written
    // to it.
    shell::dialogs::answerNextPrinter(QStringLiteral("/tmp/never.pdf"));
    w->findChild<QAction*>(QStringLiteral("mnuPrintStatusDigCard"))->trigger();
    shell::dialogs::answerNextPrinter(QStringLiteral("/tmp/never.pdf"));
    pinout->findChild<QAction*>(QStringLiteral("mnuPrintPinout"))->trigger();

    QStringList texts;
    for (const shell::dialogs::Shown& s : shell::dialogs::shown()) {
        texts << s.text;
        EXPECT_EQ(s.title, "Trivelm") << s.text.toStdString();
        EXPECT_EQ(s.buttons, shell::MsgButtons::OkCancel) << s.text.toStdString();
    }
    // Three messages, in order: the printer that could not start, then the status window's and the
    // pinout's messages for a window with no image.
    EXPECT_EQ(texts.join(QStringLiteral(" | ")).toStdString(),
              "Printer is unabled | Error number 481 occurred Invalid picture | "
              "Unable to print Layout. Error number 481 occurred Invalid picture");
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/never.pdf")));
}

TEST_F(StatusWindowTest, aPrintoutToAFileThatCannotBeWrittenKeepsTheOldFileAndSaysWhy) {
    QTemporaryDir out;
    frmStatus* w = open();
    ASSERT_NE(w, nullptr);
    const QString pdf = out.filePath(QStringLiteral("status.pdf"));
    const QByteArray old("%PDF-1.4 an old printout");
    ASSERT_TRUE(testsupport::putFile(pdf, old));
    shell::dialogs::clear();
    {
        // The 64-byte file size limit lasts only inside these braces. It covers the print and is
        // lifted before the checks read the file.
        const testsupport::FileSizeLimit full(64);
        shell::dialogs::answerNextPrinter(pdf);
        chooseMenu(w, Qt::Key_F, {Qt::Key_P});
    }
    ASSERT_EQ(shell::dialogs::shown().size(), 1);
    EXPECT_EQ(shell::dialogs::shown()[0].text, "The printout is not saved to file " + pdf + ". File too large");
    EXPECT_EQ(shell::dialogs::shown()[0].title, "Trivelm");
    EXPECT_EQ(shell::dialogs::shown()[0].buttons, shell::MsgButtons::OkCancel);
    // The failed write leaves the earlier printout's bytes untouched.
    EXPECT_EQ(testsupport::fileContents(pdf), old);
}
