// The Omron laser driver editor against the card simulator, driven as a user drives it.

#include "bit_box.h"
#include "card_simulator.h"
#include "colors.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmLaserOmron.h"
#include "h_scroll_bar.h"
#include "laser_sim_fixture.h"
#include "laser_windows.h"
#include "module_state.h"
#include "omron_rows.h"
#include "settings_store.h"
#include "test_support.h"
#include "twips.h"
#include "ucBitsField.h"
#include "window_registry.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace laser;
using lasertest::Fault;
using lasertest::rdee;
using lasertest::wree;
using testsupport::bytes;

// The lines of text a Control cell of the grid shows right of its box: runs of pixel rows with ink.
int captionLines(QTableWidget* grid, const QString& address) {
    int row = 0;
    while (row < grid->rowCount() && (grid->item(row, 0) == nullptr || grid->item(row, 0)->text() != address))
        ++row;
    EXPECT_LT(row, grid->rowCount()) << address.toStdString();
    const QRect cell = grid->visualRect(grid->model()->index(row, 3));
    int left = cell.left() + 2;
    if (const QWidget* widgets = grid->cellWidget(row, 3))
        for (const QLineEdit* box : widgets->findChildren<QLineEdit*>())
            left = std::max(left, box->mapTo(grid->viewport(), QPoint(box->width() + 2, 0)).x());
    const QImage image = grid->viewport()->grab().toImage();
    int lines = 0;
    bool inLine = false;
    for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
        bool ink = false;
        for (int x = left; x < cell.right() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        lines += ink && !inLine ? 1 : 0;
        inLine = ink;
    }
    return lines;
}

// A driver with something in every byte, beyond the stream's last bit included.
QByteArray driverA() {
    return bytes({0x35, 0x5B, 0x9E, 0x4C, 0x77, 0xA3, 0x56, 0xE1, 0x0F, 0x84, 0x3C, 0xD9, 0xFF});
}
const QByteArray kDefaults = bytes({165, 61, 101, 69, 64, 86, 4, 100, 69, 64, 86, 4, 0});
const QByteArray kReadSettings = rdee(64);
const QByteArray kWriteSettings = wree(64, {});

class OmronEditorTest : public lasertest::LaserSimTest {
protected:
    void SetUp() override {
        LaserSimTest::SetUp();
        sim.config().firmwareMajor = 12; // the Omron driver
        sim.laserSettings() = driverA();
    }

    void TearDown() override {
        editor.reset();
        LaserSimTest::TearDown();
    }

    void open(bool connected) {
        cardlink::state().Connected = connected;
        editor = std::make_unique<frmLaserOmron>();
        editor->show();
        // A start of no window's own stands for the opening, as the registry's does.
        const shell::HandlerRuns opening;
        testsupport::runOperation(editor.get(), [w = editor.get()] { return w->readCardOnOpening(); });
    }

    template <typename T> T* child(const QString& name) {
        T* found = editor->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    template <typename T> T* child(const char* name) { return child<T>(QString::fromLatin1(name)); }
    QString text(const char* name) { return child<QLineEdit>(name)->text(); }
    int bar(const char* name) { return child<HScrollBar>(name)->value(); }
    int value(int k) { return editor->element(k)->ReadByte(); }
    QByteArray elementBytes() {
        QByteArray b;
        for (int k : kByteElements)
            b.append(static_cast<char>(value(k)));
        return b;
    }

    void showTab(int t) {
        QTabBar* tabs = child<QTabWidget>("TabStrip1")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(t).center());
    }
    // Clicks bit box `bit` of element k on its tab.
    void clickBit(int k, int bit) {
        showTab(omronTabOf(k));
        auto* box = editor->element(k)->findChild<QWidget*>(QStringLiteral("txtBit_%1").arg(bit));
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton);
    }
    void typeInto(const char* name, const QString& keys) {
        auto* box = child<QLineEdit>(name);
        box->setFocus();
        QTest::keyClicks(box, keys);
    }

    int writes() const {
        int n = 0;
        for (const QByteArray& f : frames())
            n += f.startsWith("WREE");
        return n;
    }

    void screenshot(const QString& name) {
        const QString dir = testsupport::buildDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        editor->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
    }

    std::unique_ptr<frmLaserOmron> editor;
};

TEST_F(OmronEditorTest, opensWithTheCardsStreamAndSerial) {
    sim.laserSerial() = "AB123";
    open(true);
    QByteArray expected = driverA();
    expected[12] = 3; // only stream bits 96 and 97 of the last byte
    EXPECT_EQ(elementBytes(), expected);
    const Stream s = editor->stream();
    // Field elements repeat their bytes' bits in place.
    for (int k = 0; k < kElementCount; ++k)
        EXPECT_EQ(value(k), elementValue(s, k)) << "element " << k;
    // The codes, worked out from driverA's bits (most significant bit at the lowest stream bit):
    // TC_IMAX byte 1 bits 5, 6 = 1, 0; TC_MIN byte 1 bit 7 = 0, byte 2 bit 0 = 1; IWF byte 2 bits
    // 1, 2, 3 = 1, 0, 1.
    EXPECT_EQ(text("txtTC_MAX"), QStringLiteral("2"));
    EXPECT_EQ(text("txtTC_MIN"), QStringLiteral("1"));
    EXPECT_EQ(text("txtIWF"), QStringLiteral("5"));
    const struct {
        int imax;
        int imin;
    } currents[] = {
        {57, 12}, // 0x9E bits 2-7 = 111001; 0x4C bits 0-5 = 001100
        {44, 21}, // 0x77 bits 6, 7 = 10, 0xA3 bits 0-3 = 1100; 0xA3 bits 4-7 = 0101, 0x56 bits 0, 1 = 01
        {7, 60},  // 0xE1 bits 2-7 = 000111; 0x0F bits 0-5 = 111100
        {19, 50}, // 0x84 bits 6, 7 = 01, 0x3C bits 0-3 = 0011; 0x3C bits 4-7 = 1100, 0xD9 bits 0, 1 = 10
    };
    for (int c = 0; c < 4; ++c) {
        const QByteArray n = QByteArray::number(c);
        EXPECT_EQ(bar("HScrlIMAX" + n), currents[c].imax) << c;
        EXPECT_EQ(text("txtIMAX" + n), QString::number(currents[c].imax)) << c;
        EXPECT_EQ(bar("HScrlIMIN" + n), currents[c].imin) << c;
        EXPECT_EQ(text("txtIMIN" + n), QString::number(currents[c].imin)) << c;
    }
    EXPECT_EQ(text("txtSerial"), QStringLiteral("AB123"));
    EXPECT_EQ(frames(), (QList<QByteArray>{kReadSettings, rdee(88)}));
    EXPECT_TRUE(child<QPushButton>("cmdRead")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
    for (int t = 0; t < 5; ++t) {
        showTab(t);
        screenshot(QStringLiteral("omron_tab%1").arg(t + 1));
    }

    // The serial number's caption ends clear of its box.
    const auto* caption = child<QLabel>("lblCSerN");
    const QRect text = caption->style()
                           ->itemTextRect(caption->fontMetrics(), caption->contentsRect(),
                                          caption->alignment(), true, caption->text())
                           .translated(caption->pos());
    EXPECT_GE(child<QWidget>("txtSerial")->x() - (text.right() + 1), 3);
    // The two temperature compensation captions take as many lines each: Imax's in its row, Imin's
    // over its two rows.
    showTab(0);
    auto* grid = child<QTableWidget>("FlexGr0");
    const int imax = captionLines(grid, QStringLiteral("5-6"));
    const int imin = captionLines(grid, QStringLiteral("7")) + captionLines(grid, QStringLiteral("8"));
    EXPECT_EQ(imin, 2);
    EXPECT_EQ(imax, imin);
}

// A blank driver, no reply and a reply too short to hold the stream all open with the defaults,
// which are shown but not written.
TEST_F(OmronEditorTest, opensWithTheDefaultsWhenTheCardHasNoCompleteStream) {
    const std::function<void()> cases[] = {
        [this] { sim.laserSettings() = QByteArray(13, '\0'); },
        [this] { faultOnRequest(kReadSettings, Fault::Silence); },
        [this] { faultOnRequest(kReadSettings, Fault::Short, 6 + 7); },
    };
    for (const auto& arrange : cases) {
        sim.laserSettings() = driverA();
        sim.clearFrames();
        arrange();
        open(true);
        EXPECT_EQ(elementBytes(), kDefaults);
        EXPECT_EQ(text("txtIMAX3"), QStringLiteral("38"));
        EXPECT_EQ(bar("HScrlIMIN1"), 40);
        EXPECT_EQ(writes(), 0);
        EXPECT_TRUE(child<QPushButton>("cmdRead")->isEnabled());
        EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
        editor.reset();
    }
}

TEST_F(OmronEditorTest, withoutACardReadAndLoadAnswerNoConnection) {
    open(false);
    EXPECT_FALSE(child<QPushButton>("cmdRead")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmdLoad")->isEnabled());
    EXPECT_EQ(text("txtSerial"), QStringLiteral("HHHHH"));
    child<QAction>("mnuRead")->trigger();
    child<QAction>("mnuLoad")->trigger();
    EXPECT_EQ(shell::dialogs::shownMessages(), (QStringList{"No USB connection", "No USB connection"}));
    QTest::mouseClick(child<QPushButton>("cmdDefault"), Qt::LeftButton);
    EXPECT_EQ(elementBytes(), kDefaults);
    EXPECT_FALSE(child<QPushButton>("cmdRead")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmdDefault")->isEnabled());
    EXPECT_EQ(clock.pauses(), QList<int>{200});
    EXPECT_TRUE(frames().isEmpty());
}

// Default Settings refreshes elements 1 to 50 in order, each on its own tab, as a click on it would:
// every grid ends on the row of the last of its elements so refreshed, the fourth channel's on
// element 50's, not on the last element's (51).
TEST_F(OmronEditorTest, defaultSettingsRefreshesElementsOneToFifty) {
    open(false); // no opening read: no grid has a current row yet
    QTest::mouseClick(child<QPushButton>("cmdDefault"), Qt::LeftButton);
    const struct {
        const char* grid;
        int row;
    } expected[] = {{"FlexGr0", 12}, {"FlexGr1", 9}, {"FlexGr2", 11}, {"FlexGr3", 9}, {"FlexGr4", 10}};
    for (const auto& e : expected) {
        const auto* grid = child<QTableWidget>(e.grid);
        EXPECT_EQ(grid->currentRow(), e.row) << e.grid;
        EXPECT_EQ(grid->currentColumn(), 2) << e.grid;
    }
}

TEST_F(OmronEditorTest, clickedBitsFoldIntoTheirByteAndMoveTheCodes) {
    open(true);
    // CLR_FAULT: bit 4 of byte 1 and nothing else.
    const int byte1 = value(0);
    clickBit(1, 4);
    EXPECT_EQ(value(0), byte1 ^ 16);
    // Bit 5 of element 23 (stream bit 45, IMIN of channel 1) goes into element 22 and the bar moves.
    const int byte6 = value(22);
    clickBit(23, 5);
    EXPECT_EQ(value(22), byte6 ^ 32);
    EXPECT_EQ(bar("HScrlIMIN1"), codeValue(editor->stream(), Code::Imin1));
    EXPECT_EQ(text("txtIMIN1"), QString::number(bar("HScrlIMIN1")));
    // TC_MIN: stream bit 7 (element 3) is its bit 1, stream bit 8 (element 4 box 0) its bit 0.
    showTab(0);
    EXPECT_EQ(text("txtTC_MIN"), QStringLiteral("1")); // driverA: bit 7 clear, bit 8 set
    clickBit(3, 7);
    EXPECT_EQ(text("txtTC_MIN"), QStringLiteral("3"));
    clickBit(4, 0);
    EXPECT_EQ(text("txtTC_MIN"), QStringLiteral("2"));
    EXPECT_EQ(value(0) & 128, 128);
    EXPECT_EQ(value(4) & 1, 0);
    // Element 5 (IWF) with only stream bit 9 set shows 4.
    showTab(0);
    for (int bit = 1; bit <= 3; ++bit)
        if (((value(5) >> bit) & 1) != (bit == 1)) clickBit(5, bit);
    EXPECT_EQ(value(5), 2);
    EXPECT_EQ(text("txtIWF"), QStringLiteral("4"));
    EXPECT_EQ(value(4) & 14, 2);
    // A read-only bit of a byte element is not clickable.
    const int byte2 = value(4);
    clickBit(4, 3);
    EXPECT_EQ(value(4), byte2);
    EXPECT_TRUE(frames().size() == 2) << "editing talks to nobody";
}

TEST_F(OmronEditorTest, currentBoxesTakeDigitsOnlyAndClampToTheField) {
    sim.laserSettings() = kDefaults;
    open(true);
    showTab(2);
    auto* box = child<QLineEdit>("txtIMAX1");
    EXPECT_EQ(box->text(), QStringLiteral("38"));
    EXPECT_EQ(bar("HScrlIMAX1"), 38);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(bar("HScrlIMAX1"), 0);
    EXPECT_EQ(box->text(), QStringLiteral("0")); // the bar moved and rewrote the box
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("x-.7"));
    EXPECT_EQ(box->text(), QStringLiteral("7"));
    QTest::keyClicks(box, QStringLiteral("0"));
    EXPECT_EQ(box->text(), QStringLiteral("63"));
    EXPECT_EQ(bar("HScrlIMAX1"), 63);
    QTest::keyClicks(box, QStringLiteral("5"));
    EXPECT_EQ(box->text(), QStringLiteral(" 63"));
    EXPECT_EQ(box->cursorPosition(), 3);
    EXPECT_EQ(codeValue(editor->stream(), Code::Imax1), 63);
    // Bits 6-7 of byte 5 and 0-3 of byte 6 hold it; the bits around them stay.
    EXPECT_EQ(value(21), (kDefaults[4] & 63) | 192);
    EXPECT_EQ(value(22), (kDefaults[5] & 240) | 15);

    // A pasted number beyond the box's 16-bit range saturates and clamps, like any large one.
    QTest::keyClick(box, Qt::Key_Backspace); // " 6": the bar moves and rewrites the box as "6"
    EXPECT_EQ(box->text(), QStringLiteral("6"));
    QTest::keyClick(box, Qt::Key_Backspace); // empty: code 0, the bar moves, the box shows "0"
    EXPECT_EQ(box->text(), QStringLiteral("0"));
    box->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("4000000"));
    box->paste();
    EXPECT_EQ(box->text(), QStringLiteral("63"));
    EXPECT_EQ(codeValue(editor->stream(), Code::Imax1), 63);
    box->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("-12"));
    box->paste();
    EXPECT_EQ(box->text(), QStringLiteral("0"));
    EXPECT_EQ(codeValue(editor->stream(), Code::Imax1), 0);

    // Tab into the box puts the caret after its text.
    auto* imin = child<QLineEdit>("txtIMIN1");
    imin->setText(QStringLiteral("21"));
    QWidget* before = imin->previousInFocusChain();
    while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() || !before->isEnabled())
        before = before->previousInFocusChain();
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(imin->hasFocus()) << before->objectName().toStdString() << " -> "
                                  << (QApplication::focusWidget()
                                          ? QApplication::focusWidget()->objectName().toStdString()
                                          : "none");
    EXPECT_EQ(imin->cursorPosition(), 2);
    EXPECT_FALSE(imin->hasSelectedText());
    EXPECT_EQ(codeValue(editor->stream(), Code::Imin1), 21);
}

TEST_F(OmronEditorTest, currentBarsWriteTheCodeAsTheyMove) {
    sim.laserSettings() = kDefaults;
    open(true);
    showTab(1);
    auto* bar = child<HScrollBar>("HScrlIMIN0");
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->value(), 41);
    EXPECT_EQ(text("txtIMIN0"), QStringLiteral("41"));
    EXPECT_EQ(codeValue(editor->stream(), Code::Imin0), 41);
    EXPECT_EQ(value(13) & 192, kDefaults[3] & 192); // CH_EN and CH_EN_N stay
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(codeValue(editor->stream(), Code::Imin0), 63);
    EXPECT_EQ(text("txtIMIN0"), QStringLiteral("63"));

    // Dragging the thumb: the box and the bits follow while it moves; releasing changes nothing more.
    QTest::keyClick(bar, Qt::Key_Home);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->value();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const QPoint thumb =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(bar, thumb + QPoint(bar->width() / 3, 0));
    const int dragged = bar->value();
    EXPECT_GT(dragged, 0);
    EXPECT_EQ(text("txtIMIN0"), QString::number(dragged));
    EXPECT_EQ(codeValue(editor->stream(), Code::Imin0), dragged);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(bar->width() / 3, 0));
    EXPECT_EQ(bar->value(), dragged);
    EXPECT_EQ(codeValue(editor->stream(), Code::Imin0), dragged);
}

TEST_F(OmronEditorTest, readShowsTheStreamOrFailureWithItsButtonsDisabled) {
    sim.laserSettings() = kDefaults;
    open(true);
    sim.laserSettings() = driverA();
    QList<bool> enabledDuringPauses;
    clock.onPause = [&](int) { enabledDuringPauses << child<QPushButton>("cmdDefault")->isEnabled(); };
    bool disabledWhileReading = false;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, editor.get(), [&] {
        disabledWhileReading =
            !child<QPushButton>("cmdRead")->isEnabled() && !child<QPushButton>("cmdLoad")->isEnabled() &&
            !child<QPushButton>("cmdDefault")->isEnabled() && !child<QAction>("mnuRead")->isEnabled();
    });
    clock.clear();
    QTest::mouseClick(child<QPushButton>("cmdRead"), Qt::LeftButton);
    EXPECT_TRUE(disabledWhileReading);
    EXPECT_EQ(elementBytes().left(12), driverA().left(12));
    EXPECT_EQ(clock.pauses().mid(clock.pauses().size() - 2), (QList<int>{500, 2000}));
    EXPECT_TRUE(child<QPushButton>("cmdRead")->isEnabled());

    // No reply, then one that stops short of the stream: "Failure" and no element changes.
    for (int shortBy : {0, 6 + 12}) {
        const QByteArray before = elementBytes();
        faultOnRequest(kReadSettings, shortBy == 0 ? Fault::Silence : Fault::Short, shortBy);
        QString status;
        clock.onPause = [&](int ms) {
            if (ms != 2000) return;
            status = text("txtMsg");
            screenshot(QStringLiteral("omron_read_failure"));
        };
        QTest::mouseClick(child<QPushButton>("cmdRead"), Qt::LeftButton);
        EXPECT_EQ(status, QStringLiteral("Failure")) << shortBy;
        EXPECT_EQ(elementBytes(), before);
    }
}

TEST_F(OmronEditorTest, loadWritesTheStreamChecksItAndAsksForAPowerCycle) {
    open(true);
    showTab(4);
    typeInto("txtIMAX3", QStringLiteral("\b\b5"));
    QStringList statuses;
    clock.onPause = [&](int ms) {
        if (ms == 1500) statuses << text("txtMsg") + " " + child<QPushButton>("cmdLoad")->text();
    };
    sim.clearFrames();
    clock.clear();
    QTest::mouseClick(child<QPushButton>("cmdLoad"), Qt::LeftButton);
    QByteArray expected = driverA();
    expected[12] = 3;
    Stream s{};
    for (int i = 0; i < kStreamBytes; ++i)
        s[static_cast<size_t>(i)] = static_cast<quint8>(expected[i]);
    placeCurrent(s, Code::Imax3, 5);
    const QByteArray block = loadBlock(s);
    ASSERT_EQ(frames().size(), 2);
    EXPECT_EQ(frames()[0], kWriteSettings + block);
    EXPECT_EQ(frames()[1], kReadSettings);
    EXPECT_EQ(sim.laserSettings(), block);
    EXPECT_EQ(statuses, QStringList{"Load OK Loading"});
    EXPECT_EQ(child<QPushButton>("cmdLoad")->text(), QStringLiteral("&Load"));
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{"Reapply power of this card to reset the LASER"});
    EXPECT_EQ(clock.pauses().mid(clock.pauses().size() - 2), (QList<int>{1500, 2000}));

    // A card that keeps another byte 2: "Failure", the rows show what it returned, and the message
    // follows all the same.
    shell::dialogs::clear();
    statuses.clear();
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                     [this](const cardsim::FrameRecord& f) {
                         if (f.bytes.startsWith(kReadSettings)) sim.laserSettings()[1] = '\x01';
                     });
    QTest::mouseClick(child<QPushButton>("cmdLoad"), Qt::LeftButton);
    EXPECT_EQ(statuses, QStringList{"Failure Loading"});
    EXPECT_EQ(value(4), 1);
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{"Reapply power of this card to reset the LASER"});
}

TEST_F(OmronEditorTest, saveSerialWritesTheBoxAndGivesTheButtonsBack) {
    open(true);
    auto* box = child<QLineEdit>("txtSerial");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("ab-7 9c"));
    EXPECT_EQ(box->text(), QStringLiteral("AB79C"));
    bool busy = false;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, editor.get(), [&] {
        busy = !child<QPushButton>("cmdDefault")->isEnabled() &&
               !child<QPushButton>("cmdLoad")->isEnabled() && !child<QAction>("mnuLoad")->isEnabled();
    });
    sim.clearFrames();
    child<QAction>("mnuSaveN")->trigger();
    EXPECT_TRUE(busy);
    ASSERT_FALSE(frames().isEmpty());
    EXPECT_EQ(frames()[0], wree(88, "AB79C"));
    EXPECT_EQ(sim.laserSerial(), QByteArray("AB79C"));
    EXPECT_EQ(box->text(), QStringLiteral("AB79C"));
    EXPECT_TRUE(child<QPushButton>("cmdRead")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnuRead")->isEnabled());
}

TEST_F(OmronEditorTest, aCardLostDuringReadOrLoadEndsTheCommandWithTheWindow) {
    registerLaserWindows();
    for (const char* button : {"cmdRead", "cmdLoad"})
        expectLostCardEndsCommand(QStringLiteral("frmLaserOmron"), button);
    EXPECT_TRUE(shell::dialogs::shownMessages().isEmpty()); // no power-cycle reminder after a lost Load
}

// The look of every bit box of the 52 elements as the driver's row tables give it: the boxes the
// user may click (window colour), those shown read-only (light yellow) and, all others, hidden (grey,
// blank). Byte elements keep their read-outs, field elements hide them.
TEST_F(OmronEditorTest, everyBitBoxHasTheLookOfItsRowTable) {
    struct Row {
        int element;
        int clickable; // box numbers as a mask, box 0 = 1
        int readOnly;
    };
    // Tab 1, then channels 0 and 1; channels 2 and 3 are channels 0 and 1 raised by 20 elements.
    const Row common[] = {
        {0, 0, 0xFF}, {1, 0x10, 0}, {2, 0x60, 0}, {3, 0x80, 0}, {4, 0x01, 0xFE}, {5, 0x0E, 0},
        {6, 0x10, 0}, {7, 0x20, 0}, {8, 0x40, 0}, {9, 0x80, 0}, {10, 0x01, 0},   {11, 0x02, 0},
    };
    const Row channels01[] = {
        {12, 0xFC, 0x03}, {13, 0x3F, 0xC0}, {14, 0x40, 0}, {15, 0x80, 0},    {16, 0x01, 0}, {17, 0x02, 0},
        {18, 0, 0x04},    {19, 0, 0x08},    {20, 0, 0x30}, // channel 0
        {21, 0xC0, 0x3F}, {22, 0x0F, 0xF0}, {23, 0xF0, 0}, {24, 0x03, 0xFC}, {25, 0x04, 0}, {26, 0x08, 0},
        {27, 0x10, 0},    {28, 0x20, 0},    {29, 0, 0x40}, {30, 0, 0x80},    {31, 0, 0x03}, // channel 1
    };
    QList<Row> rows(std::begin(common), std::end(common));
    for (const Row& r : channels01)
        rows << r;
    for (const Row& r : channels01)
        rows << Row{r.element + 20, r.clickable, r.readOnly};
    ASSERT_EQ(rows.size(), kElementCount);
    const QList<int> byteElements{0, 4, 12, 13, 21, 22, 24, 32, 33, 41, 42, 44, 51};

    open(false);
    const QColor hidden(0x80, 0x80, 0x80);
    const QColor clickable = controls::toQColor(controls::syscolor::Window);
    const QColor readOnly(0xFF, 0xFF, 0xC0);
    for (const Row& r : rows) {
        showTab(omronTabOf(r.element));
        for (int bit = 7; bit >= 0; --bit) {
            SCOPED_TRACE(testing::Message() << "element " << r.element << " box " << bit);
            auto* box = editor->element(r.element)->findChild<BitBox*>(QStringLiteral("txtBit_%1").arg(bit));
            ASSERT_NE(box, nullptr);
            const QString before = box->text();
            QTest::mouseClick(box, Qt::LeftButton);
            const bool toggled = box->text() != before;
            if (toggled) QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_EQ(box->text(), before);
            if (r.clickable & (1 << bit)) {
                EXPECT_TRUE(toggled && box->isEnabled());
                EXPECT_EQ(box->background(), clickable);
            } else if (r.readOnly & (1 << bit)) {
                EXPECT_FALSE(toggled || box->isEnabled());
                EXPECT_EQ(box->background(), readOnly);
                EXPECT_EQ(before, QStringLiteral("0"));
            } else {
                EXPECT_FALSE(toggled || box->isEnabled());
                EXPECT_EQ(box->background(), hidden);
                EXPECT_EQ(before, QString());
            }
        }
        EXPECT_EQ(!editor->element(r.element)->findChild<QLabel*>(QStringLiteral("lblFSum"))->isHidden(),
                  byteElements.contains(r.element))
            << "element " << r.element;
    }
    EXPECT_EQ(elementBytes(), QByteArray(kStreamBytes, '\0'));
}

TEST_F(OmronEditorTest, tabsShowOneFrameEach) {
    open(false);
    showTab(4);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(child<QWidget>(kOmronTabs[static_cast<size_t>(t)].frame)->isVisible(), t == 4) << t;
    // Rows 10 and 11 of the even channels' grids stay empty (their cells are only named, as unused).
    auto* grid = child<QTableWidget>("FlexGr1");
    EXPECT_EQ(grid->item(10, 0)->text(), QString());
    EXPECT_EQ(grid->cellWidget(11, 2), nullptr);
    EXPECT_EQ(child<QTableWidget>("FlexGr4")->item(11, 0)->text(), QStringLiteral("96,97"));
}

TEST_F(OmronEditorTest, positionIsStoredAndRestoredOnTheScreen) {
    const QSize screen = controls::pixelsToTwips(QGuiApplication::primaryScreen()->geometry().size());
    struct Case {
        QString stored;
        std::optional<QPoint> at; // nothing: where the window opens anyway
    };
    const Case cases[] = {
        {QStringLiteral("-300,-20"), QPoint(0, 0)},
        {QStringLiteral("1200,600"), QPoint(1200, 600)},
        {QStringLiteral("900"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("%1,0").arg(screen.width() * 4), std::nullopt},
    };
    for (const Case& c : cases) {
        shell::SettingsStore().setValue(QStringLiteral("frmLaserOmron"), QStringLiteral("Layout"), QString());
        const QPoint unplaced = frmLaserOmron().pos();
        shell::SettingsStore().setValue(QStringLiteral("frmLaserOmron"), QStringLiteral("Layout"), c.stored);
        open(false);
        const QPoint at = controls::pixelsToTwips(editor->pos());
        if (c.at) {
            EXPECT_NEAR(at.x(), c.at->x(), 15) << c.stored.toStdString();
            EXPECT_NEAR(at.y(), c.at->y(), 15) << c.stored.toStdString();
        } else if (c.stored.contains(QLatin1Char(','))) {
            // Pulled back so that half of the window stays on the screen.
            const int width = controls::pixelsToTwips(editor->frameGeometry().width());
            // (the window may settle its frame by a few pixels once shown)
            EXPECT_NEAR(at.x(), screen.width() - width / 2, 80);
        } else {
            EXPECT_EQ(editor->pos(), unplaced) << c.stored.toStdString();
        }
        editor->close();
        EXPECT_FALSE(shell::SettingsStore()
                         .value(QStringLiteral("frmLaserOmron"), QStringLiteral("Layout"))
                         .isEmpty());
        editor.reset();
    }
}

} // namespace
