// Holds the digitiser editor's master contrast bar in real time against the card simulator, with
// "Load Register On Change" ticked, and prints how often a contrast step reached the card and how
// steadily the window kept up meanwhile (it is asked to repaint every 20 ms):
// - holding the right arrow (repeated Change events, which the 100 ms gate spaces);
// - dragging the thumb one step per mouse move (Scroll events, which no gate holds back; the moves
//   queue behind each step's writes, as user input does).
//
//   build/tests/digitiser/trivelm-contrast-timing [seconds per run, default 3]

#include "card_simulator.h"
#include "device_link.h"
#include "frmAD9888.h"
#include "h_scroll_bar.h"
#include "link_clock.h"
#include "module_state.h"
#include "serial_transport.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Notes when the watched widget paints.
class PaintWatch : public QObject {
public:
    QElapsedTimer clock;
    QList<qint64> paints;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) paints << clock.elapsed();
        return false;
    }
};

qint64 largestGap(QList<qint64> times) {
    std::sort(times.begin(), times.end());
    qint64 gap = 0;
    for (int i = 1; i < times.size(); ++i)
        gap = std::max(gap, times[i] - times[i - 1]);
    return gap;
}

// Runs `hold` for the given time while the window is asked to repaint every 20 ms, then prints the
// steps (writes of 08H, one per step) the card received and the window's largest pauses.
void measure(const char* title, cardsim::CardSimulator& sim, digitiser::frmAD9888& editor, int seconds,
             const std::function<void()>& start, const std::function<void()>& stop) {
    sim.clearFrames();
    PaintWatch watch;
    watch.clock.start();
    QList<qint64> ticks;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] {
        ticks << watch.clock.elapsed();
        editor.update();
    });
    editor.installEventFilter(&watch);
    repaint.start(20);
    start();
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop();
    repaint.stop();
    editor.removeEventFilter(&watch);
    cardlink::waitWithoutUserInput(200);

    QList<qint64> steps;
    for (const cardsim::FrameRecord& f : sim.frames())
        if (f.bytes.size() == 7 && f.bytes.startsWith(QByteArray("WREE") + char(32) + char(0x08)))
            steps << f.atMs;
    qint64 shortest = -1;
    for (int i = 1; i < steps.size(); ++i)
        if (shortest < 0 || steps[i] - steps[i - 1] < shortest) shortest = steps[i] - steps[i - 1];
    std::printf("%s\n", title);
    std::printf("  contrast steps on the card:  %lld in %d s (%.1f per s)\n",
                static_cast<long long>(steps.size()), seconds, static_cast<double>(steps.size()) / seconds);
    std::printf("  shortest time between steps: %lld ms\n", static_cast<long long>(shortest));
    std::printf("  repaints: %lld, largest gap %lld ms; timer ticks: largest gap %lld ms\n",
                static_cast<long long>(watch.paints.size()), static_cast<long long>(largestGap(watch.paints)),
                static_cast<long long>(largestGap(ticks)));
}

} // namespace

int main(int argc, char** argv) {
    // Settings of its own: the user's real settings are never read or written.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;

    cardsim::CardSimulator sim;
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    cardlink::QSerialPortTransport transport;
    transport.setDevice(sim.devicePath());
    cardlink::RealClock clock;
    cardlink::DeviceLink link(transport, clock);
    cardlink::setDeviceLink(&link);
    cardlink::state().Connected = true;

    // Gains with room to step up for the whole run.
    QByteArray chip = sim.digitiserRegisters();
    chip.replace(0x08, 3, QByteArray("\x14\x1E\x28", 3));
    sim.digitiserRegisters() = chip;
    digitiser::frmAD9888 editor;
    editor.show();
    editor.readChipOnOpening();
    editor.findChild<QCheckBox*>(QStringLiteral("ChkChange"))->click();
    auto* contrast = editor.findChild<HScrollBar*>(QStringLiteral("HScrlContrast"));
    cardlink::waitWithoutUserInput(200);

    const QPoint rightArrow(contrast->width() - 2, contrast->height() / 2);
    measure(
        "Right arrow of HScrlContrast held down:", sim, editor, seconds,
        [&] { QTest::mousePress(contrast, Qt::LeftButton, {}, rightArrow); },
        [&] { QTest::mouseRelease(contrast, Qt::LeftButton, {}, rightArrow); });

    editor.SetToTable(chip);
    cardlink::waitWithoutUserInput(200);
    QTimer moves;
    QObject::connect(&moves, &QTimer::timeout, [&] {
        if (!link.exchangeRunning()) contrast->setSliderPosition(contrast->sliderPosition() + 1);
    });
    measure(
        "Thumb of HScrlContrast dragged one step per mouse move:", sim, editor, seconds,
        [&] {
            contrast->setSliderDown(true);
            moves.start(5);
        },
        [&] {
            moves.stop();
            contrast->setSliderDown(false);
        });

    cardlink::setDeviceLink(nullptr);
    return 0;
}
