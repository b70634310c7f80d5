// The monitor data window against the simulated card, opened from the main window's "&Monitor Info".

#include "program_fixture.h"

#include "card_test_helpers.h"
#include "default_edid_blocks.h"
#include "device_link.h"
#include "dialogs.h"
#include "failing_files.h"
#include "frmReadEEMon.h"
#include "frmWait.h"
#include "module_state.h"
#include "service_windows.h"
#include "shell_state.h"
#include "test_support.h"
#include "window_print.h"
#include "window_registry.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <memory>
#include <numeric>

using namespace service;
using shell::MsgAnswer;
namespace dialogs = shell::dialogs;

// The messages as the user reads them.
namespace {
// savedFilesImportBackByteForByte compares this text, trailing space included, with the text of
// the first recorded dialog.
constexpr char kSaveTitle[] = "Save Monitor Info ";
constexpr char kNothingToSaveText[] = "There are no whole monitor data to save.";
constexpr char kLoadingNotice[] = "Loading. Wait a minute...";
constexpr char kNothingToPrintText[] = "There are no monitor data to print.";
constexpr char kRefreshedText[] = "Info is refreshed";
constexpr char kCouldntReadText[] = "Couldn't read info";
constexpr char kNoDataText[] = "No any Data";
constexpr char kReadIncompleteText[] =
    "The monitor data could not be read completely from the card. The table is not changed.";
constexpr char kSureDviText[] = "You are sure to load DEFAULT Monitor(DVI) Parameters to the Card?\n\r "
                                "Current Monitor Parameters will be OVERWRITTEN ";
constexpr char kSureRgbText[] = "You are sure to load DEFAULT Monitor(RGB) Parameters to the Card?\n\r "
                                "Current Monitor Parameters will be OVERWRITTEN ";
constexpr char kAboutToLoadText[] = "You are about to load DEFAULT Monitor Parameters to the Card";
constexpr char kDefaultLoadedText[] = "Default Monitor Parameters are loaded to the Card.";
// These texts are followed directly by the chosen path, as the tests' expectations build them.
constexpr char kAboutToSaveText[] = "You are about to save the Info to file ";
constexpr char kSavedText[] = "The EDID is Saved to file ";
constexpr char kFileExistsText[] = "This file is already exist. Do you want to rewrite it? ";
// %1 is the path and %2 the reason the write failed.
constexpr char kNotSavedText[] = "The EDID is not saved to file %1. %2";
constexpr char kPrinterUnusableText[] = "Printer is unabled";
} // namespace

namespace {

// Small monitor data of the kinds met in the field, each block with its own checksum.
QByteArray withChecksum(QByteArray block) {
    // The sum stops before the last byte, which is the one overwritten, so callers pass exactly
    // 128 bytes. A sum of 300 gives 300 % 256 = 44 and a checksum of 212. A sum of 512 gives (256
    // - 0) % 256 = 0, so the outer % 256 keeps the value in 0..255.
    const int sum = std::accumulate(block.cbegin(), block.cend() - 1, 0,
                                    [](int s, char c) { return s + static_cast<quint8>(c); });
    block[127] = static_cast<char>((256 - sum % 256) % 256);
    return block;
}
QByteArray text13(const char* text) {
    // The text gets a newline and is then padded with spaces to the 13-byte text field: "FIELD
    // PANEL" is 11 + 1 + 1 space. leftJustified does not cut, so a text over 12 characters would
    // make the block too long.
    return QByteArray(text).append('\n').leftJustified(13, ' ');
}
// A 1920x1080 monitor with a digital input; extensions = the extension count (byte 126).
QByteArray baseBlock(int extensions) {
    // The hex below makes bytes 0..89: 20 bytes of header and identity, 5 basic bytes, 10 of
    // chromaticity, 3 of established timings, 16 of standard timings and two 18-byte descriptors.
    QByteArray b = QByteArray::fromHex("00FFFFFFFFFFFF00" // header
                                       "4631"
                                       "3412"
                                       "07000000"
                                       "0C1B"
                                       "0103" // maker, product, serial, week/year
                                       "80341F78"
                                       "0A"                                   // digital, 52x31 cm, gamma 2.2
                                       "EE91A3544C99260F5054"                 // chromaticity
                                       "210800"                               // established timings
                                       "D1C00101010101010101010101010101"     // standard timings
                                       "023A801871382D40582C450009252100001E" // 1920x1080 at 60 Hz
                                       "000000FD00384C1E5311000A202020202020"); // range limits
    // The last two 18-byte descriptors fill bytes 90..125, so the extension count lands at byte
    // 126 and the placeholder at byte 127 for withChecksum to overwrite.
    b += QByteArray::fromHex("000000FC00") + text13("FIELD PANEL");
    b += QByteArray::fromHex("000000FF00") + text13("FP0042");
    b += static_cast<char>(extensions);
    b += '\0';
    return withChecksum(b);
}
// A timing extension with short video descriptors and one detailed timing.
QByteArray extensionBlock() {
    // The 8 header bytes and one 18-byte timing make 26 bytes. Zeros pad them to 128, and byte 127
    // is then the checksum.
    QByteArray b = QByteArray::fromHex("0203087043100403"
                                       "011D007251D01E206E28550009252100001E");
    b += QByteArray(128 - b.size(), '\0');
    return withChecksum(b);
}

// card and shown differ when the card holds more than the window reads.
struct Fixture {
    const char* name;
    QByteArray card;  // what the card's buffer (or a file) holds
    QByteArray shown; // what the window reads from it
};
// The bad checksum case changes the extension's checksum byte by one and is still expected to show
// unchanged. The last case holds one block twice; its byte 126 says no extension, so only the
// first 128 bytes are read.
QList<Fixture> fixtures() {
    const QByteArray one = baseBlock(0);
    const QByteArray two = baseBlock(1) + extensionBlock();
    QByteArray badChecksum = two;
    badChecksum[255] = static_cast<char>(badChecksum[255] + 1);
    return {
        {"one block", one, one},
        {"with an extension", two, two},
        {"bad extension checksum", badChecksum, badChecksum},
        {"256-byte read of one block", one + one, one},
    };
}

class MonitorWindowTest : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // These tests read the boxes of the window's operations from the record: each takes its safe
        // answer unless answered ahead.
        dialogs::setUnattended(true);
        registerServiceWindows();
    }

    // Frames and dialogs are cleared after start-up, so a test sees only the exchanges and boxes
    // of its own steps.
    void startWithCard(bool receiver) {
        sim.config().receiver = receiver;
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
        sim.clearFrames();
        dialogs::clear();
    }

    frmReadEEMon* openFromMenu() {
        action("mnuReadMonInfo")->trigger();
        settle();
        // This is nullptr when the menu did not load the window.
        return shell::windowRegistry().findAs<frmReadEEMon>(frmReadEEMon::kName);
    }

    template <typename T> T* part(frmReadEEMon* w, const char* name) {
        return testsupport::namedChild<T>(w, QString::fromLatin1(name));
    }
    // Row 0 is the table's header, row r its data row r.
    QString cell(frmReadEEMon* w, int row, int column) {
        auto* grid = part<QTableWidget>(w, "grTable");
        const QTableWidgetItem* item =
            row == 0 ? grid->horizontalHeaderItem(column) : grid->item(row - 1, column);
        return item == nullptr ? QString() : item->text();
    }
    int dataRows(frmReadEEMon* w) { return part<QTableWidget>(w, "grTable")->rowCount(); }
    // The table's data as the window shows them.
    QByteArray tableBytes(frmReadEEMon* w) {
        auto* grid = part<QTableWidget>(w, "grTable");
        QByteArray data;
        for (int r = 1; r <= grid->rowCount(); ++r)
            for (int c = 1; c < 17; ++c)
                data += QByteArray::fromHex(cell(w, r, c).toLatin1());
        return data;
    }
    // A monitor read is a frame of "RDEE" then byte 128, with the chunk's offset at index 5.
    // Dropped frames do not count, so two blocks give 0, 24, ..., 240.
    QList<int> monitorReads() const {
        QList<int> offsets;
        for (const cardsim::FrameRecord& f : sim.frames())
            if (!f.dropped && f.bytes.startsWith(QByteArray("RDEE") + char(128)))
                offsets << static_cast<quint8>(f.bytes.at(5));
        return offsets;
    }
    QList<QByteArray> framesStartingWith(const QByteArray& command) const {
        QList<QByteArray> list;
        for (const cardsim::FrameRecord& f : sim.frames())
            if (!f.dropped && f.bytes.startsWith(command)) list << f.bytes;
        return list;
    }
    void closeWindow(frmReadEEMon* w) {
        QTest::mouseClick(part<QPushButton>(w, "cmdClose"), Qt::LeftButton);
        settle();
    }
    // The card answers its n-th monitor data read from now (from 1) with only `bytes` bytes.
    QMetaObject::Connection shortReadAt(int n, int bytes) {
        auto count = std::make_shared<int>(0);
        return QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                                [this, n, bytes, count](const cardsim::FrameRecord& f) {
                                    if (f.bytes.startsWith(QByteArray("RDEE") + char(128)) && ++*count == n)
                                        sim.setFault(cardsim::Fault::Short, bytes, 1);
                                });
    }
    // EXPECT is used and not ASSERT, because gtest's ASSERT macros only work in functions that
    // return void.
    QString file(const QString& name, const QByteArray& data) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    // "(missing)" makes a comparison fail visibly rather than letting a missing file match empty
    // data.
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    void save(frmReadEEMon* w) {
        part<QAction>(w, "mnuSave")->trigger();
        settle();
    }
    // File, Save by the keyboard: Alt+F opens the menu, S chooses Save.
    void saveByKeys(frmReadEEMon* w) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
        ASSERT_TRUE(testsupport::pumpUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
        settle();
    }
    void saveAndPrintWhereWritesFail(const QString& folder, const std::function<std::shared_ptr<void>()>& failing,
                                     const QString& reason);
    // Each block is read and written in six chunks of 24, 24, 24, 24, 16 and 16 bytes, so the
    // second block's offsets are the first's plus 128. mid(0, n) gives the first n requests.
    static const QList<int>& chunkOffsets() {
        static const QList<int> offsets{0, 24, 48, 72, 96, 112, 128, 152, 176, 200, 224, 240};
        return offsets;
    }
};

} // namespace

TEST_F(MonitorWindowTest, readsOneOrTwoBlocksIntoTheTableWhileTheProgressWindowIsUp) {
    startWithCard(false);
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        // Padding to 256 bytes with zeros means a 256-byte read of a one-block card finds zeros
        // after the block.
        sim.edid() = f.card.leftJustified(256, '\0');
        sim.clearFrames();
        bool busyLook = true;
        // What the progress bar shows as the window fills its rows.
        QStringList bar;
        QPointer<QProgressBar> watchedBar;
        // The connection has no context object and captures locals by reference, so it is cut
        // right after the opening, before those locals go away.
        auto watch = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&] {
            const shell::frmWait* wait = shell::waitWindow();
            busyLook = busyLook && wait != nullptr && wait->isVisible() && !window().isEnabled();
        });
        // The bar is watched from the first pause on.
        clock.onPause = [&](int) {
            const shell::frmWait* wait = shell::waitWindow();
            if (wait == nullptr || watchedBar) return;
            watchedBar = wait->ProgBar();
            QObject::connect(watchedBar, &QProgressBar::valueChanged, watchedBar, [&](int value) {
                bar << QStringLiteral("%1 of %2").arg(value).arg(watchedBar->maximum());
            });
        };
        frmReadEEMon* w = openFromMenu();
        QObject::disconnect(watch);
        clock.onPause = nullptr;
        ASSERT_NE(w, nullptr);

        EXPECT_TRUE(busyLook);
        const int shownRows = static_cast<int>(f.shown.size()) / 16;
        ASSERT_FALSE(bar.isEmpty());
        // The bar counts the rows of the first block until that announces a second.
        EXPECT_EQ(bar.first(), QStringLiteral("1 of 8"));
        EXPECT_EQ(bar.last(), QStringLiteral("%1 of %1").arg(shownRows));
        EXPECT_EQ(shell::waitWindow(), nullptr);
        EXPECT_TRUE(window().isEnabled());
        // Six chunk reads are made per block shown: 6 for one block and 12 for two.
        EXPECT_EQ(monitorReads(), chunkOffsets().mid(0, f.shown.size() / 128 * 6));
        EXPECT_EQ(w->EdidRaw(), f.shown);
        EXPECT_EQ(tableBytes(w), f.shown);
        const int rows = f.shown.size() / 16;
        EXPECT_EQ(dataRows(w), rows);
        EXPECT_EQ(cell(w, 0, 0), "Address");
        EXPECT_EQ(cell(w, 0, 1), "00");
        EXPECT_EQ(cell(w, 0, 16), "0F");
        EXPECT_EQ(cell(w, 1, 0), "0");
        EXPECT_EQ(cell(w, 2, 0), "10");
        // The last row's address is (rows - 1) * 16: 0x70 for 8 rows and 0xF0 for 16.
        EXPECT_EQ(cell(w, rows, 0), rows == 16 ? "F0" : "70");
        // The label shows the last shown byte, the checksum, in upper-case hex with no leading
        // zero.
        EXPECT_EQ(part<QLabel>(w, "lblRCS")->text(),
                  QString::number(static_cast<quint8>(f.shown.back()), 16).toUpper());
        // The menu entry stays disabled while the window is loaded and is enabled again once it
        // closes.
        EXPECT_FALSE(action("mnuReadMonInfo")->isEnabled());
        EXPECT_TRUE(dialogs::shownMessages().isEmpty());

        closeWindow(w);
        EXPECT_FALSE(shell::windowRegistry().isLoaded(frmReadEEMon::kName));
        EXPECT_TRUE(action("mnuReadMonInfo")->isEnabled());
    }
}

// Chosen from the menu, the window is built while its first read runs, and each row shows while the
// pauses of the read after the one that completed it run (at no cost: the card's time runs anyway).
TEST_F(MonitorWindowTest, eachRowShowsWhileTheNextReadsPausesRun) {
    startWithCard(false);
    const QByteArray two = baseBlock(1) + extensionBlock();
    sim.edid() = two;
    // At the start of every pause: the data rows whose address shows; -1 while the window is not built.
    QList<int> seen;
    // This hook runs at the start of every pause of the card clock, so it samples the table
    // between and during the reads.
    clock.onPause = [&](int) {
        const auto* w = shell::windowRegistry().findAs<frmReadEEMon>(frmReadEEMon::kName);
        const auto* grid = w == nullptr ? nullptr : w->findChild<QTableWidget*>(QStringLiteral("grTable"));
        // Rows count only when their address cell has text, so built but unfilled rows count as 0.
        int rows = grid == nullptr ? -1 : 0;
        for (int r = 0; grid != nullptr && r < grid->rowCount(); ++r)
            rows += grid->item(r, 0) != nullptr && !grid->item(r, 0)->text().isEmpty();
        seen << rows;
    };
    testsupport::chooseMenuItem(&window(), "mnuReadMonInfo");
    settle();
    clock.onPause = nullptr;
    auto* w = shell::windowRegistry().findAs<frmReadEEMon>(frmReadEEMon::kName);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(tableBytes(w), two);

    // Whole rows after each of the 12 chunks (24, 24, 24, 24, 16 and 16 bytes a block); a chunk's
    // pauses are 20, 20 and 50 ms.
    const int whole[] = {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 16};
    QList<int> expected;
    for (int k = 1; k <= 12; ++k)
        expected << (k == 1 ? -1 : whole[k - 2]) << whole[k - 1] << whole[k - 1];
    EXPECT_EQ(seen, expected);
}

TEST_F(MonitorWindowTest, theCardCommandsFollowTheCardType) {
    const struct {
        const char* name;
        std::optional<bool> receiver; // none: no card
        bool defaults;
        bool refresh;
    } cases[] = {{"no card", std::nullopt, false, false},
                 {"receiver", true, false, true},
                 {"transmitter", false, true, true}};
    // Each case resets the program, the windows and the shell state, so that no card from an
    // earlier case carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        shell::windowRegistry().closeAll();
        settle();
        shell::resetState();
        if (c.receiver) {
            startWithCard(*c.receiver);
        } else {
            startProgram();
            sim.clearFrames();
            // Shown by a card met earlier in the session (no card shows it hidden).
            action("mnuReadMonInfo")->setVisible(true);
        }
        frmReadEEMon* w = openFromMenu();
        ASSERT_NE(w, nullptr);
        for (const char* button : {"cmdDefault", "cmdDefaultR"})
            EXPECT_EQ(part<QPushButton>(w, button)->isVisibleTo(w), c.defaults) << button;
        EXPECT_FALSE(part<QPushButton>(w, "cmdTransmit")->isVisibleTo(w));
        EXPECT_TRUE(part<QPushButton>(w, "cmdClose")->isVisibleTo(w));
        EXPECT_EQ(part<QAction>(w, "mnuRefresh")->isEnabled(), c.refresh);
        if (!c.receiver) {
            // Nothing read: the header, 8 empty rows and "XX"; nothing to save or print.
            EXPECT_TRUE(sim.frames().isEmpty());
            EXPECT_EQ(dataRows(w), 8);
            EXPECT_TRUE(tableBytes(w).isEmpty());
            EXPECT_EQ(part<QLabel>(w, "lblRCS")->text(), "XX");
            // A file is queued although Save must not ask for one, so the check below shows that
            // nothing was written to it.
            dialogs::answerNextFile(dir.filePath("never.bin"));
            save(w);
            part<QAction>(w, "mnuPrint")->trigger();
            EXPECT_EQ(dialogs::shownMessages(), (QStringList{kNothingToSaveText, kNothingToPrintText}));
            EXPECT_FALSE(QFile::exists(dir.filePath("never.bin")));
            dialogs::clear();
        }
        closeWindow(w);
    }
}

// A receiver card hides the default buttons, which stay enabled: a screen reader still reaches them
// over the accessibility bus, but its press starts nothing there.
TEST_F(MonitorWindowTest, aHiddenDefaultButtonPressedByAScreenReaderAsksAndWritesNothing) {
    startWithCard(true);
    frmReadEEMon* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    auto* dvi = part<QPushButton>(w, "cmdDefault");
    ASSERT_FALSE(dvi->isVisible());
    ASSERT_TRUE(dvi->isEnabled());
    sim.clearFrames();
    dialogs::clear();
    // Started, it would have both its questions answered Yes and write the defaults.
    dialogs::answerNextMessage(MsgAnswer::Yes);
    dialogs::answerNextMessage(MsgAnswer::Yes);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dvi);
    ASSERT_TRUE(accessible != nullptr && accessible->actionInterface() != nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press clicks after its short animation.
    QTest::qWait(300);
    settle();
    // The recorded messages are joined into the failure text, so a failing run shows which boxes
    // came up.
    EXPECT_TRUE(dialogs::shown().isEmpty()) << dialogs::shownMessages().join(" | ").toStdString();
    // No WRM2 frame means the defaults were not written.
    EXPECT_TRUE(framesStartingWith("WRM2").isEmpty());
    closeWindow(w);
}

TEST_F(MonitorWindowTest, refreshAsksAReceiverAndKeepsTheTableUnlessTheCardSaysOk) {
    const QList<Fixture> data = fixtures();
    sim.edid() = data[0].card.leftJustified(256, '\0');
    startWithCard(true);
    frmReadEEMon* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->EdidRaw(), data[0].shown);
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));

    const struct {
        const char* name;
        std::function<void()> card;
        const char* message;
        QByteArray shown;
        QList<int> reads;
    } cases[] = {
        {"OK: a new monitor", [] {}, kRefreshedText, data[1].shown, chunkOffsets()},
        {"NO", [this] { sim.config().receiver = false; }, kCouldntReadText, data[1].shown, {}},
        {"no answer",
         [this] { sim.setFault(cardsim::Fault::Silence, 0, 1); },
         kNoDataText,
         data[1].shown,
         {}},
        {"OK, then a short read",
         [this] {
             sim.config().receiver = true;
             shortReadAt(2, 12);
         },
         kReadIncompleteText,
         data[1].shown,
         {0, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before each refresh the card holds the second fixture, so only a refresh that succeeds
        // could change what the table shows.
        sim.edid() = data[1].card; // the monitor the card refreshes from
        c.card();
        sim.clearFrames();
        dialogs::clear();
        bool refreshEnabled = false;
        auto watch = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&] {
            refreshEnabled = refreshEnabled || part<QAction>(w, "mnuRefresh")->isEnabled();
        });
        // Alt+R runs Refresh from the keyboard, and the loop below pumps events until its result
        // box shows.
        QTest::keyClick(w, Qt::Key_R, Qt::AltModifier);
        EXPECT_TRUE(testsupport::pumpUntil([] { return !dialogs::shownMessages().isEmpty(); }));
        QObject::disconnect(watch);
        // The flag is set if Refresh was ever enabled at a frame of the card exchange, so false
        // means it was disabled throughout.
        EXPECT_FALSE(refreshEnabled); // not while it runs
        EXPECT_EQ(dialogs::shownMessages(), QStringList{c.message});
        EXPECT_EQ(dialogs::shown().value(0).title, QCoreApplication::applicationName());
        const QList<QByteArray> refreshes = framesStartingWith("CMDRRMON");
        // Every outcome sends the refresh command exactly once. Only an OK answer is followed by
        // monitor reads, and a short read stops them at the short one.
        EXPECT_EQ(refreshes.size(), 1);
        EXPECT_EQ(monitorReads(), c.reads);
        EXPECT_EQ(w->EdidRaw(), c.shown);
        EXPECT_EQ(tableBytes(w), c.shown);
        EXPECT_TRUE(part<QAction>(w, "mnuRefresh")->isEnabled());
        sim.edid() = data[0].card.leftJustified(256, '\0');
    }
}

TEST_F(MonitorWindowTest, shortReadsAreReportedAndShowNothing) {
    const QList<Fixture> data = fixtures();
    const struct {
        const char* name;
        QByteArray card;
        int shortRead; // which read of the opening comes back short
        int bytes;     // how many bytes it brings (the reply header included)
    } cases[] = {
        {"first block, nothing after the header", data[0].card, 3, 6},
        {"first block, part of a chunk", data[0].card, 5, 6 + 10},
        {"extension block", data[1].card, 9, 6 + 20},
    };
    startWithCard(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.edid() = c.card.leftJustified(256, '\0');
        sim.clearFrames();
        dialogs::clear();
        const QMetaObject::Connection fault = shortReadAt(c.shortRead, c.bytes);
        frmReadEEMon* w = openFromMenu();
        ASSERT_NE(w, nullptr);
        // No read follows the short one, and even a first block that arrived whole is dropped,
        // since the table and label stay empty.
        EXPECT_EQ(monitorReads(), chunkOffsets().mid(0, c.shortRead)); // nothing asked after it
        EXPECT_EQ(dialogs::shownMessages(), QStringList{kReadIncompleteText});
        EXPECT_TRUE(w->EdidRaw().isEmpty());
        EXPECT_TRUE(tableBytes(w).isEmpty());
        EXPECT_EQ(part<QLabel>(w, "lblRCS")->text(), "XX");
        EXPECT_TRUE(part<QPushButton>(w, "cmdDefault")->isVisibleTo(w));
        QObject::disconnect(fault);
        closeWindow(w);
    }
}

TEST_F(MonitorWindowTest, defaultBlocksAreWrittenChunkByChunkAndReadBack) {
    const struct {
        const char* button;
        DefaultEdid block;
        const char* question;
        const char* controlSum;
    } cases[] = {{"cmdDefault", DefaultEdid::Dvi, kSureDviText, "52"},
                 {"cmdDefaultR", DefaultEdid::Rgb, kSureRgbText, "C3"}};
    startWithCard(false);
    frmReadEEMon* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Filling the card with 0xEE means the data read back can only come from the writes.
        sim.edid().fill('\xEE');
        sim.clearFrames();
        clock.clear();
        dialogs::clear();
        QList<int> bar;
        bool busyLook = true;
        auto watch = QObject::connect(
            &sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord& f) {
                if (!f.bytes.startsWith("WRM2")) return;
                const shell::frmWait* wait = shell::waitWindow();
                // -1 marks a write sent while no wait window was up.
                bar << (wait != nullptr ? wait->ProgBar()->value() : -1);
                auto* notice = part<QLineEdit>(w, "txtMsg");
                // The bar's maximum stays 7 and the loading notice shows during writing, while
                // both default buttons are disabled.
                busyLook = busyLook && wait != nullptr && wait->ProgBar()->maximum() == 7 &&
                           notice->isVisible() && notice->text() == kLoadingNotice &&
                           !part<QPushButton>(w, "cmdDefault")->isEnabled() &&
                           !part<QPushButton>(w, "cmdDefaultR")->isEnabled();
            });
        dialogs::answerNextMessage(MsgAnswer::Ok);
        dialogs::answerNextMessage(MsgAnswer::Ok);
        QTest::mouseClick(part<QPushButton>(w, c.button), Qt::LeftButton);
        settle();
        QObject::disconnect(watch);

        const QByteArray block = defaultEdidBlock(c.block);
        QList<QByteArray> expected;
        for (int k = 0; k < 6; ++k) {
            const int offset = chunkOffsets()[k];
            // Each frame is "WRM2", the chunk's offset in one byte, a byte 77, and then the
            // chunk's 24 or 16 bytes.
            expected << QByteArray("WRM2") + char(offset) + char(77) + block.mid(offset, k < 4 ? 24 : 16);
        }
        EXPECT_EQ(framesStartingWith("WRM2"), expected);
        EXPECT_EQ(bar, (QList<int>{1, 2, 3, 4, 5, 6}));
        EXPECT_TRUE(busyLook);
        // The chunk pauses after each write's own ones.
        const QList<int> pauses = clock.pauses();
        const QList<int> writing{10, 1000, 500, 10, 1000, 500, 10, 1000, 500,
                                 10, 1000, 500, 10, 1000, 300, 10, 1000, 300};
        // Per chunk the pauses are 10, 1000 and 500 ms for the 24-byte chunks and 10, 1000 and 300
        // ms for the 16-byte ones. They are found from the first 10 ms pause.
        EXPECT_EQ(pauses.mid(pauses.indexOf(10), writing.size()), writing);
        // Read back by the refresh that follows (a transmitter sends no refresh command).
        EXPECT_TRUE(framesStartingWith("CMDRRMON").isEmpty());
        EXPECT_EQ(monitorReads(), chunkOffsets().mid(0, 6));
        // The order is the chosen button's question, the load notice, the loaded notice, and then
        // the refresh's own success message.
        EXPECT_EQ(dialogs::shownMessages(),
                  (QStringList{c.question, kAboutToLoadText, kDefaultLoadedText, kRefreshedText}));
        EXPECT_EQ(sim.edid().left(128), block);
        EXPECT_EQ(w->EdidRaw(), block);
        // This is the checksum of the block just written and read back: 52 for DVI and C3 for RGB.
        EXPECT_EQ(part<QLabel>(w, "lblRCS")->text(), c.controlSum);
        EXPECT_FALSE(part<QLineEdit>(w, "txtMsg")->isVisible());
        EXPECT_EQ(shell::waitWindow(), nullptr);
        EXPECT_TRUE(part<QPushButton>(w, c.button)->isEnabled());
    }
}

TEST_F(MonitorWindowTest, aCardLostOrTheWindowClosedMidwayEndsReadingAndWriting) {
    const auto refresh = [](frmReadEEMon* w) { QTest::keyClick(w, Qt::Key_R, Qt::AltModifier); };
    const auto loadDefault = [this](frmReadEEMon* w) {
        dialogs::answerNextMessage(MsgAnswer::Ok);
        dialogs::answerNextMessage(MsgAnswer::Ok);
        QTest::mouseClick(part<QPushButton>(w, "cmdDefault"), Qt::LeftButton);
    };
    const auto vanish = [this](frmReadEEMon*) { sim.setFault(cardsim::Fault::Vanish, 0, 1); };
    const auto close = [](frmReadEEMon* w) { w->close(); }; // as by its frame
    const struct {
        const char* name;
        std::function<void(frmReadEEMon*)> start;
        // The third read (offset 48) or the second write (offset 24).
        QByteArray request; // the frame at which it happens
        std::function<void(frmReadEEMon*)> happening;
        // Only the first four bytes of every frame are compared. Nothing may follow the frame at
        // which the card was lost or the window closed.
        QList<QByteArray> then; // the commands the card got from the window
    } cases[] = {
        {"card lost reading",
         refresh,
         QByteArray("RDEE") + char(128) + char(48),
         vanish,
         {"RDEE", "RDEE", "RDEE"}},
        {"card lost writing", loadDefault, QByteArray("WRM2") + char(24), vanish, {"WRM2", "WRM2"}},
        {"closed while reading",
         refresh,
         QByteArray("RDEE") + char(128) + char(48),
         close,
         {"RDEE", "RDEE", "RDEE"}},
        {"closed while writing", loadDefault, QByteArray("WRM2") + char(24), close, {"WRM2", "WRM2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts the simulator and the program afresh, so a card lost in one case does
        // not carry into the next.
        program.reset();
        shell::windowRegistry().closeAll();
        settle();
        ASSERT_TRUE(sim.start(dir.filePath(QStringLiteral("card"))));
        startWithCard(false);
        QPointer<frmReadEEMon> w = openFromMenu();
        ASSERT_FALSE(w.isNull());
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        sim.clearFrames();
        dialogs::clear();
        const QByteArray request = c.request;
        auto hook = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                                     [&](const cardsim::FrameRecord& f) {
                                         // The weak pointer guards the call, because a close in
                                         // the happening destroys the window and later frames must
                                         // not reach it.
                                         if (f.bytes.startsWith(request) && w) c.happening(w);
                                     });
        c.start(w);
        settle();
        QObject::disconnect(hook);
        QList<QByteArray> commands;
        for (const cardsim::FrameRecord& f : sim.frames())
            commands << f.bytes.left(4);
        EXPECT_EQ(commands, c.then);
        // Losing the card ends with the window gone too, in both reading and writing.
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(shell::waitWindow(), nullptr);
        EXPECT_FALSE(dialogs::shownMessages().contains(kDefaultLoadedText));
        EXPECT_FALSE(dialogs::shownMessages().contains(kRefreshedText));
    }
}

// A close request while the opening reads run is not lost: the close box (or the window manager's close,
// Alt+F4), or Close pressed past the input (a screen reader's press), is carried out once the reads are
// over, and the reads run to their end first.
TEST_F(MonitorWindowTest, aCloseRequestDuringTheOpeningIsCarriedOutAfterIt) {
    const struct {
        const char* name;
        std::function<void(frmReadEEMon*)> request;
    } cases[] = {
        {"close box",
         [](frmReadEEMon* w) {
             QCloseEvent close;
             // The event is marked spontaneous, so the window sees it as a close coming from the
             // window system and not from the program.
             QSpontaneKeyEvent::setSpontaneous(&close);
             QApplication::sendEvent(w->windowHandle(), &close);
         }},
        {"Close pressed", [this](frmReadEEMon* w) { part<QPushButton>(w, "cmdClose")->click(); }},
    };
    startWithCard(false);
    ASSERT_NE(openFromMenu(), nullptr);
    const qsizetype openingReads = sim.frames().size();
    ASSERT_GT(openingReads, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window opened earlier is closed first, so the menu builds a fresh one and its
        // opening reads run again.
        shell::windowRegistry().close(QString::fromLatin1(frmReadEEMon::kName));
        settle();
        sim.clearFrames();
        QPointer<frmReadEEMon> asked;
        // The request is made at the third opening read (offset 48), so the window must already be
        // built and shown while reading goes on.
        testsupport::onNextRequest(sim, QByteArray("RDEE") + char(128) + char(48), [&] {
            asked = shell::windowRegistry().findAs<frmReadEEMon>(frmReadEEMon::kName);
            if (asked && asked->windowHandle() != nullptr) c.request(asked);
        });
        testsupport::chooseMenuItem(&window(), "mnuReadMonInfo");
        ASSERT_FALSE(asked.isNull()) << "the window was not there when the request came";
        // The frame count matches the first opening, so the close request cut no read short.
        EXPECT_EQ(sim.frames().size(), openingReads);
        EXPECT_TRUE(testsupport::pumpUntil([&] { return asked.isNull() || !asked->isVisible(); }, 1000));
        EXPECT_FALSE(shell::windowRegistry().isLoaded(QString::fromLatin1(frmReadEEMon::kName)));
    }
}

TEST_F(MonitorWindowTest, cancelAtEitherQuestionWritesNothing) {
    startWithCard(false);
    frmReadEEMon* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // 0 cancels the first question. 1 answers it OK and cancels the second. Either way only that
    // many + 1 boxes show and no frame is sent.
    for (int answered : {0, 1}) {
        SCOPED_TRACE(answered);
        sim.clearFrames();
        dialogs::clear();
        if (answered == 1) dialogs::answerNextMessage(MsgAnswer::Ok);
        dialogs::answerNextMessage(MsgAnswer::Cancel);
        // From the table, Tab leads to the DVI button, which the space bar presses.
        part<QTableWidget>(w, "grTable")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), part<QPushButton>(w, "cmdDefault"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settle();
        EXPECT_TRUE(sim.frames().isEmpty());
        EXPECT_EQ(dialogs::shownMessages().mid(0, 1), QStringList{kSureDviText});
        EXPECT_EQ(dialogs::shownMessages().size(), answered + 1);
        EXPECT_TRUE(part<QPushButton>(w, "cmdDefault")->isEnabled());
        EXPECT_TRUE(part<QPushButton>(w, "cmdDefaultR")->isEnabled());
    }
}

// The program closes the window while one of its questions is up (as the link's error path closes every
// other window), and the user then answers OK: the window's handler stops there. Nothing is written to
// the card or to a file, and no further box shows.
TEST_F(MonitorWindowTest, closedUnderItsQuestionDoesNothingMore) {
    const struct {
        const char* name;
        const char* button;   // the button that asks, or nullptr for File, Save
        QString question;     // the question up when the window closes
        bool firstAnsweredOk; // the button's first question comes before and is answered OK
    } cases[] = {
        {"Save", nullptr, QString(kAboutToSaveText) + "%1", false},
        {"DVI default, its first question", "cmdDefault", kSureDviText, false},
        {"DVI default, its second question", "cmdDefault", kAboutToLoadText, true},
    };
    sim.edid() = fixtures()[0].card.leftJustified(256, '\0');
    startWithCard(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<frmReadEEMon> w = openFromMenu();
        ASSERT_NE(w, nullptr);
        const QString path = dir.filePath("closed.bin");
        // For Save the question carries the chosen path in place of %1.
        const QString question = QString(c.question).replace("%1", path);
        QFile::remove(path);
        sim.clearFrames();
        dialogs::clear();
        // Boxes are not auto-answered here, and RealBoxes makes the chosen question come up as a
        // real modal box. The timer plays the user: every 20 ms it looks for that box and, once
        // only, closes the window and then clicks OK.
        dialogs::setUnattended(false);
        const testsupport::RealBoxes realBoxes({question});
        if (c.button == nullptr)
            dialogs::answerNextFile(path);
        else if (c.firstAnsweredOk)
            dialogs::answerNextMessage(MsgAnswer::Ok);
        bool closedUnderBox = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->text() != question || closedUnderBox) return;
            closedUnderBox = true;
            shell::windowRegistry().close(QString::fromLatin1(frmReadEEMon::kName));
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        user.start(20);
        if (c.button == nullptr)
            save(w);
        else
            QTest::mouseClick(part<QPushButton>(w, c.button), Qt::LeftButton);
        user.stop();
        settle();
        ASSERT_TRUE(closedUnderBox);
        // The question must be the last recorded message, so nothing showed after the window
        // closed.
        EXPECT_EQ(dialogs::shownMessages().mid(dialogs::shownMessages().indexOf(question)),
                  QStringList{question});
        EXPECT_TRUE(sim.frames().isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(w.isNull());
        // Unattended mode is restored for the next case, which opens a new window.
        dialogs::setUnattended(true);
    }
}

TEST_F(MonitorWindowTest, savedFilesImportBackByteForByte) {
    startWithCard(false);
    int n = 0;
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        ++n;
        // The field's file goes into the card through the main window's import...
        sim.edid().fill('\xEE');
        dialogs::answerNextFile(file(QString("field%1.bin").arg(n), f.card));
        dialogs::answerNextMessage(MsgAnswer::Ok);
        action("mnuFile2Mem")->trigger();
        settle();
        ASSERT_EQ(sim.edid().left(f.card.size()), f.card);

        // ...is read and saved by the window...
        frmReadEEMon* w = openFromMenu();
        ASSERT_NE(w, nullptr);
        const QString saved = dir.filePath(QString("saved%1.bin").arg(n));
        dialogs::clear();
        dialogs::answerNextFile(saved);
        dialogs::answerNextMessage(MsgAnswer::Ok);
        saveByKeys(w);
        EXPECT_EQ(dialogs::shownMessages(), (QStringList{kAboutToSaveText + saved, kSavedText + saved}));
        EXPECT_EQ(dialogs::shown().value(0).text, kSaveTitle);
        // The saved file holds what the window shows, so the 256-byte read of one block saves 128
        // bytes.
        EXPECT_EQ(contents(saved), f.shown);
        closeWindow(w);

        // ...and the saved file imports back.
        sim.edid().fill('\xEE');
        dialogs::answerNextFile(saved);
        dialogs::answerNextMessage(MsgAnswer::Ok);
        action("mnuFile2Mem")->trigger();
        settle();
        EXPECT_EQ(sim.edid().left(f.shown.size()), f.shown);
        dialogs::clear();
    }
}

TEST_F(MonitorWindowTest, saveAsksBeforeReplacingAFileAndReplacesItWhole) {
    const QByteArray old("old contents");
    const struct {
        const char* name;
        // An empty name is queued as a null string, which stands for the dialog being cancelled.
        QStringList files;        // the names picked in the dialogs ("" cancels)
        QList<MsgAnswer> answers; // the questions' answers in turn
        QStringList messages;     // %1 the first name, %2 the second
        const char* written;      // the name the data are in afterwards, or nullptr
    } cases[] = {
        {"replace: Yes",
         {"old.bin"},
         {MsgAnswer::Yes},
         {QString(kFileExistsText) + "%1", QString(kSavedText) + "%1"},
         "old.bin"},
        {"No, then cancel", {"old.bin", ""}, {MsgAnswer::No}, {QString(kFileExistsText) + "%1"}, nullptr},
        {"No, then another old file, No",
         {"old.bin", "old2.bin"},
         {MsgAnswer::No, MsgAnswer::No},
         {QString(kFileExistsText) + "%1", QString(kFileExistsText) + "%2"},
         nullptr},
        {"No, then a new name",
         {"old.bin", "new.bin"},
         {MsgAnswer::No, MsgAnswer::Ok},
         {QString(kFileExistsText) + "%1", QString(kAboutToSaveText) + "%2", QString(kSavedText) + "%2"},
         "new.bin"},
        {"a new name without extension",
         {"plain"},
         {MsgAnswer::Ok},
         {QString(kAboutToSaveText) + "%1.bin", QString(kSavedText) + "%1.bin"},
         "plain.bin"},
        {"a new name, Cancel", {"new.bin"}, {MsgAnswer::Cancel}, {QString(kAboutToSaveText) + "%1"}, nullptr},
        {"dialog cancelled", {""}, {}, {}, nullptr},
    };
    sim.edid() = fixtures()[0].card.leftJustified(256, '\0');
    startWithCard(false);
    frmReadEEMon* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files are removed and rebuilt for each case, so one case's save does not change what the
        // next one finds.
        for (const char* name : {"old.bin", "old2.bin", "new.bin", "plain.bin"})
            QFile::remove(dir.filePath(name));
        file("old.bin", old);
        file("old2.bin", old);
        dialogs::clear();
        QStringList paths;
        for (const QString& name : c.files) {
            paths << (name.isEmpty() ? QString() : dir.filePath(name));
            dialogs::answerNextFile(paths.back());
        }
        for (MsgAnswer a : c.answers)
            dialogs::answerNextMessage(a);
        save(w);
        QStringList expected;
        // %1 and %2 become the first and second picked paths. value() yields an empty string where
        // fewer were picked.
        for (QString m : c.messages)
            expected << m.replace("%1", paths.value(0)).replace("%2", paths.value(1));
        EXPECT_EQ(dialogs::shownMessages(), expected);
        for (const char* name : {"old.bin", "old2.bin", "new.bin", "plain.bin"}) {
            const QString path = dir.filePath(name);
            const bool isOld = QString(name).startsWith("old");
            if (c.written != nullptr && QString(name) == c.written)
                EXPECT_EQ(contents(path), w->EdidRaw()) << name;
            else if (isOld)
                EXPECT_EQ(contents(path), old) << name;
            else
                EXPECT_FALSE(QFile::exists(path)) << name;
        }
    }

    // A file that cannot be written is told, and nothing claims it was saved.
    dialogs::clear();
    // The folder does not exist, so the write must fail after the OK to the save question.
    const QString unwritable = dir.filePath("missing/folder/m.bin");
    dialogs::answerNextFile(unwritable);
    dialogs::answerNextMessage(MsgAnswer::Ok);
    save(w);
    const QStringList messages = dialogs::shownMessages();
    ASSERT_EQ(messages.size(), 2);
    // Only the text up to the reason is fixed here: arg with an empty reason leaves the prefix
    // that the shown text must start with.
    EXPECT_TRUE(messages[1].startsWith(QString(kNotSavedText).arg(unwritable, QString())))
        << messages[1].toStdString();
    EXPECT_FALSE(QFile::exists(unwritable));
}

// Saving over Monitor.bin and printing over a PDF where every write fails, as the user does it (the
// keyboard for Save): each old file stays whole, the box says the file was not saved and why, and
// nothing says it was saved. Print's OK tries again, Cancel ends.
void MonitorWindowTest::saveAndPrintWhereWritesFail(const QString& folder,
                                                    const std::function<std::shared_ptr<void>()>& failing,
                                                    const QString& reason) {
    sim.edid() = fixtures()[0].card.leftJustified(256, '\0');
    startWithCard(false);
    frmReadEEMon* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->EdidRaw().size(), 128);
    const QString path = QDir(folder).filePath("Monitor.bin");
    const QString pdf = QDir(folder).filePath("edid.pdf");
    const QByteArray oldMonitor(128, 'o');
    const QByteArray oldPdf("%PDF-1.4 an old printout");
    ASSERT_TRUE(testsupport::putFile(path, oldMonitor));
    ASSERT_TRUE(testsupport::putFile(pdf, oldPdf));
    ASSERT_EQ(contents(path), oldMonitor);
    dialogs::clear();
    {
        // The returned object is held until the block ends, so its failure covers both Save and
        // Print. The full-disk case returns an empty pointer because its failure is the filled
        // folder.
        const std::shared_ptr<void> failure = failing();
        dialogs::answerNextFile(path);
        dialogs::answerNextMessage(MsgAnswer::Yes);
        saveByKeys(w);
        dialogs::answerNextPrinter(pdf);
        dialogs::answerNextMessage(MsgAnswer::Ok);
        dialogs::answerNextMessage(MsgAnswer::Cancel);
        testsupport::chooseMenuItem(w, "mnuPrint");
        settle();
    }
    // Both print attempts show the same message, which names the PDF and the same reason.
    const QString pdfNotSaved = QString("The printout is not saved to file %1. %2").arg(pdf, reason);
    EXPECT_EQ(dialogs::shownMessages(), (QStringList{kFileExistsText + path, QString(kNotSavedText).arg(path, reason),
                                                     pdfNotSaved, pdfNotSaved}));
    EXPECT_EQ(contents(path), oldMonitor);
    EXPECT_EQ(contents(pdf), oldPdf);
}

TEST_F(MonitorWindowTest, onAFullDiskSaveAndPrintKeepTheOldFilesAndSayWhy) {
    testsupport::FullFolder full(dir.filePath("full"));
    // The test is skipped and does not fail where the full folder cannot be mounted.
    if (!full.mounted()) GTEST_SKIP() << "this test may not mount a file system here";
    saveAndPrintWhereWritesFail(
        dir.filePath("full"),
        [&] {
            full.fill();
            return std::shared_ptr<void>();
        },
        "No space left on device");
}

TEST_F(MonitorWindowTest, pastAFileSizeLimitSaveAndPrintKeepTheOldFilesAndSayWhy) {
    // The size limit object lives while Save and Print run and makes their writes fail with "File
    // too large".
    saveAndPrintWhereWritesFail(
        dir.path(), [] { return std::make_shared<testsupport::FileSizeLimit>(64); }, "File too large");
}

TEST_F(MonitorWindowTest, replacingAFileIsAskedOnceByTheProgramNotByTheFileBox) {
    sim.edid() = fixtures()[0].card.leftJustified(256, '\0');
    startWithCard(false);
    frmReadEEMon* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    const QString path = file("old.bin", "old contents");
    dialogs::clear();
    // The file box runs for real: the user types the old file's name and presses Enter. A question of
    // the box's own is noted and answered No, and the box then cancelled.
    dialogs::setUnattended(false);
    // Only the titled file box is real. The timer plays the user every 50 ms: it closes popups,
    // types the path, and presses Enter on the box.
    const testsupport::RealBoxes real({kSaveTitle});
    bool boxAsked = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxAsked = true;
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (auto* fileBox = qobject_cast<QFileDialog*>(modal)) {
            // A popup such as a name completion list would take the keys first, so it is closed
            // before anything else is done.
            if (QWidget* popup = QApplication::activePopupWidget()) {
                QTest::keyClick(popup, Qt::Key_Escape);
                return;
            }
            auto* name = fileBox->findChild<QLineEdit*>("fileNameEdit");
            if (boxAsked || name == nullptr) {
                QTest::keyClick(fileBox, Qt::Key_Escape);
            } else if (name->text() != path) {
                // Ctrl+A selects the whole name field, so the typed path replaces what it held.
                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(name, path);
            } else {
                // Enter accepts, and a question of the box's own would wait in a loop of its own: the
                // key is pressed after this tick, so that the next tick can answer that question.
                QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
            }
        }
    });
    user.start(50);
    dialogs::answerNextMessage(MsgAnswer::Yes);
    dialogs::answerNextMessage(MsgAnswer::Ok);
    save(w);
    user.stop();
    dialogs::setUnattended(true);
    // A box of the file dialog's own never came up: only the program asked about replacing, once,
    // and then saved.
    EXPECT_FALSE(boxAsked);
    EXPECT_EQ(dialogs::shown().value(0).kind, dialogs::Kind::SaveFile);
    EXPECT_EQ(dialogs::shownMessages(), (QStringList{kFileExistsText + path, kSavedText + path}));
    EXPECT_EQ(contents(path), w->EdidRaw());
}

TEST_F(MonitorWindowTest, printsTheTableAsTextAndEndsOnCancelAfterAPrinterError) {
    // Both blocks are printed, which gives 16 rows.
    const QByteArray data = fixtures()[1].card;
    sim.edid() = data;
    startWithCard(false);
    shell::shellState().AppTitle = "Trivelm Service";
    frmReadEEMon* w = openFromMenu();
    ASSERT_NE(w, nullptr);

    const QString pdf = dir.filePath("edid.pdf");
    shell::dialogs::answerNextPrinter(pdf);
    part<QAction>(w, "mnuPrint")->trigger();
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    QProcess text;
    // pdftotext with -layout keeps each printed row on one line of text, so rows can be matched by
    // their "XX:" address.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(10000));
    const QStringList lines = QString::fromLatin1(text.readAllStandardOutput()).split('\n');
    EXPECT_TRUE(lines.filter("Raw EDID").size() == 1);
    QStringList expected, printed;
    for (int k = 0; k < 16; ++k) {
        // The first row prints "00:", and the others k * 16 in hex, "10:" to "F0:", each followed
        // by its 16 bytes as two-digit upper-case hex.
        QStringList cells{QString("%1:").arg(k == 0 ? QString("00") : QString::number(k * 16, 16).toUpper())};
        for (int c = 0; c < 16; ++c)
            cells << QString("%1").arg(static_cast<quint8>(data.at(k * 16 + c)), 2, 16, QChar('0')).toUpper();
        expected << cells.join(' ');
    }
    for (const QString& line : lines)
        if (line.contains(QRegularExpression("^\\s*[0-9A-F]{2}:"))) printed << line.simplified();
    EXPECT_EQ(printed, expected);

    // A printer that cannot start (a file printer given no file): OK tries again, Cancel ends.
    dialogs::clear();
    // A file printer with an empty path cannot start. The box's title comes from the AppTitle set
    // above.
    shell::dialogs::answerNextPrinter(QString());
    dialogs::answerNextMessage(MsgAnswer::Ok);
    dialogs::answerNextMessage(MsgAnswer::Cancel);
    part<QAction>(w, "mnuPrint")->trigger();
    EXPECT_EQ(dialogs::shownMessages(), (QStringList{kPrinterUnusableText, kPrinterUnusableText}));
    EXPECT_EQ(dialogs::shown().last().title, "Trivelm Service");

    // A cancelled printer dialog prints nothing and says nothing.
    dialogs::clear();
    QFile::remove(pdf);
    // nullopt stands for the printer dialog being cancelled.
    shell::dialogs::answerNextPrinter(std::nullopt);
    part<QAction>(w, "mnuPrint")->trigger();
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(MonitorWindowTest, screenshots) {
    const QDir shots(testsupport::buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(shots.mkpath(QStringLiteral(".")));
    sim.edid() = fixtures()[1].card;
    startWithCard(false);
    frmReadEEMon* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    // Each picture shows the window's controls whole, their texts within them.
    EXPECT_TRUE(w->grab().save(shots.filePath("frmReadEEMon_two_blocks.png")));
    EXPECT_GT(testsupport::expectControlsReadable(w, QStringLiteral("two blocks")), 0);
    int loadingChecked = 0;
    auto watch =
        QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord& f) {
            // The picture is taken at the third write (offset 48), while the loading state is up.
            if (f.bytes.startsWith(QByteArray("WRM2") + char(48))) {
                w->grab().save(shots.filePath("frmReadEEMon_loading.png"));
                loadingChecked = testsupport::expectControlsReadable(w, QStringLiteral("loading"));
            }
        });
    dialogs::answerNextMessage(MsgAnswer::Ok);
    dialogs::answerNextMessage(MsgAnswer::Ok);
    QTest::mouseClick(part<QPushButton>(w, "cmdDefault"), Qt::LeftButton);
    settle();
    QObject::disconnect(watch);
    EXPECT_TRUE(QFile::exists(shots.filePath("frmReadEEMon_loading.png")));
    EXPECT_GT(loadingChecked, 0);
    // After the DVI default is written and read back, the window shows one block.
    EXPECT_TRUE(w->grab().save(shots.filePath("frmReadEEMon_one_block.png")));
    EXPECT_GT(testsupport::expectControlsReadable(w, QStringLiteral("one block")), 0);
}
