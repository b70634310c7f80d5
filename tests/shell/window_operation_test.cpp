// A window's operation in the program as the executable runs it, against the card simulator: the main
// loop stands still while the operation's handler runs (its keep-alive comes only after the idle
// services that follow the last exchange), and input that arrives while the handler waits is dropped,
// its releases delivered afterwards; a close request is carried out afterwards.

#include "program_fixture.h"

#include "command_gate.h"

#include "device_link.h"
#include "frmLaser.h"
#include "laser_windows.h"
#include "main_loop.h"
#include "module_state.h"
#include "shell_state.h"
#include "ucScrollChange.h"
#include "window_registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

using namespace shell;
using testsupport::ProgramFixture;

namespace {

// A fast main loop: the 301 idle services before a keep-alive take about 1.2 s.
constexpr int kIntervalMs = 4;
constexpr int kKeepAliveAfterMs = 301 * kIntervalMs;
// The old laser editor's Load then takes about 0.2 s.
constexpr double kShortPauseScale = 0.1;

// The events that reach a widget, and whether they came while the operation ran.
class Recorder : public QObject {
public:
    Recorder(QWidget* target, const bool& inside) : m_inside(inside) { target->installEventFilter(this); }
    QList<QEvent::Type> during, after;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            (m_inside ? during : after).append(event->type());
            break;
        default:
            break;
        }
        return false;
    }

private:
    const bool& m_inside;
};

// A bar's step as an operation: it writes the bar's value to a register, and then counts itself out of
// the steps running.
shell::Op writeStep(cardlink::DeviceLink* link, char value, int* depth) {
    co_await link->WriteRegister(cardlink::selector::Digitiser, 0x08, QByteArray(1, value));
    --*depth;
}

class WindowOperationTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        sim.config().firmwareMajor = 7; // the old laser driver
        laser::registerLaserWindows();
        serviceIntervalMs = kIntervalMs;
    }

    // Starts connected with the old laser editor open (it has read the card).
    void startWithEditor() {
        program.reset();
        windowRegistry().closeAll();
        settle();
        shell::resetState();
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
        editor = testsupport::openWindow(QString::fromLatin1(laser::frmLaser::kName));
        ASSERT_TRUE(editor);
        // The settings and the serial number, read as it opens.
        ASSERT_TRUE(testsupport::pumpUntil(
            [&] { return sim.frames().size() >= 2 && button("cmdLoad")->isEnabled(); }));
        settle();
        sim.clearFrames();
    }

    QPushButton* button(const char* name) { return testsupport::namedChild<QPushButton>(editor, name); }

    QPointer<QWidget> editor;
};

} // namespace

TEST_F(WindowOperationTest, theKeepAliveWaitsForTheOperationAndTheIdleServicesAfterItsLastExchange) {
    // The main loop runs; the keep-alive is due about 1.2 s after it starts or after the last exchange.
    // Load's status pause outlasts that time after its read-back; Read (its pauses shortened) ends
    // before the keep-alive's time.
    const struct {
        const char* name;
        const char* button;
        double pauseScale;
    } cases[] = {
        {"Load", "cmdLoad", 1.0},
        {"Read", "cmdRead", 0.2},
    };
    constexpr int kClickAtMs = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startWithEditor());
        clock.pauseScale = c.pauseScale;
        qsizetype before = -1, after = -1;
        QTimer::singleShot(kClickAtMs, [&] {
            before = sim.frames().size();
            QTest::mouseClick(button(c.button), Qt::LeftButton);
            after = sim.frames().size();
        });
        // Exit once a keep-alive has come after the operation.
        QElapsedTimer running;
        running.start();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const bool keptAlive =
                after >= 0 && sim.frames().size() > after && sim.frames().last().bytes == "5USB";
            if (keptAlive || running.elapsed() > kClickAtMs + 4 * kKeepAliveAfterMs)
                child<QPushButton>("cmdExit")->click();
        });
        watch.start(20);
        program->runMainLoop();

        const QList<cardsim::FrameRecord> frames = sim.frames();
        ASSERT_GT(after, before);
        for (qsizetype i = before; i < after; ++i)
            EXPECT_NE(frames[i].bytes, "5USB") << "a keep-alive inside the operation, frame " << i;
        ASSERT_GT(frames.size(), after) << "no keep-alive after the operation";
        EXPECT_EQ(frames[after].bytes, "5USB");
        const qint64 quietMs = frames[after].atMs - frames[after - 1].atMs;
        EXPECT_GE(quietMs, kKeepAliveAfterMs * 9 / 10)
            << "the keep-alive came too soon after the last exchange";
    }
}

TEST_F(WindowOperationTest, inputArrivingDuringAnOperationIsDroppedAndItsReleasesComeAfter) {
    const auto spontaneous = [](QObject* receiver, QEvent&& event) {
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::sendEvent(receiver, &event);
    };
    const struct {
        const char* name;
        std::function<void(QScrollBar*)> input;
        QList<QEvent::Type> after; // what reaches the bar once the operation has returned
    } cases[] = {
        {"click",
         [](QScrollBar* bar) { QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, 4)); },
         {QEvent::MouseButtonRelease}},
        {"double-click",
         [](QScrollBar* bar) {
             QTest::mouseDClick(bar, Qt::LeftButton);
             QTest::mouseRelease(bar, Qt::LeftButton);
         },
         {QEvent::MouseButtonRelease}},
        {"wheel",
         [&](QScrollBar* bar) {
             spontaneous(bar, QWheelEvent(QPointF(4, 4), bar->mapToGlobal(QPointF(4, 4)), {}, QPoint(0, -120),
                                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
         },
         {}},
        {"key", [](QScrollBar* bar) { QTest::keyClick(bar, Qt::Key_Right); }, {QEvent::KeyRelease}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startWithEditor());
        auto* bar = editor->findChild<QScrollBar*>();
        ASSERT_NE(bar, nullptr);
        bar->setFocus();
        bool inside = false;
        Recorder seen(bar, inside);
        // The input comes in the operation's first wait.
        QTimer::singleShot(0, [&] { c.input(bar); });
        inside = true;
        QTest::mouseClick(button("cmdLoad"), Qt::LeftButton);
        inside = false;
        settle();
        EXPECT_TRUE(seen.during.isEmpty());
        EXPECT_EQ(seen.after, c.after);
        EXPECT_EQ(commandsReceived(), QStringList({"WREE", "RDEE"}));
    }

    // The close box's request is kept instead: the operation runs to its end, then the window closes.
    ASSERT_NO_FATAL_FAILURE(startWithEditor());
    QTimer::singleShot(0, [&] { spontaneous(editor->windowHandle(), QCloseEvent()); });
    QTest::mouseClick(button("cmdLoad"), Qt::LeftButton);
    EXPECT_TRUE(editor && editor->isVisible()) << "closed before the operation's end";
    EXPECT_EQ(commandsReceived(), QStringList({"WREE", "RDEE"}));
    EXPECT_TRUE(testsupport::pumpUntil([&] { return editor.isNull() || !editor->isVisible(); }, 1000));
}

// An operation over within 0.3 s leaves the pointer as it was.
TEST_F(WindowOperationTest, aShortOperationLeavesThePointerAlone) {
    ASSERT_NO_FATAL_FAILURE(startWithEditor());
    clock.pauseScale = kShortPauseScale;
    // A loaded machine can stretch one Load past the 0.3 s: the first of a few Loads that ends in time
    // tells.
    for (int attempt = 1;; ++attempt) {
        sim.clearFrames();
        testsupport::PointerWatch watch;
        QElapsedTimer took;
        took.start();
        QTest::mouseClick(button("cmdLoad"), Qt::LeftButton);
        const qint64 ms = took.elapsed();
        ASSERT_EQ(commandsReceived(), QStringList({"WREE", "RDEE"}));
        ASSERT_GE(ms, 150) << "the Load was too quick to tell";
        settle();
        if (ms < 280) {
            EXPECT_EQ(watch.firstBusyMs(), -1);
            return;
        }
        ASSERT_LT(attempt, 5) << "no Load ended within 280 ms";
    }
}

TEST_F(WindowOperationTest, aHeldArrowReleasedDuringAStepStopsAfterIt) {
    // A value bar whose steps write a register, as the console's bars do.
    storeUserSetting("StartUp", "PORT", "3");
    startProgram();
    ASSERT_TRUE(cardlink::state().Connected);
    clock.pauseScale = 1.0; // the write's 50 ms
    ucScrollChange bar;
    bar.ReadProperties({{"OneStep", 1}, {"Value", 100}});
    bar.show();
    int steps = 0, depth = 0, deepest = 0;
    auto* arrow = bar.findChild<QLabel*>("imRite");
    shell::onValueChange(&bar, &ucScrollChange::StepRight, &bar, [&] {
        ++steps;
        deepest = std::max(deepest, ++depth);
        // The button comes up in the first step's wait.
        if (steps == 1) QTimer::singleShot(10, [&] { QTest::mouseRelease(arrow, Qt::LeftButton); });
        return writeStep(&program->link(), char(bar.Value()), &depth);
    });
    sim.clearFrames();
    QTest::mousePress(arrow, Qt::LeftButton);
    // The first repeat comes after 600 ms; then every 200 ms while the arrow is held.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return steps > 0 && depth == 0; }, 2000));
    QTest::qWait(700);
    // The release's own step, after the held one, and nothing more.
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(deepest, 1) << "a step ran inside another";
    EXPECT_EQ(commandsReceived(), QStringList({"WREE", "WREE"}));
}
