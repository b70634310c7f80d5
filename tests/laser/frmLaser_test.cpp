// The old laser driver's editor against the simulated card, driven by clicks and keys.

#include "bit_box.h"
#include "colors.h"
#include "command_gate.h"
#include "frmLaser.h"
#include "h_scroll_bar.h"
#include "laser_serial.h"
#include "laser_sim_fixture.h"
#include "laser_windows.h"
#include "link_observer.h"
#include "port_holder.h"
#include "settings_store.h"
#include "twips.h"
#include "ucBitsField.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>

namespace lasertest {
namespace {

using laser::frmLaser;

// A card with something in every register: 200 in register 1 (read-only bits 7 and 6 set), the high
// range and bit 7 in register 2, every "Enable" bit but channel 2's in register 8.
QByteArray cardImage() {
    return bytes({200, 0xCD, 0x2A, 0xE7, 0x9B, 0x5A, 0xFF, 0xBB});
}
// What the rows make of it, row 0 to 22. Row 0 loses bits 7 and 6 when its bar moves to 8; row 2
// keeps bits 0-6 only, row 15 bits 0-3.
const laser::OldRowValues kCardRows{8,   64, 77, 42, 128, 64, 32, 0, 231, 128, 24, 0,
                                    155, 80, 90, 15, 128, 32, 16, 8, 0,   2,   187};
const laser::OldRowValues kDefaults{9,  0,   13,  24, 0,   0, 0,  0, 15, 0, 16, 0,
                                    16, 240, 255, 15, 128, 0, 16, 8, 4,  2, 159};

class FrmLaserTest : public LaserSimTest {
protected:
    void SetUp() override {
        LaserSimTest::SetUp();
        sim.laserSettings().replace(0, 8, cardImage());
        sim.laserSerial() = "SN042";
    }
    void TearDown() override {
        window.reset();
        LaserSimTest::TearDown();
    }

    // Opens the window as the main window's laser menu does, with or without a card.
    void open(bool connected) {
        cardlink::state().Connected = connected;
        window = std::make_unique<frmLaser>();
        window->show();
        // A start of no window's own stands for the opening, as the registry's does.
        const shell::HandlerRuns opening;
        testsupport::runOperation(window.get(), [w = window.get()] { return w->readCardOnOpening(); });
        sim.clearFrames();
        clock.clear();
    }

    template <typename T> T* child(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    void clickBit(int row, int bit) {
        auto* box = window->row(row)->findChild<QWidget*>(QStringLiteral("txtBit_%1").arg(bit));
        ASSERT_NE(box, nullptr) << row << " " << bit;
        QTest::mouseClick(box, Qt::LeftButton);
    }
    QString cell(int row) {
        const QTableWidgetItem* item = child<QTableWidget>("FlexGrP")->item(row + 1, 3);
        return item == nullptr ? QString() : item->text();
    }
    bool pale(int row) {
        const QTableWidgetItem* item = child<QTableWidget>("FlexGrP")->item(row + 1, 3);
        return item != nullptr && item->background().color() == QColor(205, 255, 205);
    }
    QString text(const char* name) { return child<QLineEdit>(name)->text(); }
    int bar(const char* name) { return child<HScrollBar>(name)->value(); }
    // The enabled state of Default, SaveToM, RestoreFrM, Load, Read, then File Load and File Read.
    QString enabledState() {
        QString s;
        for (const char* b : {"cmdDefault", "cmdPrevios", "cmdRestore", "cmdLoad", "cmdRead"})
            s += child<QPushButton>(b)->isEnabled() ? '1' : '0';
        s += ' ';
        for (const char* a : {"mnuLoad", "mnuRead"})
            s += child<QAction>(a)->isEnabled() ? '1' : '0';
        return s;
    }
    void screenshot(const QString& name) {
        const QString dir = testsupport::buildDir() + "/screenshots";
        QDir().mkpath(dir);
        window->grab().save(dir + "/" + name + ".png");
    }
    // The card changes its settings when it is asked for them next.
    void cardAnswersWith(const QByteArray& image) {
        auto armed = std::make_shared<bool>(true);
        QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                         [this, image, armed](const cardsim::FrameRecord& f) {
                             if (*armed && f.bytes == rdee(64)) {
                                 *armed = false;
                                 sim.laserSettings().replace(0, 8, image);
                             }
                         });
    }

    std::unique_ptr<frmLaser> window;
};

TEST_F(FrmLaserTest, opensWithTheCardsSettingsAndSerialNumber) {
    cardlink::state().Connected = true;
    window = std::make_unique<frmLaser>();
    window->show();
    {
        const shell::HandlerRuns opening;
        testsupport::runOperation(window.get(), [w = window.get()] { return w->readCardOnOpening(); });
    }
    EXPECT_EQ(frames(), (QList<QByteArray>{rdee(64), rdee(88)}));
    EXPECT_EQ(window->rowValues(), kCardRows);
    EXPECT_EQ(window->savedSettings()->left(8), cardImage());
    EXPECT_EQ(text("txtSerial"), QStringLiteral("SN042"));
    EXPECT_EQ(enabledState(), QStringLiteral("11011 11"));

    const QStringList states{"Low Range(2-12mA)",
                             "Can disable output current driver",
                             "Disabled",
                             "Modulation Output Current",
                             "Disabled",
                             "Read only",
                             "Disable",
                             "Enabled",
                             "",
                             "Channel 4 Enabled",
                             "Channel 3 Enabled",
                             "Channel 2 Disabled",
                             "Channel 1 Enabled",
                             "Enable All"};
    // Row 1's bit came from register 2 (bit 6 set): the high range.
    EXPECT_EQ(cell(1), QStringLiteral("High Range(5-15mA)"));
    const int stateRows[] = {1, 4, 5, 6, 7, 9, 11, 16, 17, 18, 19, 20, 21, 22};
    for (int k = 1; k < 14; ++k)
        EXPECT_EQ(cell(stateRows[k]), states[k]) << stateRows[k];
    EXPECT_TRUE(pale(16) && pale(18) && pale(19) && pale(21));
    EXPECT_FALSE(pale(20) || pale(22));
    const struct {
        const char* box;
        const char* bar;
        const char* shown;
        int at;
    } pairs[] = {
        {"txt1", "HScrl1", "2.73", 8},  {"txt2", "HScrl2", "7.1", 13},    {"txt3", "HScrl3", "42", 42},
        {"txt4", "HScrl4", "7", 7},     {"txt5", "HScrl5", "3", 3},       {"txt5_1", "HScrl5_1", "3", 3},
        {"txt6_1", "HScrl6_1", "5", 5}, {"txt6_2", "HScrl6_2", "10", 10}, {"txt7", "HScrl7", "15", 15}};
    for (const auto& p : pairs) {
        EXPECT_EQ(text(p.box), QString::fromLatin1(p.shown)) << p.box;
        EXPECT_EQ(bar(p.bar), p.at) << p.bar;
    }
    screenshot("frmLaser");

    // The read-only "Enable Laser" bit, set on this card, can be read (contrast of at least 4.5:1).
    const QImage bit = window->row(16)->findChild<QWidget*>(QStringLiteral("txtBit_7"))->grab().toImage();
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double background = luminance(bit.pixelColor(bit.width() / 2, 3));
    double darkest = background;
    for (int y = 2; y < bit.height() - 2; ++y)
        for (int x = 2; x < bit.width() - 2; ++x)
            darkest = std::min(darkest, luminance(bit.pixelColor(x, y)));
    EXPECT_GE((background + 0.05) / (darkest + 0.05), 4.5);
}

// The look of every bit box, as the driver's register table gives it, bit 7 first: E clickable,
// R shown but not clickable (button face), H hidden (grey, blank). The read-outs show on the eight
// whole-register rows only.
// A garbled serial number shows where it is garbled, and the box keeps what it shows.
TEST_F(FrmLaserTest, aGarbledSerialNumberShowsItsControlCharactersAsQuestionMarks) {
    sim.laserSerial() = "S\x0e\r4\x04";
    open(true);
    EXPECT_EQ(text("txtSerial"), QStringLiteral("S??4?"));
}

TEST_F(FrmLaserTest, everyBitBoxHasTheLookOfItsRegisterTable) {
    const struct {
        const char* bits;
        bool readouts;
    } rows[] = {
        {"RREEEEEE", true},  // 0  register 1
        {"HEHHHHHH", false}, // 1  register 2 bit 6, "Range"
        {"RREEEEEE", true},  // 2  register 2
        {"RREEEEEE", true},  // 3  register 3
        {"EHHHHHHH", false}, // 4  register 4 bit 7
        {"HEHHHHHH", false}, // 5  register 4 bit 6
        {"HHEHHHHH", false}, // 6  register 4 bit 5
        {"HHHEHHHH", false}, // 7  register 4 bit 4
        {"RRRREEEE", true},  // 8  register 4
        {"RHHHHHHH", false}, // 9  register 5 bit 7, "Test" (read-only)
        {"HHEEEHHH", false}, // 10 register 5 bits 3-5
        {"HHHHHEHH", false}, // 11 register 5 bit 2
        {"RRRRRREE", true},  // 12 register 5
        {"EEEEHHHH", false}, // 13 register 6 bits 4-7
        {"RRRREEEE", true},  // 14 register 6
        {"RRRREEEE", true},  // 15 register 7
        {"RHHHHHHH", false}, // 16 register 8 bit 7, "Enable Laser" (read-only)
        {"HHEHHHHH", false}, // 17 register 8 bit 5
        {"HHHEHHHH", false}, // 18 register 8 bit 4
        {"HHHHEHHH", false}, // 19 register 8 bit 3
        {"HHHHHEHH", false}, // 20 register 8 bit 2
        {"HHHHHHEH", false}, // 21 register 8 bit 1
        {"RRRRRRRE", true},  // 22 register 8
    };
    open(false);
    const QColor hidden(0x80, 0x80, 0x80);
    const QColor clickable = controls::toQColor(controls::syscolor::Window);
    const QColor fixed = controls::toQColor(controls::syscolor::ButtonFace);
    for (int i = 0; i < laser::kOldRowCount; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            SCOPED_TRACE(testing::Message() << "row " << i << " bit " << bit);
            auto* box = window->row(i)->findChild<BitBox*>(QStringLiteral("txtBit_%1").arg(bit));
            ASSERT_NE(box, nullptr);
            const char look = rows[i].bits[7 - bit];
            const QString before = box->text();
            QTest::mouseClick(box, Qt::LeftButton);
            const bool toggled = box->text() != before;
            if (toggled) QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_EQ(box->text(), before);
            switch (look) {
            case 'E':
                EXPECT_TRUE(toggled && box->isEnabled());
                EXPECT_EQ(box->background(), clickable);
                break;
            case 'R':
                EXPECT_FALSE(toggled || box->isEnabled());
                EXPECT_EQ(box->background(), fixed);
                EXPECT_EQ(before, QStringLiteral("0"));
                break;
            default:
                EXPECT_FALSE(toggled || box->isEnabled());
                EXPECT_EQ(box->background(), hidden);
                EXPECT_EQ(before, QString());
            }
        }
        EXPECT_EQ(!window->row(i)->findChild<QLabel*>(QStringLiteral("lblFSum"))->isHidden(),
                  rows[i].readouts)
            << "row " << i;
    }
    EXPECT_EQ(window->rowValues(), laser::OldRowValues{});
}

TEST_F(FrmLaserTest, aBlankOrUnreadableDriverOpensWithTheDefaults) {
    const struct {
        const char* card;
        Fault fault;
        int param;
    } cases[] = {{"blank", Fault::None, 0}, {"silent", Fault::Silence, 0}, {"short", Fault::Short, 6 + 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        sim.laserSettings().fill('\0');
        if (c.fault != Fault::None) faultOnRequest(rdee(64), c.fault, c.param);
        open(true);
        EXPECT_EQ(window->rowValues(), kDefaults);
        EXPECT_EQ(window->savedSettings().has_value(), c.fault == Fault::None);

        // Nothing was written, and Default Settings holds the window for half a second; RestoreFrM
        // brings back what the card held, when it was read whole.
        clock.clear();
        click("cmdDefault");
        EXPECT_EQ(clock.pauses(), QList<int>{500});
        click("cmdRestore");
        EXPECT_EQ(window->rowValues(), c.fault == Fault::None ? laser::OldRowValues{} : kDefaults);
        EXPECT_EQ(frames(), QList<QByteArray>{});
        window.reset();
    }
}

TEST_F(FrmLaserTest, readAppliesOnlyACompleteReply) {
    open(true);
    const QByteArray changed = bytes({5, 13, 24, 15, 16, 255, 15, 159});
    cardAnswersWith(changed);
    QStringList during;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, window.get(),
                     [&](const cardsim::FrameRecord&) { during << enabledState(); });
    int statusLeft = -1;
    clock.onPause = [&](int ms) {
        if (ms != 2000) return;
        statusLeft = child<QLineEdit>("txtMsg")->isVisible() ? child<QLineEdit>("txtMsg")->x() : -1;
        screenshot("frmLaser_read_status");
    };
    click("cmdRead");
    EXPECT_EQ(frames(), QList<QByteArray>{rdee(64)});
    EXPECT_EQ(during, QStringList{"00000 00"});
    EXPECT_EQ(window->row(0)->ReadByte(), 5);
    EXPECT_EQ(window->row(8)->ReadByte(), 15);
    EXPECT_EQ(clock.pauses().mid(clock.pauses().size() - 2), (QList<int>{500, 2000}));
    EXPECT_EQ(statusLeft, child<QPushButton>("cmdRead")->x());
    EXPECT_EQ(child<QLineEdit>("txtMsg")->text(), QStringLiteral("Read OK"));
    EXPECT_FALSE(child<QLineEdit>("txtMsg")->isVisible());
    EXPECT_EQ(enabledState(), QStringLiteral("11111 11"));

    // A reply of 7 bytes is no image: no row changes.
    const laser::OldRowValues before = window->rowValues();
    faultOnRequest(rdee(64), Fault::Short, 6 + 7);
    click("cmdRead");
    EXPECT_EQ(child<QLineEdit>("txtMsg")->text(), QStringLiteral("Failure"));
    EXPECT_EQ(window->rowValues(), before);
}

TEST_F(FrmLaserTest, loadWritesTheRowsAndChecksTheReadBack) {
    const QByteArray defaults = bytes({9, 13, 24, 15, 16, 255, 15, 159});
    const struct {
        const char* what;
        QByteArray card; // what the card holds when it is read back; empty: what was written
        Fault fault;
        const char* status;
    } cases[] = {
        {"stored", {}, Fault::None, "Load OK"},
        {"test bit and register 8 differ", bytes({9, 13, 24, 15, 16 + 128, 255, 15, 0}), Fault::None,
         "Load OK"},
        {"register 1 differs", bytes({10, 13, 24, 15, 16, 255, 15, 159}), Fault::None, "Failure"},
        {"short read-back", {}, Fault::Short, "Failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(true);
        click("cmdDefault");
        sim.clearFrames();
        clock.clear();
        if (!c.card.isEmpty()) cardAnswersWith(c.card);
        if (c.fault != Fault::None) faultOnRequest(rdee(64), c.fault, 6 + 7);
        QStringList during;
        QString caption;
        QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, window.get(),
                         [&](const cardsim::FrameRecord&) {
                             during << enabledState();
                             caption = child<QPushButton>("cmdLoad")->text();
                         });
        click("cmdLoad");
        EXPECT_EQ(frames(), (QList<QByteArray>{wree(64, defaults), rdee(64)}));
        EXPECT_EQ(during, (QStringList{"00000 00", "00000 00"}));
        EXPECT_EQ(caption, QStringLiteral("Loading"));
        EXPECT_EQ(child<QLineEdit>("txtMsg")->text(), QString::fromLatin1(c.status));
        EXPECT_EQ(clock.pauses().last(), 1500);
        // The rows show what the card returned; a short reply leaves them as the user set them.
        const QByteArray shown = c.card.isEmpty() ? defaults : c.card;
        EXPECT_EQ(window->composedImage(), c.fault == Fault::None ? shown : defaults);
        EXPECT_EQ(child<QPushButton>("cmdLoad")->text(), QStringLiteral("&Load"));
        EXPECT_EQ(enabledState(), QStringLiteral("11111 11"));
        window.reset();
    }

    // "Clear Registers" set: the card is not read back and the rows stay.
    open(true);
    clickBit(7, 4);
    const QByteArray image = window->composedImage();
    click("cmdLoad");
    EXPECT_EQ(frames(), QList<QByteArray>{wree(64, image)});
    EXPECT_EQ(child<QLineEdit>("txtMsg")->text(), QStringLiteral("Reset"));
    EXPECT_EQ(window->composedImage(), image);
}

TEST_F(FrmLaserTest, bitClicksAndBarsKeepTheWholeRegisterRowsInStep) {
    open(false);
    click("cmdDefault"); // row 2 at 13, rows 10 and 12 at 16

    clickBit(1, 6); // "Range"
    EXPECT_EQ(window->row(2)->ReadByte(), 77);
    EXPECT_EQ(cell(1), QStringLiteral("High Range(5-15mA)"));
    EXPECT_EQ(text("txt2"), QStringLiteral("7.1"));
    EXPECT_EQ(bar("HScrl2"), 13);
    clickBit(1, 6);
    EXPECT_EQ(window->row(2)->ReadByte(), 13);
    EXPECT_EQ(text("txt2"), QStringLiteral("4.1"));

    clickBit(10, 3); // "Boost Level Adjust" from 2 to 3
    EXPECT_EQ(bar("HScrl5"), 3);
    EXPECT_EQ(text("txt5"), QStringLiteral("3"));
    EXPECT_EQ(window->row(10)->ReadByte(), 24);
    EXPECT_EQ(window->row(12)->ReadByte(), 24);
    clickBit(12, 0); // "Positive Control"
    EXPECT_EQ(window->row(12)->ReadByte(), 25);
    EXPECT_EQ(bar("HScrl5_1"), 1);
    EXPECT_EQ(bar("HScrl5"), 3);

    clickBit(17, 5); // "Power On Reset Lanched"
    EXPECT_EQ(cell(17), QString());
    EXPECT_EQ(window->row(22)->ReadByte(), 159 + 32);
    clickBit(19, 3); // channel 3 off
    EXPECT_EQ(cell(19), QStringLiteral("Channel 3 Disabled"));
    EXPECT_FALSE(pale(19));
    EXPECT_EQ(window->row(22)->ReadByte(), 159 + 32 - 8);
    EXPECT_EQ(cell(22), QStringLiteral("Enable All"));

    clickBit(13, 7); // "Channel 3 Duty Cycle  Adjust" from 15 to 7
    EXPECT_EQ(window->row(13)->ReadByte(), 112);
    EXPECT_EQ(window->row(14)->ReadByte(), 127);
    EXPECT_EQ(text("txt6_1"), QStringLiteral("7"));

    // The bars move with keys; their rows follow.
    auto* hscrl2 = child<HScrollBar>("HScrl2");
    clickBit(1, 6);
    hscrl2->setFocus();
    QTest::keyClick(hscrl2, Qt::Key_End);
    EXPECT_EQ(window->row(2)->ReadByte(), 127);
    EXPECT_EQ(text("txt2"), QStringLiteral("14.97"));
    auto* hscrl1 = child<HScrollBar>("HScrl1");
    hscrl1->setFocus();
    QTest::keyClick(hscrl1, Qt::Key_End);
    EXPECT_EQ(window->row(0)->ReadByte(), 63);
    EXPECT_EQ(text("txt1"), QStringLiteral("8.09"));
    QTest::keyClick(hscrl1, Qt::Key_Home);
    EXPECT_EQ(text("txt1"), QStringLiteral("1.95"));
    auto* hscrl6 = child<HScrollBar>("HScrl6_1");
    hscrl6->setFocus();
    QTest::keyClick(hscrl6, Qt::Key_Left);
    EXPECT_EQ(window->row(14)->ReadByte(), 111);
    // Read-only and foreign bits cannot be clicked.
    clickBit(9, 7);
    clickBit(0, 7);
    EXPECT_EQ(window->row(9)->ReadByte(), 0);
    EXPECT_EQ(window->row(0)->ReadByte(), 0);
}

TEST_F(FrmLaserTest, withoutACardTheRowsAreEditedOnly) {
    open(false);
    EXPECT_EQ(enabledState(), QStringLiteral("11000 11"));
    EXPECT_EQ(text("txtSerial"), QStringLiteral("HHHHH"));
    EXPECT_EQ(cell(1), QStringLiteral("Low Range(2-12mA)"));
    EXPECT_EQ(text("txt1"), QStringLiteral("1.95"));
    EXPECT_EQ(text("txt2"), QStringLiteral("2.05"));

    child<QAction>("mnuLoad")->trigger();
    child<QAction>("mnuRead")->trigger();
    EXPECT_EQ(shell::dialogs::shownMessages(), (QStringList{"No USB connection", "No USB connection"}));

    click("cmdDefault");
    EXPECT_EQ(enabledState(), QStringLiteral("11111 11"));
    click("cmdRestore"); // no copy yet: the rows keep the defaults
    EXPECT_EQ(window->rowValues(), kDefaults);
    click("cmdPrevios"); // SaveToM: Load and Read follow the connection
    EXPECT_EQ(enabledState(), QStringLiteral("11100 11"));
    clickBit(7, 4);
    click("cmdRestore");
    EXPECT_EQ(window->rowValues(), kDefaults);
    EXPECT_EQ(enabledState(), QStringLiteral("11111 11"));
    EXPECT_EQ(frames(), QList<QByteArray>{});
}

TEST_F(FrmLaserTest, saveSerialNumberFromTheFileMenu) {
    open(true);
    auto* box = child<QLineEdit>("txtSerial");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("ab 12"));
    EXPECT_EQ(box->text(), QStringLiteral("AB12"));
    QString during;
    int statusLeft = -1;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, window.get(),
                     [&](const cardsim::FrameRecord&) { during = enabledState(); });
    clock.onPause = [&](int ms) {
        if (ms == 2000) statusLeft = child<QLineEdit>("txtMsg")->x();
    };
    child<QAction>("mnuSaveN")->trigger();
    EXPECT_EQ(frames(), (QList<QByteArray>{wree(88, "AB12"), rdee(88)}));
    EXPECT_EQ(during, QStringLiteral("00000 00"));
    EXPECT_EQ(box->text(), QStringLiteral("AB12"));
    EXPECT_EQ(child<QLineEdit>("txtMsg")->text(), QStringLiteral("OK"));
    EXPECT_EQ(statusLeft, box->x());
    EXPECT_EQ(enabledState(), QStringLiteral("11111 11"));
}

TEST_F(FrmLaserTest, aCardLostDuringReadOrLoadEndsTheCommandWithTheWindow) {
    laser::registerLaserWindows();
    for (const char* button : {"cmdRead", "cmdLoad"})
        expectLostCardEndsCommand(QStringLiteral("frmLaser"), button);
}

// Another program holds the port past the link's wait when Load writes the block: the link says so once,
// closes the window and the program goes on without the card. Load ends there: it does not read the
// card back, whether the port is free by then or still held (which would be told a second time).
TEST_F(FrmLaserTest, aPortHeldPastTheWaitAtTheWriteEndsLoadWithTheWindow) {
    laser::registerLaserWindows();
    struct TellingObserver : testsupport::ClosingObserver {
        QStringList told;
        cardlink::LinkTask<void> showLinkMessage(QString text) override {
            told << text;
            co_return;
        }
    } observer;
    link->setObserver(&observer);
    const struct {
        const char* what;
        int heldMs; // the link waits a second for the port
    } cases[] = {
        {"let go soon after the write gave up", 1700},
        {"held for long", 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cardlink::state().Connected = true;
        observer.told.clear();
        QPointer<QWidget> opened = testsupport::openWindow(QStringLiteral("frmLaser"));
        ASSERT_TRUE(opened);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return frames().size() >= 2; })); // the opening reads
        sim.clearFrames();
        testsupport::PortHolder holder;
        ASSERT_TRUE(holder.hold(sim.devicePath(), c.heldMs));
        QTest::mouseClick(opened->findChild<QPushButton*>(QStringLiteral("cmdLoad")), Qt::LeftButton);
        settle();
        EXPECT_TRUE(opened.isNull());
        EXPECT_EQ(observer.told, QStringList{"The port " + sim.devicePath() + " is held by another program."});
        EXPECT_EQ(frames(), QList<QByteArray>{});
        EXPECT_FALSE(cardlink::state().Connected);
        EXPECT_FALSE(cardlink::state().ExitRequested);
        holder.release();
    }
    link->setObserver(nullptr);
}

TEST_F(FrmLaserTest, keepsItsPositionOnScreen) {
    shell::SettingsStore().setValue(QStringLiteral("frmLaser"), QStringLiteral("Layout"),
                                    QStringLiteral("-50,-50"));
    open(false);
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    window->move(controls::twipsToPixels(QPoint(1200, 600)));
    window->close();
    EXPECT_EQ(shell::SettingsStore().value(QStringLiteral("frmLaser"), QStringLiteral("Layout")),
              QStringLiteral("1200,600"));
}

} // namespace
} // namespace lasertest
