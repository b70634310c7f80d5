// Runs one preset Load from the list of presets against the card simulator in real time and prints
// how long it took beyond the fixed pauses it asked for, per exchange, and how steadily the list
// repainted meanwhile (it is asked to repaint every 50 ms).
//
//   build/tests/presets/trivelm-presets-load-timing

#include "card_simulator.h"
#include "command_gate.h"
#include "dialogs.h"
#include "frmSettings.h"
#include "frmStart.h"
#include "module_state.h"
#include "operation.h"
#include "operation_runner.h"
#include "presets_windows.h"
#include "program.h"
#include "timing_tool.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QTemporaryDir home;
    timingtool::useOwnSettings(home);
    QApplication app(argc, argv);

    const QString buildDir = QStringLiteral(TRIVELM_BUILD_DIR_PATH);
    cardsim::CardSimulator sim;
    if (!timingtool::startSimulator(sim, home.filePath(QStringLiteral("card")))) return 1;
    sim.setMode(QStringLiteral("1024x768x60"));
    timingtool::prepareProgram(home, sim.devicePath(), buildDir);
    presets::registerPresetsWindows();
    timingtool::MeasuringClock clock;
    shell::Program program(
        timingtool::programOptions(home, QDir(buildDir).filePath(QStringLiteral("DBDefaults.MDB")), clock));
    if (!timingtool::startProgram(program)) return 1;

    {
        // Run as a click on the menu item runs it, where it stands.
        mainwindow::frmStart* main = &timingtool::mainWindow(program);
        testsupport::runOperation(main, [main] { return main->mnuDatabase_Click(); });
    }
    auto* list = shell::windowRegistry().findAs<presets::frmSettings>(QStringLiteral("frmSettings"));
    if (list == nullptr) return 1;
    {
        // The opening's read, as an operation of the list's (done already when the menu opened it).
        testsupport::runOperation(list, [list] { return list->readCardOnOpening(); });
    }
    timingtool::RepaintWatch watch(list->centralWidget(), 50);

    sim.clearFrames();
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
    clock.pausedMs = 0;
    watch.start();
    QElapsedTimer elapsed;
    elapsed.start();
    list->findChild<QPushButton*>(QStringLiteral("cmdLoad"))->click();
    const qint64 took = elapsed.elapsed();
    watch.stop();

    const int exchanges = static_cast<int>(sim.frames().size());
    const qint64 longestGap = timingtool::largestGap(watch.paints);
    std::printf("exchanges:         %d\n", exchanges);
    const qint64 start = sim.elapsedMs() - took;
    for (const cardsim::FrameRecord& f : sim.frames())
        std::printf("  frame at %5lld ms: %.4s, %lld bytes\n", static_cast<long long>(f.atMs - start),
                    f.bytes.constData(), static_cast<long long>(f.bytes.size()));
    std::printf("fixed pauses:      %lld ms\n", static_cast<long long>(clock.pausedMs));
    std::printf("took:              %lld ms\n", static_cast<long long>(took));
    std::printf("beyond the pauses: %lld ms, %.2f ms per exchange\n",
                static_cast<long long>(took - clock.pausedMs),
                exchanges > 0 ? static_cast<double>(took - clock.pausedMs) / exchanges : 0.0);
    std::printf("repaints:          %lld, longest gap %lld ms\n", static_cast<long long>(watch.paints.size()),
                static_cast<long long>(longestGap));
    return 0;
}
