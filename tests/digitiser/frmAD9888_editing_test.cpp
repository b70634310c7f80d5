// Editing in the digitiser editor against the card simulator: the row handler's merges and writes,
// the value bars, contrast and brightness with their 100 ms gate, the combos, the typed PLL divisor
// and the menus.

#include "editor_fixture.h"

#include "frmRLReg.h"
#include "shell_state.h"
#include "shell_windows.h"
#include "test_bars.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <vector>

using namespace editortest;

namespace {

using Writes = QList<std::pair<int, int>>;

// tmrWait, fired by hand.
class ManualTimer : public WaitTimer {
public:
    void start() override { active = true; }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    void fire() {
        if (active && timeout) timeout();
    }
    bool active = false;
};

// chipB with other gains (08H-0AH) and offsets (0BH-0DH).
QByteArray chipWithColours(std::array<int, 3> gains, std::array<int, 3> offsets) {
    QByteArray image = chipB();
    for (int c = 0; c < 3; ++c) {
        image[0x08 + c] = static_cast<char>(gains[c]);
        image[0x0B + c] = static_cast<char>(offsets[c]);
    }
    return image;
}

class DigitiserEditingTest : public DigitiserEditorTest {
protected:
    // Opens the editor on a card holding image, with tmrWait fired by hand.
    void openOn(const QByteArray& image) {
        sim.digitiserRegisters() = image;
        open(true);
        auto timer = std::make_unique<ManualTimer>();
        tmrWait = timer.get();
        editor->setWaitTimer(std::move(timer));
        sim.clearFrames();
    }
    // The row handler run as a start of the editor's own, as a row's change runs it.
    void rowChanged(int k) {
        testsupport::runOperation(editor.get(), [this, k] { return editor->ucBitsField1_ClickBit(k); });
    }
    int value(int k) { return editor->row(k)->ReadByte(); }
    std::array<int, 3> rows(const std::array<int, 3>& ks) {
        return {value(ks[0]), value(ks[1]), value(ks[2])};
    }
    int position(const char* bar) { return child<HScrollBar>(bar)->value(); }

    // A pick from a combo's opened list with the mouse, as the user does.
    void pick(const char* name, const QString& entry) {
        showTabOf(child<TextComboBox>(name));
        ASSERT_TRUE(testsupport::chooseFromList(child<TextComboBox>(name), entry)) << entry.toStdString();
    }
    void type(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    ManualTimer* tmrWait = nullptr;
};

} // namespace

TEST_F(DigitiserEditingTest, rowHandlerMergesIntoTheWholeRegisterAndWritesOnlyWhileTicked) {
    // From chipB. bit -1: the row is set by program (preset) and the handler called, as a refresh does.
    const struct {
        const char* name;
        int k;
        int bit;
        std::pair<int, int> preset; // row, value; row -1 for none
        int checkedRow;
        int expected;
        Writes writes;
    } cases[] = {
        {"0EH bit row into its holder", 16, 6, {-1, 0}, 15, 0x83, {{0x0E, 0x83}}},
        {"0EH holder itself", 15, 7, {-1, 0}, 15, 0x43, {{0x0E, 0x43}}},
        {"0FH bit row", 24, 6, {-1, 0}, 23, 0xA6, {{0x0F, 0xA6}}},
        {"10H test bit", 33, 0, {-1, 0}, 30, 0x4E, {{0x10, 0x4E}}},
        {"15H bit row", 51, 0, {-1, 0}, 45, 0x05, {{0x15, 0x05}}},
        {"bandwidth through its combo", 50, 1, {-1, 0}, 45, 0x06, {{0x15, 0x06}}},
        {"VCO range through its combo", 3, 6, {-1, 0}, 3, 0xE0, {{0x03, 0xE0}}},
        {"charge pump merged by its combo", 4, 3, {-1, 0}, 3, 0xA8, {{0x03, 0xA8}}},
        {"test register", 52, 0, {-1, 0}, 52, 0xFF, {{0x16, 0xFF}}},
        // A bar that moves writes its register itself before the handler does.
        {"PLL high half: bar, then both halves",
         1,
         0,
         {-1, 0},
         1,
         0x40,
         {{1, 0x40}, {2, 0x90}, {1, 0x40}, {2, 0x90}}},
        {"PLL low half", 2, 4, {-1, 0}, 2, 0x80, {{1, 0x41}, {2, 0x80}, {2, 0x80}}},
        {"phase", 5, 3, {-1, 0}, 5, 0xF0, {{0x04, 0xF0}, {0x04, 0xF0}}},
        {"clamp placement", 6, 0, {-1, 0}, 6, 0x11, {{0x05, 0x11}, {0x05, 0x11}}},
        {"red gain", 9, 0, {-1, 0}, 9, 0x65, {{0x08, 0x65}, {0x08, 0x65}}},
        {"red offset", 12, 1, {-1, 0}, 12, 0x66, {{0x0B, 0x66}, {0x0B, 0x66}}},
        {"SOG threshold keeps bits 2-0", 30, 3, {-1, 0}, 30, 0x47, {{0x10, 0x47}, {0x10, 0x47}}},
        {"sync separator threshold", 34, 0, {-1, 0}, 34, 0x31, {{0x11, 0x31}, {0x11, 0x31}}},
        {"a holder set alone takes the bit row back", 16, -1, {15, 0x00}, 15, 0x40, {{0x0E, 0x40}}},
        {"read-only status register", 38, -1, {38, 0x40}, 37, 0xC0, {}},
        {"chip revision", 0, -1, {-1, 0}, 0, 0x03, {}},
        {"test register 18H", 54, -1, {54, 0x77}, 54, 0x77, {}},
    };
    for (const auto& c : cases) {
        for (bool ticked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (ticked ? ", ticked" : ", not ticked"));
            openOn(chipB());
            if (ticked) tickLoadOnChange();
            if (c.preset.first >= 0) editor->row(c.preset.first)->WriteByte(c.preset.second);
            if (c.bit >= 0)
                clickBit(c.k, c.bit);
            else
                rowChanged(c.k);
            EXPECT_EQ(value(c.checkedRow), c.expected);
            EXPECT_EQ(writesAfter(ticked ? c.writes.size() : 0), ticked ? c.writes : Writes{});
        }
    }
}

TEST_F(DigitiserEditingTest, rowHandlerBringsTheCompanionsAlong) {
    openOn(chipB());
    editor->row(38)->WriteByte(0x40);
    rowChanged(38);
    EXPECT_EQ(text("txt14_6"), "From sync-on-green");
    clickBit(16, 6);
    EXPECT_EQ(text("txt0E_6"), "Active Low");
    clickBit(5, 3);
    EXPECT_EQ(position("HScrlPhA"), 30);
    EXPECT_EQ(text("txtPhAdj"), "30");
    clickBit(30, 3);
    EXPECT_EQ(position("HScrl10"), 8);
    EXPECT_EQ(text("txt10"), "8");
    clickBit(4, 3);
    EXPECT_EQ(text("cbo03_2"), "5");

    // Element 30 = 128: threshold 16.
    editor->row(30)->WriteByte(128);
    rowChanged(30);
    EXPECT_EQ(position("HScrl10"), 16);
    EXPECT_EQ(text("txt10"), "16");

    // Bandwidth 00 comes as " 75 MHz", which the combo turns into its entry.
    editor->row(50)->WriteByte(0);
    rowChanged(50);
    EXPECT_EQ(text("cbo15_2"), "75 MHz");
    EXPECT_EQ(child<TextComboBox>("cbo15_2")->ListIndex(), 0);
    EXPECT_EQ(value(50), 0);
    EXPECT_EQ(value(45) & 0x06, 0);
    EXPECT_TRUE(writesAfter(0).isEmpty());
}

TEST_F(DigitiserEditingTest, pllDivisorSplitsOverItsTwoRegisters) {
    openOn(chipB());
    tickLoadOnChange();
    auto* txtPLLc = child<QLineEdit>("txtPLLc");

    // The bar: 01H and then 02H are written at every position, the last one moves no row.
    const struct {
        int position;
        int high, low;
    } bars[] = {{4095, 255, 240}, {16, 1, 0}, {15, 0, 240}, {4096, 0, 240}};
    for (const auto& b : bars) {
        sim.clearFrames();
        child<HScrollBar>("HScrlPLL")->setValue(b.position);
        EXPECT_EQ(txtPLLc->text(), QString::number(b.position));
        EXPECT_EQ(std::make_pair(value(1), value(2)), std::make_pair(b.high, b.low)) << b.position;
        EXPECT_EQ(writesAfter(2), (Writes{{0x01, b.high}, {0x02, b.low}})) << b.position;
    }

    // The rows: the divisor shows in the box and on the bar.
    const struct { int high, low, divisor; } halves[] = {{255, 240, 4095}, {0, 16, 1}};
    for (const auto& h : halves) {
        editor->row(1)->WriteByte(h.high);
        editor->row(2)->WriteByte(h.low);
        rowChanged(2);
        EXPECT_EQ(txtPLLc->text(), QString::number(h.divisor));
        EXPECT_EQ(position("HScrlPLL"), h.divisor);
    }

    // A new text: only the rows change; the bar stays and nothing is written.
    const struct {
        const char* typed;
        int high, low;
    } typed[] = {{"4095", 255, 240}, {"17", 1, 16}, {"4096", 1, 16}, {" 33.5 ", 2, 32}, {"-5", 0, 0}};
    const int bar = position("HScrlPLL");
    sim.clearFrames();
    for (const auto& t : typed) {
        txtPLLc->setText(QString::fromLatin1(t.typed));
        EXPECT_EQ(std::make_pair(value(1), value(2)), std::make_pair(t.high, t.low)) << t.typed;
    }
    EXPECT_EQ(position("HScrlPLL"), bar);
    EXPECT_TRUE(writesAfter(0).isEmpty());
}

TEST_F(DigitiserEditingTest, valueBarsSetTheirRowsAndWriteWhileTicked) {
    const struct {
        const char* bar;
        int row;
        int before; // the row's value before the bar moves
        int position;
        int expected;
        const char* readout;
        const char* shown;
    } bars[] = {
        {"HScrl10", 30, 0x05, 31, 253, "txt10", "31"}, {"HScrl10", 30, 0xFD, 0, 5, "txt10", "0"},
        {"HScrlPhA", 5, 0x07, 3, 24, "txtPhAdj", "3"}, {"HScrlClPl", 6, 0, 200, 200, nullptr, nullptr},
        {"HScrlClDur", 7, 0, 1, 1, nullptr, nullptr},  {"HScrlHsync", 8, 0, 255, 255, nullptr, nullptr},
        {"HScrl11", 34, 0, 17, 17, nullptr, nullptr},  {"HScrl12", 35, 0, 18, 18, nullptr, nullptr},
        {"HScrl13", 36, 0, 19, 19, nullptr, nullptr},
    };
    for (bool ticked : {false, true}) {
        openOn(chipB());
        if (ticked) tickLoadOnChange();
        for (const auto& b : bars) {
            SCOPED_TRACE(testing::Message() << b.bar << " at " << b.position << (ticked ? ", ticked" : ""));
            sim.clearFrames();
            editor->row(b.row)->WriteByte(b.before);
            showTabOf(child<HScrollBar>(b.bar));
            child<HScrollBar>(b.bar)->setValue(b.position);
            EXPECT_EQ(value(b.row), b.expected);
            if (b.readout != nullptr) {
                EXPECT_EQ(text(b.readout), b.shown);
            }
            EXPECT_EQ(writesAfter(ticked ? 1 : 0),
                      (ticked ? Writes{{kRows[b.row].reg, b.expected}} : Writes{}));
        }
    }
}

TEST_F(DigitiserEditingTest, contrastAndBrightnessStepAllThreeColoursWithinTheirBounds) {
    // Bit clicks bit `to` of the red gain row.
    enum class Act { Right, Left, Press, Move, Release, FireTimer, Bit };
    struct Step {
        Act act;
        const char* bar = nullptr;
        int to = 0;
    };
    const char* C = "HScrlContrast";
    const char* B = "HScrlBritnes";
    const std::array<int, 3> start{100, 120, 140};
    const struct Case {
        const char* name;
        std::array<int, 3> gains, offsets; // in the image
        bool ticked;
        std::vector<Step> steps;
        std::array<int, 3> gainsAfter, offsetsAfter;
        int contrast, brightness; // the master bars at the end
        Writes writes;
    } cases[] = {
        {"contrast: the first click goes to the largest gain",
         start,
         start,
         false,
         {{Act::Right, C}},
         {101, 121, 141},
         start,
         140,
         100,
         {}},
        {"contrast: the second click steps from there",
         start,
         start,
         false,
         {{Act::Right, C}, {Act::Right, C}},
         {102, 122, 142},
         start,
         141,
         100,
         {}},
        {"contrast ticked, clicks 100 ms apart: each step writes 08H-0AH",
         start,
         start,
         true,
         {{Act::Right, C}, {Act::FireTimer}, {Act::Right, C}},
         {102, 122, 142},
         start,
         141,
         100,
         {{8, 101}, {9, 121}, {10, 141}, {8, 102}, {9, 122}, {10, 142}}},
        {"contrast ticked, a click within 100 ms is dropped",
         start,
         start,
         true,
         {{Act::Right, C}, {Act::Right, C}},
         {101, 121, 141},
         start,
         141,
         100,
         {{8, 101}, {9, 121}, {10, 141}}},
        // The largest gain was taken before the first step, so the jump lands on 140.
        {"contrast ticked, after the dropped click the next is a jump to the largest gain",
         start,
         start,
         true,
         {{Act::Right, C}, {Act::Right, C}, {Act::FireTimer}, {Act::Right, C}},
         {101, 121, 141},
         start,
         140,
         100,
         {{8, 101}, {9, 121}, {10, 141}}},
        {"contrast ticked, a drag is not held back",
         start,
         start,
         true,
         {{Act::Press, C}, {Act::Move, C, 101}, {Act::Move, C, 102}, {Act::Release, C}},
         {102, 122, 142},
         start,
         102,
         100,
         {{8, 101}, {9, 121}, {10, 141}, {8, 102}, {9, 122}, {10, 142}}},
        {"contrast drag steps by the distance",
         start,
         start,
         false,
         {{Act::Press, C}, {Act::Move, C, 105}, {Act::Release, C}},
         {105, 125, 145},
         start,
         105,
         100,
         {}},
        {"contrast refuses at the top",
         {253, 120, 140},
         start,
         false,
         {{Act::Right, C}, {Act::Right, C}, {Act::Right, C}},
         {255, 122, 142},
         start,
         254,
         100,
         {}},
        {"contrast refuses at the bottom",
         {1, 120, 140},
         start,
         false,
         {{Act::Left, C}, {Act::Left, C}},
         {0, 119, 139},
         start,
         1,
         100,
         {}},
        {"contrast with equal gains steps without a jump",
         {50, 50, 50},
         start,
         false,
         {{Act::Right, C}},
         {51, 51, 51},
         start,
         51,
         100,
         {}},
        {"contrast: smallest and largest of 7, 7, 3",
         {7, 7, 3},
         start,
         false,
         {{Act::Right, C}},
         {8, 8, 4},
         start,
         7,
         100,
         {}},
        {"blue gain click brings the contrast bar along",
         start,
         start,
         false,
         {{Act::Right, "HScrlCB"}},
         {100, 120, 141},
         start,
         141,
         100,
         {}},
        {"red gain click leaves it",
         start,
         start,
         false,
         {{Act::Right, "HScrlCR"}},
         {101, 120, 140},
         start,
         100,
         100,
         {}},
        {"brightness: the first click goes to the largest offset",
         start,
         start,
         false,
         {{Act::Right, B}},
         start,
         {102, 122, 142},
         100,
         140,
         {}},
        {"brightness ticked is never held back",
         start,
         start,
         true,
         {{Act::Right, B}, {Act::Right, B}},
         start,
         {104, 124, 144},
         100,
         142,
         {{0x0B, 102}, {0x0C, 122}, {0x0D, 142}, {0x0B, 104}, {0x0C, 124}, {0x0D, 144}}},
        {"blue offset click puts the brightness bar beyond the largest offset",
         start,
         start,
         false,
         {{Act::Right, "HScrlBrB"}},
         start,
         {100, 120, 142},
         100,
         144,
         {}},
        {"brightness double step keeps an offset of 1",
         start,
         {4, 120, 140},
         false,
         {{Act::Press, B}, {Act::Move, B, 3}, {Act::Release, B}, {Act::Left, B}, {Act::Left, B}},
         start,
         {1, 115, 135},
         100,
         1,
         {}},
        {"brightness refuses at the top",
         start,
         {100, 120, 250},
         false,
         {{Act::Right, B}, {Act::Right, B}, {Act::Right, B}},
         start,
         {104, 124, 254},
         100,
         252,
         {}},
        // The master bars' own rules: a colour bar that moved a master without an event of its own
        // leaves it to take the new position on its next event, a drag or a click alike; only a click
        // jumps (contrast beyond one, brightness beyond two) or first re-reads the extremes after
        // the direction changed; a drag that stands still re-takes the gains' reference positions.
        {"a blue gain click that moves the contrast bar by one steps no other gain",
         {140, 140, 140},
         start,
         false,
         {{Act::Right, "HScrlCB"}},
         {140, 140, 141},
         start,
         141,
         100,
         {}},
        {"a blue offset click that moves the brightness bar by one step steps no other offset",
         start,
         {140, 140, 140},
         false,
         {{Act::Right, "HScrlBrB"}},
         start,
         {140, 140, 142},
         100,
         144,
         {}},
        {"contrast drag after a green gain click only takes the largest gain",
         start,
         start,
         false,
         {{Act::Left, "HScrlCG"}, {Act::Press, C}, {Act::Move, C, 103}, {Act::Release, C}},
         {100, 119, 140},
         start,
         140,
         100,
         {}},
        {"brightness drag after a green offset click only takes the largest offset",
         start,
         {0, 120, 140},
         false,
         {{Act::Left, "HScrlBrG"}, {Act::Press, B}, {Act::Move, B, 1}, {Act::Release, B}},
         start,
         {0, 118, 140},
         100,
         140,
         {}},
        {"brightness: three from its reference is a jump",
         start,
         {100, 100, 102},
         false,
         {{Act::Press, "HScrlBrR"}, {Act::Move, "HScrlBrR", 99}, {Act::Release, "HScrlBrR"}, {Act::Right, B}},
         start,
         {101, 102, 104},
         100,
         102,
         {}},
        {"brightness drag steps by the distance",
         start,
         start,
         false,
         {{Act::Press, B}, {Act::Move, B, 105}, {Act::Release, B}},
         start,
         {105, 125, 145},
         100,
         105,
         {}},
        {"contrast: a refused drag leaves the next click in line",
         {255, 120, 140},
         start,
         false,
         {{Act::Press, C}, {Act::Move, C, 121}, {Act::Release, C}, {Act::Right, C}},
         {255, 120, 140},
         start,
         120,
         100,
         {}},
        {"brightness: a refused drag leaves the next click in line",
         start,
         {254, 120, 140},
         false,
         {{Act::Press, B}, {Act::Move, B, 122}, {Act::Release, B}, {Act::Right, B}},
         start,
         {254, 120, 140},
         100,
         120,
         {}},
        {"contrast drag standing still re-takes the gain bars' references",
         start,
         start,
         true,
         {{Act::Right, C},
          {Act::Right, C},
          {Act::Bit, nullptr, 0},
          {Act::Press, C},
          {Act::Move, C, 140},
          {Act::Release, C},
          {Act::Right, "HScrlCR"}},
         {101, 121, 141},
         start,
         140,
         100,
         {{8, 101}, {9, 121}, {10, 141}, {8, 100}, {8, 100}, {8, 101}}},
        {"an offset bar at its top goes back",
         start,
         {100, 120, 254},
         false,
         {{Act::Right, "HScrlBrB"}},
         start,
         {100, 120, 254},
         100,
         100,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOn(chipWithColours(c.gains, c.offsets));
        if (c.ticked) tickLoadOnChange();
        for (const Step& s : c.steps) {
            HScrollBar* bar = s.bar != nullptr ? child<HScrollBar>(s.bar) : nullptr;
            switch (s.act) {
            case Act::Right:
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                break;
            case Act::Left:
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                break;
            case Act::Press:
                bar->setSliderDown(true);
                break;
            case Act::Move:
                bar->setSliderPosition(s.to);
                break;
            case Act::Release:
                bar->setSliderDown(false);
                break;
            case Act::FireTimer:
                tmrWait->fire();
                break;
            case Act::Bit:
                clickBit(kGainRows[0], s.to);
                break;
            }
        }
        EXPECT_EQ(rows(kGainRows), c.gainsAfter);
        EXPECT_EQ(rows(kOffsetRows), c.offsetsAfter);
        EXPECT_EQ(position(C), c.contrast);
        EXPECT_EQ(position(B), c.brightness);
        // The colour bars and their boxes show the rows (an offset box its 7 bits).
        const char* colourBars[] = {"HScrlCR", "HScrlCG", "HScrlCB", "HScrlBrR", "HScrlBrG", "HScrlBrB"};
        const char* boxes[] = {"txtRedC", "txtGreenC", "txtBlueC", "txtRed", "txtGreen", "txtBlue"};
        for (int i = 0; i < 6; ++i) {
            const int v = value(kGainRows[0] + i);
            EXPECT_EQ(position(colourBars[i]), v) << colourBars[i];
            EXPECT_EQ(text(boxes[i]), QString::number(i < 3 ? v : v / 2)) << boxes[i];
        }
        EXPECT_EQ(writesAfter(c.writes.size()), c.writes);
    }
}

TEST_F(DigitiserEditingTest, contrastGateRunsOnlyWhileTickedAndStopsAfterItsTime) {
    openOn(chipWithColours({100, 120, 140}, {100, 120, 140}));
    auto* contrast = child<HScrollBar>("HScrlContrast");
    contrast->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_FALSE(tmrWait->active); // not ticked: no gate

    tickLoadOnChange();
    contrast->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(tmrWait->active);
    tmrWait->fire(); // its time is up: it stops itself
    EXPECT_FALSE(tmrWait->active);
}

TEST_F(DigitiserEditingTest, clicksQueuedDuringAContrastStepAreDropped) {
    // Three clicks on the master contrast bar's right arrow, 30 ms apart: the first step's three
    // writes take 150 ms, so the other two clicks wait in the queue until it is done, and the gate
    // drops them. The gate's own time runs on the real timer.
    openOn(chipWithColours({100, 120, 140}, {100, 120, 140}));
    editor->setWaitTimer(makeWaitTimer());
    tickLoadOnChange();
    clock.pauseScale = 1.0;
    auto* contrast = child<HScrollBar>("HScrlContrast");
    const QPoint arrow(contrast->width() - 2, contrast->height() / 2);
    for (int click = 0; click < 3; ++click)
        QTest::mouseClick(contrast, Qt::LeftButton, {}, arrow, click == 0 ? 0 : 30);
    EXPECT_EQ(writesAfter(3), (Writes{{0x08, 101}, {0x09, 121}, {0x0A, 141}}));

    // The dropped clicks moved the bar only: after the gate's time the next click is a jump back to
    // the largest gain, and the one after that steps again.
    for (int click = 0; click < 2; ++click) {
        QTest::qWait(100 + 20); // the gate closes 100 ms after a step
        QTest::mouseClick(contrast, Qt::LeftButton, {}, arrow);
    }
    EXPECT_EQ(writesAfter(6),
              (Writes{{0x08, 101}, {0x09, 121}, {0x0A, 141}, {0x08, 102}, {0x09, 122}, {0x0A, 142}}));
}

TEST_F(DigitiserEditingTest, combosSetTheirFieldsAndWriteOnlyOnAPick) {
    openOn(chipB());
    tickLoadOnChange();

    // VCO range 0, pump 5 (40) -> range 2: 168.
    editor->row(3)->WriteByte(40);
    pick("cbo03_1", QStringLiteral("2"));
    EXPECT_EQ(value(3), 168);
    EXPECT_EQ(writesAfter(1), (Writes{{0x03, 168}}));
    sim.clearFrames();
    editor->row(3)->WriteByte(40);
    type(child<TextComboBox>("cbo03_1")->lineEdit(), QStringLiteral("0"));
    type(child<TextComboBox>("cbo03_1")->lineEdit(), QStringLiteral("2"));
    EXPECT_EQ(value(3), 168);
    // Typing an entry's text and leaving the box is no pick either: nothing is written.
    editor->row(3)->WriteByte(40);
    auto* vco = child<TextComboBox>("cbo03_1");
    child<QTabWidget>("TabStrip1")->setCurrentIndex(tabOf(3));
    QApplication::setActiveWindow(editor.get());
    vco->setFocus();
    ASSERT_TRUE(vco->hasFocus());
    type(vco->lineEdit(), QStringLiteral("1"));
    // The user tabs on to the next control.
    QTest::keyClick(vco, Qt::Key_Tab);
    EXPECT_FALSE(vco->hasFocus());
    EXPECT_TRUE(writesAfter(0).isEmpty());
    sim.clearFrames();

    // Range 3, pump 1 (200) -> pump 6: element 4 = 48, element 3 = 240.
    editor->row(3)->WriteByte(200);
    pick("cbo03_2", QStringLiteral("6"));
    EXPECT_EQ(value(4), 48);
    EXPECT_EQ(value(3), 240);

    // 15H = 131 (bits 7, 1, 0) -> "300 MHz": element 50 = 4, 15H = 133.
    editor->row(45)->WriteByte(131);
    pick("cbo15_2", QStringLiteral("300 MHz"));
    EXPECT_EQ(value(50), 4);
    EXPECT_EQ(value(45), 133);
    EXPECT_EQ(writesAfter(2), (Writes{{0x03, 240}, {0x15, 133}}));
}

TEST_F(DigitiserEditingTest, textThatIsNoValidNumberChangesNoRow) {
    openOn(chipB());
    const RowValues before = editor->rowValues();
    auto* vco = child<TextComboBox>("cbo03_1");
    auto* pump = child<TextComboBox>("cbo03_2");
    auto* divisor = child<QLineEdit>("txtPLLc");
    // Each text arrives whole (as a paste does), so no leading part of it counts on its own.
    const struct {
        std::function<void(const QString&)> set;
        const char* name;
        QStringList texts;
    } invalid[] = {
        {[vco](const QString& t) { vco->setText(t); },
         "cbo03_1",
         {"", "x", "70000", "1e300", "4", "-1", "2x"}},
        {[pump](const QString& t) { pump->setText(t); }, "cbo03_2", {"", " ", "abc", "40000", "8", "-1"}},
        {[divisor](const QString& t) { divisor->setText(t); },
         "txtPLLc",
         {"", "-", "1.2.3", "99999", "-2049", "1e9"}},
    };
    for (const auto& box : invalid)
        for (const QString& t : box.texts) {
            showTabOf(child<QWidget>(box.name));
            box.set(t);
            EXPECT_EQ(editor->rowValues(), before) << box.name << " '" << t.toStdString() << "'";
        }

    // A bandwidth that is no entry gives way to the entry of the row.
    auto* bandwidth = child<TextComboBox>("cbo15_2");
    showTabOf(bandwidth);
    type(bandwidth->lineEdit(), QStringLiteral("15"));
    EXPECT_EQ(bandwidth->text(), "300 MHz");
    EXPECT_EQ(editor->rowValues(), before);

    // Text that is a number still counts afterwards.
    showTabOf(vco);
    vco->setText(QStringLiteral(" 2.5 ")); // halves round to even: 2
    EXPECT_EQ(value(3), 0x80 + (before[3] & 0x38));
    EXPECT_TRUE(writesAfter(0).isEmpty());
}

TEST_F(DigitiserEditingTest, aHeldBarSkipsItsRepeatsWhileTheCardIsWritten) {
    openOn(chipB());
    tickLoadOnChange();
    clock.pauseScale = 1.0; // each write takes its 50 ms, so repeats fall inside writes
    // The right arrow of the green gain bar, held down until it has stepped five times.
    auto* green = child<HScrollBar>("HScrlCG");
    const QPoint arrow(green->width() - 2, green->height() / 2);
    QTest::mousePress(green, Qt::LeftButton, {}, arrow);
    const bool steppedFive = pumpUntil([&] { return writes().size() >= 5; }, 5000);
    QTest::mouseRelease(green, Qt::LeftButton, {}, arrow);
    ASSERT_TRUE(steppedFive);
    // No write started inside another: none found the port still open.
    EXPECT_FALSE(cardlink::deviceLink().portRetry());
    QList<int> values;
    for (const auto& [reg, v] : writesAfter(5)) {
        EXPECT_EQ(reg, 0x09);
        values << v;
    }
    for (int i = 1; i < values.size(); ++i)
        EXPECT_EQ(values[i], values[i - 1] + 1);
}

TEST_F(DigitiserEditingTest, fileMenuRefusesWithoutACardAndCloseClosesThePort) {
    const auto trigger = [this](const char* name) { child<QAction>(name)->trigger(); };
    open(false);
    trigger("mnuLoad");
    trigger("mnuRead");
    EXPECT_EQ(shell::dialogs::shownMessages(), (QStringList{"No USB connection", "No USB connection"}));
    EXPECT_TRUE(frames().isEmpty());

    shell::dialogs::clear();
    openOn(chipB());
    trigger("mnuRead");
    EXPECT_EQ(frames(), (QList<QByteArray>{rdee(255), rdee(254)}));
    EXPECT_EQ(text("txtMsg"), "Read OK");
    sim.clearFrames();
    trigger("mnuLoad");
    ASSERT_TRUE(pumpUntil([&] { return frames().size() == 2; }));
    EXPECT_TRUE(frames().first().startsWith(QByteArray("WREE") + bytes({32, 255})));
    EXPECT_TRUE(shell::dialogs::shownMessages().isEmpty());

    transport.open();
    trigger("mnuClose");
    EXPECT_FALSE(transport.isOpen());
    EXPECT_FALSE(editor->isVisible());

    QStringList items;
    for (const char* menu : {"mnuFile", "mnuTools", "mnuTests"})
        for (QAction* a : child<QMenu>(menu)->actions())
            items << a->text();
    EXPECT_EQ(items, (QStringList{"&Load", "&Read", "&Close", "Load/Read &Register", "&Test&Bars"}));
}

TEST_F(DigitiserEditingTest, toolsMenuWaitsForTheSingleRegisterDialog) {
    registerDigitiserWindows();
    open(false);
    QString shownModal;
    QTimer::singleShot(0, [&shownModal] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shownModal = modal->objectName();
            modal->close();
        }
    });
    child<QAction>("mnuLRReg")->trigger();
    EXPECT_EQ(shownModal, frmRLReg::kName);
    settle();
    EXPECT_FALSE(shell::windowRegistry().isLoaded(frmRLReg::kName));
}

TEST_F(DigitiserEditingTest, testBarsMenuOpensAndClosesTheStackedBarsWithItsMark) {
    shell::WindowRegistry& registry = shell::windowRegistry();
    shell::registerShellWindows(registry);
    open(false);
    auto* item = child<QAction>("mnuTestBars");

    item->trigger();
    settle();
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(shell::shellState().AllBarsMode, 1);
    for (const char* bar : {"frmTest", "frmTestC", "frmTestG"})
        EXPECT_TRUE(registry.isLoaded(bar)) << bar;

    item->trigger();
    settle();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(shell::shellState().AllBarsMode, 0);
    for (const char* bar : {"frmTest", "frmTestC", "frmTestG"})
        EXPECT_FALSE(registry.isLoaded(bar)) << bar;

    // Ended elsewhere (Esc in frmTest): the mark stays, and the next choice opens the bars again.
    item->trigger();
    shell::endAllTestBars();
    settle();
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    settle();
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(shell::shellState().AllBarsMode, 1);

    // The tabs: the second shows its frame only.
    auto* tabs = child<QTabWidget>("TabStrip1");
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(child<QWidget>("fraT2")->isVisible());
    for (const char* other : {"fraT1", "fraT3", "fraT4"})
        EXPECT_FALSE(child<QWidget>(other)->isVisible()) << other;
}
