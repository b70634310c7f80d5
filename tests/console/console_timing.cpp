// Holds the console's value-bar arrows in real time against the card simulator and prints, per bar,
// how many steps reached the card, the time between steps beyond the bar's 200 ms repeat and the
// step's own pauses (the overhead of a step), and the longest pause in the window's repainting (it is
// asked to repaint every 20 ms).
//
//   build/tests/console/trivelm-console-timing [seconds per bar, default 3]

#include "card_simulator.h"
#include "event_wait.h"
#include "frmConsole.h"
#include "link_clock.h"
#include "module_state.h"
#include "operation.h"
#include "operation_runner.h"
#include "shell_state.h"
#include "timing_tool.h"
#include "ucScrollChange.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <numeric>

namespace {

constexpr int kRepeatMs = 200;          // a held arrow's step after the previous step's handler returned
constexpr int kWritePausesMs = 10 + 40; // one register write

struct HeldBar {
    const char* name;
    int selector;
    int firstRegister; // the register a step writes first
    int writes;        // register writes per step
    int pauseFirstMs;  // the step's own pause before writing
};

void measure(const HeldBar& held, cardsim::CardSimulator& sim, console::frmConsole& console, int seconds) {
    auto* bar = console.findChild<ucScrollChange*>(QString::fromLatin1(held.name));
    auto* arrow = bar->findChild<QLabel*>(QStringLiteral("imRite"));
    sim.clearFrames();
    timingtool::RepaintWatch watch(&console, 20);
    watch.start();
    QTest::mousePress(arrow, Qt::LeftButton);
    timingtool::runFor(seconds * 1000);
    QTest::mouseRelease(arrow, Qt::LeftButton);
    watch.stop();
    testsupport::waitWithoutUserInput(300);

    QList<qint64> steps;
    QList<qint64> inStep; // from one write of a step to the next: 40 ms after, 10 ms before, and overhead
    const QByteArray first = QByteArray("WREE") + char(held.selector) + char(held.firstRegister);
    qint64 previous = -1;
    for (const cardsim::FrameRecord& f : sim.frames()) {
        if (f.bytes.size() != 7 || !f.bytes.startsWith("WREE")) continue;
        if (f.bytes.startsWith(first))
            steps << f.atMs;
        else if (previous >= 0)
            inStep << f.atMs - previous;
        previous = f.atMs;
    }
    // The first repeat comes 600 ms after the press; the steady pace follows from the second step on.
    double period = 0;
    if (steps.size() > 2) period = double(steps.last() - steps[1]) / double(steps.size() - 2);
    const double own = kRepeatMs + held.pauseFirstMs + held.writes * kWritePausesMs;
    std::printf("%s held right (%d write%s per step):\n", held.name, held.writes, held.writes > 1 ? "s" : "");
    std::printf("  steps on the card: %lld in %d s (%.2f per s)\n", static_cast<long long>(steps.size()),
                seconds, double(steps.size()) / seconds);
    std::printf("  time between steps: %.1f ms = %.0f ms repeat and pauses + %.2f ms overhead\n", period, own,
                period - own);
    if (!inStep.isEmpty()) {
        const double mean = double(std::accumulate(inStep.begin(), inStep.end(), qint64(0))) / inStep.size();
        std::printf("  from one write of a step to the next: %.2f ms = %d ms pauses + %.2f ms overhead\n",
                    mean, kWritePausesMs, mean - kWritePausesMs);
    }
    std::printf("  repaints: %lld, longest gap %lld ms\n", static_cast<long long>(watch.paints.size()),
                static_cast<long long>(timingtool::largestGap(watch.paints)));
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
    shell::ShellState& st = shell::shellState();
    // A console opened for a named resolution: live, its ranges from the card alone.
    st.SelectedPresetName = QStringLiteral("1024x768x60");
    st.DemoMode = 0;
    QByteArray chip = sim.digitiserRegisters();
    chip[0x04] = 0; // phase with room to step up
    chip[0x08] = chip[0x09] = chip[0x0A] = char(255);
    sim.digitiserRegisters() = chip;

    console::frmConsole console;
    // Loaded as the presets list has it load: an operation of the console's, waited for to its end.
    testsupport::runOperation(&console, [&console] { return console.reloadFromCard(); });
    console.show();
    testsupport::waitWithoutUserInput(200);
    if (console::consoleFields().Active == 0) {
        std::fprintf(stderr, "the console did not go live\n");
        return 1;
    }
    const HeldBar bars[] = {
        {"ucScrlPhase", 32, 0x04, 1, 1},
        {"ucScrlHPoz", 96, 0x32, 2, 0},
        {"ucScrlContrast", 32, 0x08, 3, 0},
    };
    for (const HeldBar& held : bars)
        measure(held, sim, console, seconds);

    cardlink::setDeviceLink(nullptr);
    return 0;
}
