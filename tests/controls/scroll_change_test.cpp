#include "arrow_pictures.h"
#include "busy_probe.h"
#include "test_support.h"
#include "twips.h"
#include "ucScrollChange.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A repeat timer on a clock the test moves forward by hand.
class ManualTimer : public controls::RepeatTimer {
public:
    int now = 0;

    void setInterval(int ms) override {
        m_interval = ms;
        m_due = now + ms;
    }
    int interval() const override { return m_interval; }
    void setEnabled(bool on) override {
        m_on = on;
        m_due = now + m_interval;
    }
    bool isEnabled() const override { return m_on; }

    void advance(int ms) {
        for (const int end = now + ms; now < end;) {
            ++now;
            if (m_on && now >= m_due && onTick) onTick();
        }
    }

private:
    int m_interval = 0;
    int m_due = 0;
    bool m_on = false;
};

struct Bar {
    ucScrollChange bar;
    ManualTimer* timer;
    std::vector<std::pair<char, int>> events; // 'L' or 'R', with the clock and Value at the event

    Bar() {
        auto t = std::make_unique<ManualTimer>();
        timer = t.get();
        bar.setRepeatTimer(std::move(t));
        bar.ReadProperties({});
        bar.show();
        QObject::connect(&bar, &ucScrollChange::StepLeft, [this] { events.push_back({'L', timer->now}); });
        QObject::connect(&bar, &ucScrollChange::StepRight, [this] { events.push_back({'R', timer->now}); });
    }
    QLabel* arrow(char side) { return bar.findChild<QLabel*>(side == 'L' ? "imLeft" : "imRite"); }
    QString readout() { return bar.findChild<QLabel*>("lblValue")->text(); }
    int barWidth() { return bar.findChild<QWidget*>("shpLeft")->width(); }
};

} // namespace

TEST(ScrollChange, arrowClicksStepInsideTheStrictBoundsAndAlwaysRaiseTheirEvent) {
    const struct {
        int max, oneStep, value;
        char arrow;
        int expected;
    } cases[] = {
        {255, 1, 1, 'L', 1},     {255, 1, 254, 'R', 254}, {255, 1, 0, 'L', 0}, {255, 1, 255, 'R', 255},
        {255, 1, 255, 'L', 254}, {255, 5, 3, 'L', 3},     {255, 5, 6, 'L', 1}, {255, 1, 100, 'R', 101},
        {21, 2, 18, 'R', 20},    {21, 2, 19, 'R', 19},
    };
    for (const auto& c : cases) {
        Bar b;
        b.bar.setMax(c.max);
        b.bar.setOneStep(c.oneStep);
        b.bar.setValue(c.value);
        QTest::mouseClick(b.arrow(c.arrow), Qt::LeftButton);
        EXPECT_EQ(b.bar.Value(), c.expected) << c.value << c.arrow;
        ASSERT_EQ(b.events.size(), 1u) << c.value << c.arrow;
        EXPECT_EQ(b.events[0].first, c.arrow);
    }
}

// A screen reader finds the bar as a slider with its value, from 0 to Max - Min, and the value it reads
// follows the user's clicks on the arrows, which it names after the bar and their direction.
TEST(ScrollChange, isASliderWithItsValueAndNamedArrows) {
    Bar b;
    b.bar.setMin(16);
    b.bar.setMax(127);
    b.bar.setOneStep(2);
    b.bar.setValue(40);
    b.bar.nameArrows("CONTRAST");
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(&b.bar);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 111);
    EXPECT_EQ(value->minimumStepSize().toInt(), 2);
    EXPECT_EQ(value->currentValue().toInt(), 40);

    QTest::mouseClick(b.arrow('R'), Qt::LeftButton);
    EXPECT_EQ(value->currentValue().toInt(), 42);
    QTest::mouseClick(b.arrow('L'), Qt::LeftButton);
    QTest::mouseClick(b.arrow('L'), Qt::LeftButton);
    EXPECT_EQ(value->currentValue().toInt(), 38);
    // Only the arrows step it.
    value->setCurrentValue(100);
    EXPECT_EQ(b.bar.Value(), 38);

    EXPECT_EQ(QAccessible::queryAccessibleInterface(b.arrow('L'))->text(QAccessible::Name), "CONTRAST Left");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(b.arrow('R'))->text(QAccessible::Name), "CONTRAST Right");
}

TEST(ScrollChange, heldArrowRepeatsAfter600ThenEvery200Ms) {
    Bar b;
    b.bar.setValue(100);
    QTest::mousePress(b.arrow('L'), Qt::LeftButton);
    EXPECT_EQ(b.bar.Value(), 99); // the press steps at once, without an event
    EXPECT_TRUE(b.events.empty());
    b.timer->advance(999);
    QTest::mouseRelease(b.arrow('L'), Qt::LeftButton);
    const std::vector<std::pair<char, int>> expected = {{'L', 600}, {'L', 800}, {'L', 999}};
    EXPECT_EQ(b.events, expected);
    EXPECT_EQ(b.bar.Value(), 97);
    // Back to idle: no further ticks, and the next press waits 600 ms again.
    EXPECT_FALSE(b.timer->isEnabled());
    EXPECT_EQ(b.timer->interval(), 600);
    b.timer->advance(1000);
    EXPECT_EQ(b.events.size(), 3u);

    // Held at a bound: the value stays, the events still come.
    b.bar.setValue(254);
    QTest::mousePress(b.arrow('R'), Qt::LeftButton);
    b.timer->advance(800);
    QTest::mouseRelease(b.arrow('R'), Qt::LeftButton);
    EXPECT_EQ(b.bar.Value(), 254);
    EXPECT_EQ(b.events.size(), 6u);
}

// An arrow held down while a modal window opens over the bar's window: that window takes the mouse, so
// the arrow's release never comes to the bar. The arrow lets go at once, without a click's step.
TEST(ScrollChange, aHeldArrowLetsGoWhenAModalWindowBlocksIt) {
    Bar b;
    b.bar.setValue(100);
    QTest::mousePress(b.arrow('R'), Qt::LeftButton);
    // A box of the test's own.
    QDialog box;
    box.setModal(true);
    box.show();
    EXPECT_FALSE(b.timer->isEnabled());
    b.timer->advance(2000);
    box.close();
    b.timer->advance(1000);
    EXPECT_TRUE(b.events.empty());
    EXPECT_EQ(b.bar.Value(), 101); // the press's own step
}

TEST(ScrollChange, heldArrowSkipsItsTurnWhileACardExchangeRuns) {
    bool exchangeRunning = true;
    controls::setBusyProbe([&](const QObject*) { return exchangeRunning; });
    Bar b;
    b.bar.setValue(100);
    QTest::mousePress(b.arrow('R'), Qt::LeftButton);
    b.timer->advance(800);
    EXPECT_TRUE(b.events.empty());
    EXPECT_EQ(b.bar.Value(), 101);
    exchangeRunning = false;
    b.timer->advance(200);
    QTest::mouseRelease(b.arrow('R'), Qt::LeftButton);
    const std::vector<std::pair<char, int>> expected = {{'R', 1000}, {'R', 1000}};
    EXPECT_EQ(b.events, expected);
    EXPECT_EQ(b.bar.Value(), 102);
    controls::setBusyProbe(nullptr);
}

TEST(ScrollChange, valueWritesAndTheReadout) {
    Bar b;
    b.bar.setValue(-5);
    EXPECT_EQ(b.bar.Value(), 0);
    b.bar.setMax(21);
    b.bar.setValue(10);
    EXPECT_EQ(b.readout(), " 47");
    b.bar.setPercent(false);
    EXPECT_EQ(b.readout(), " 47"); // Percent takes effect at the next Value write
    b.bar.setValue(10);
    EXPECT_EQ(b.readout(), " 10");
}

TEST(ScrollChange, barIsWholeTwipsPerUnitAndGoesPastTheTrack) {
    Bar b;
    b.bar.resize(controls::twipsToPixels(QSize(3060, 435)));
    // Track 2560 twips over 255 units: 10 twips per unit.
    b.bar.setValue(100);
    EXPECT_EQ(b.barWidth(), controls::twipsToPixels(1000));
    b.bar.setMax(127); // no redraw until the next Value write
    EXPECT_EQ(b.barWidth(), controls::twipsToPixels(1000));
    b.bar.setValue(100);
    EXPECT_EQ(b.barWidth(), controls::twipsToPixels(2000));
    b.bar.setMax(255);
    b.bar.setValue(300);
    EXPECT_EQ(b.bar.Value(), 300);
    EXPECT_GT(b.barWidth(), b.bar.findChild<QWidget*>("shpRite")->width());
    EXPECT_LE(b.barWidth(), b.bar.width());
}

// The readout over the bar stays readable: no column of its text's ink lies on or beside the fill's
// right edge, at any low value of the ranges the console uses. The ink is what the readout adds to the
// picture of the bar.
TEST(ScrollChange, theReadoutKeepsClearOfTheFillsEdge) {
    const struct {
        int max;
        bool percent;
    } ranges[] = {{255, true}, {127, true}, {63, true}, {15, false}, {255, false}};
    for (const auto& r : ranges) {
        Bar b;
        b.bar.setMax(r.max);
        b.bar.setPercent(r.percent);
        auto* readout = b.bar.findChild<QLabel*>("lblValue");
        const QWidget* fill = b.bar.findChild<QWidget*>("shpLeft");
        for (int value = 1; value <= r.max / 3; ++value) {
            b.bar.setValue(value);
            const QImage shown = b.bar.grab().toImage();
            readout->hide();
            const QImage bare = b.bar.grab().toImage();
            readout->show();
            const int edge = fill->geometry().right();
            for (int x = std::max(edge - 1, 0); x <= edge + 1; ++x)
                for (int y = 0; y < shown.height(); ++y)
                    ASSERT_EQ(shown.pixel(x, y), bare.pixel(x, y))
                        << "max " << r.max << ", value " << value << ": the text \""
                        << b.readout().toStdString() << "\" touches the fill's edge at x " << edge;
        }
    }
}

TEST(ScrollChange, anEmptyRangeIsRefusedAndLargeValuesDoNotOverflow) {
    Bar b;
    EXPECT_FALSE(b.bar.setMax(0));
    EXPECT_EQ(b.bar.Max(), 255);
    EXPECT_TRUE(b.bar.setMin(200));
    EXPECT_FALSE(b.bar.setMin(255));
    EXPECT_EQ(b.bar.Min(), 200);
    // An inverted range passes (hosts move both bounds one after the other).
    EXPECT_TRUE(b.bar.setMax(100));
    EXPECT_TRUE(b.bar.setMax(201));
    // One unit spans the whole track; a product far beyond 16 bits draws a full bar.
    b.bar.setValue(30000);
    EXPECT_EQ(b.barWidth(), b.bar.width() - b.bar.findChild<QWidget*>("shpLeft")->x());
    EXPECT_EQ(b.readout(), " 3000000");
}

TEST(ScrollChange, designPropertiesRoundTripByName) {
    ucScrollChange fresh;
    // Before the stored properties are read: step 0, no percentage, colour 0.
    EXPECT_EQ(fresh.OneStep(), 0);
    EXPECT_FALSE(fresh.Percent());
    fresh.ReadProperties({});
    EXPECT_EQ(fresh.Max(), 255);
    EXPECT_EQ(fresh.Min(), 0);
    EXPECT_EQ(fresh.Value(), 0);
    EXPECT_EQ(fresh.ColorChange(), 0xC0C0C0u);
    EXPECT_TRUE(fresh.Percent());
    EXPECT_FALSE(fresh.MValue());
    EXPECT_EQ(fresh.OneStep(), 1);
    // Only ColorChange and Percent are always written.
    EXPECT_EQ(fresh.WriteProperties(), (QVariantMap{{"ColorChange", 0xC0C0C0u}, {"Percent", true}}));

    ucScrollChange designed;
    designed.setMax(511);
    designed.setMin(73);
    designed.setValue(40);
    designed.setColorChange(0xC0C0FF);
    designed.setPercent(false);
    designed.setMValue(true);
    designed.setOneStep(2);
    const QVariantMap bag = designed.WriteProperties();
    EXPECT_EQ(bag.size(), 7);

    ucScrollChange loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Max(), 511);
    EXPECT_EQ(loaded.Min(), 73);
    EXPECT_EQ(loaded.Value(), 40);
    EXPECT_EQ(loaded.ColorChange(), 0xC0C0FFu);
    EXPECT_FALSE(loaded.Percent());
    EXPECT_TRUE(loaded.MValue());
    EXPECT_EQ(loaded.OneStep(), 2);
    EXPECT_EQ(loaded.WriteProperties(), bag);

    // Value is drawn before Percent is read: the first read-out is the plain number.
    ucScrollChange console;
    console.ReadProperties({{"Max", 21}, {"Value", 10}});
    EXPECT_EQ(console.findChild<QLabel*>("lblValue")->text(), " 10");
    console.setValue(10);
    EXPECT_EQ(console.findChild<QLabel*>("lblValue")->text(), " 47");
}

TEST(ScrollChange, arrowPicturesComeFromTheProgramFolderOrAreDrawn) {
    const QDir folder(QCoreApplication::applicationDirPath());
    const QString pressed = folder.filePath(controls::arrowFileName(controls::ArrowSide::Left, true));
    const QString normal = folder.filePath(controls::arrowFileName(controls::ArrowSide::Left, false));
    QFile::remove(normal);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(QImageWriter(pressed, "ico").write(red));

    Bar b;
    QTest::mousePress(b.arrow('L'), Qt::LeftButton);
    const QImage shown = b.arrow('L')->pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    QTest::mouseRelease(b.arrow('L'), Qt::LeftButton); // no file: the drawn arrow
    EXPECT_EQ(b.arrow('L')->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              controls::drawArrow(controls::ArrowSide::Left, false));

    QFile::remove(pressed);
    QTest::mouseClick(b.arrow('L'), Qt::LeftButton);
    EXPECT_FALSE(b.arrow('L')->pixmap().isNull());
}

TEST(ScrollChange, shippedArrowPicturesAreReadable) {
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("ico"));
    for (const char* name : {"ARRL.ICO", "ARRLD.ICO", "ARRR.ICO", "ARRRD.ICO"}) {
        QImageReader reader(QDir(testsupport::buildDir()).filePath(name));
        EXPECT_FALSE(reader.read().isNull()) << name << ": " << reader.errorString().toStdString();
    }
}
