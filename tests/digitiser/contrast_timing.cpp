// Holds the digitiser editor's master contrast bar in real time against the card simulator, with
// "Load Register On Change" ticked, and prints how often a contrast step reached the card and how
// steadily the window kept up meanwhile (it is asked to repaint every 20 ms):
// - holding the right arrow (repeated Change events, which the 100 ms gate spaces);
// - dragging the thumb one step per mouse move (Scroll events, which no gate holds back; the moves
//   queue behind each step's writes, as user input does).
//
//   build/tests/digitiser/trivelm-contrast-timing [seconds per run, default 3]

#include "card_simulator.h"
#include "event_wait.h"
#include "frmAD9888.h"
#include "h_scroll_bar.h"
#include "link_clock.h"
#include "operation_runner.h"
#include "timing_tool.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Runs `hold` for the given time while the window is asked to repaint every 20 ms, then prints the
// steps (writes of 08H, one per step) the card received and the window's largest pauses.
void measure(const char* title, cardsim::CardSimulator& sim, digitiser::frmAD9888& editor, int seconds,
             const std::function<void()>& start, const std::function<void()>& stop) {
    sim.clearFrames();
    timingtool::RepaintWatch watch(&editor, 20);
    watch.start();
    start();
    timingtool::runFor(seconds * 1000);
    stop();
    watch.stop();
    testsupport::waitWithoutUserInput(200);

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
                static_cast<long long>(watch.paints.size()),
                static_cast<long long>(timingtool::largestGap(watch.paints)),
                static_cast<long long>(timingtool::largestGap(watch.requests)));
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    timingtool::useOwnSettings(home);
    QApplication app(argc, argv);
    const int seconds = timingtool::secondsArgument(argc, argv, 3);

    cardsim::CardSimulator sim;
    if (!timingtool::startSimulator(sim)) return 1;
    timingtool::DirectLink direct(sim);
    cardlink::DeviceLink& link = direct.link();

    // Gains with room to step up for the whole run.
    QByteArray chip = sim.digitiserRegisters();
    chip.replace(0x08, 3, QByteArray("\x14\x1E\x28", 3));
    sim.digitiserRegisters() = chip;
    digitiser::frmAD9888 editor;
    editor.show();
    {
        // Read as the registry's opening reads.
        testsupport::runOperation(&editor, [&editor] { return editor.readChipOnOpening(); });
    }
    editor.findChild<QCheckBox*>(QStringLiteral("ChkChange"))->click();
    auto* contrast = editor.findChild<HScrollBar*>(QStringLiteral("HScrlContrast"));
    testsupport::waitWithoutUserInput(200);

    const QPoint rightArrow(contrast->width() - 2, contrast->height() / 2);
    measure(
        "Right arrow of HScrlContrast held down:", sim, editor, seconds,
        [&] { QTest::mousePress(contrast, Qt::LeftButton, {}, rightArrow); },
        [&] { QTest::mouseRelease(contrast, Qt::LeftButton, {}, rightArrow); });

    // Shown as the presets list's Load shows it: an operation of the editor's, waited for to its end.
    testsupport::runOperation(&editor, [&editor, chip] { return editor.takeImage(chip); });
    testsupport::waitWithoutUserInput(200);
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
