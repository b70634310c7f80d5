// Runs a whole "Load &Auto Presets" of the default database against the card simulator in real time
// and prints how long it took beyond the fixed pauses it asked for, and how steadily the main window
// repainted meanwhile (it is asked to repaint every 50 ms).
//
//   build/tests/shell/trivelm-preset-loading-timing

#include "card_simulator.h"
#include "command_gate.h"
#include "dialogs.h"
#include "frmStart.h"
#include "module_state.h"
#include "operation_runner.h"
#include "program.h"
#include "timing_tool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QTemporaryDir home;
    timingtool::useOwnSettings(home);
    QApplication app(argc, argv);

    const QString buildDir = QStringLiteral(TRIVELM_BUILD_DIR_PATH);
    cardsim::CardSimulator sim;
    if (!timingtool::startSimulator(sim, home.filePath(QStringLiteral("card")))) return 1;
    timingtool::prepareProgram(home, sim.devicePath(), buildDir);
    timingtool::MeasuringClock clock;
    shell::Program program(
        timingtool::programOptions(home, QDir(buildDir).filePath(QStringLiteral("DBDefaults.MDB")), clock));
    if (!timingtool::startProgram(program)) return 1;

    mainwindow::frmStart& window = timingtool::mainWindow(program);
    timingtool::RepaintWatch watch(window.centralWidget(), 50);

    shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
    clock.pausedMs = 0;
    watch.start();
    QElapsedTimer elapsed;
    elapsed.start();
    {
        // Run as a click on the menu item runs it, where it stands.
        testsupport::runOperation(&window, [&window] { return window.mnuAutoPresets_Click(); });
    }
    const qint64 took = elapsed.elapsed();
    watch.stop();

    int records = 0;
    for (const cardsim::FrameRecord& f : sim.frames())
        if (f.bytes.startsWith("WRDB")) ++records;
    const qint64 longestGap = timingtool::largestGap(watch.paints);

    const QStringList messages = shell::dialogs::shownMessages();
    std::printf("ending:            %s\n", qPrintable(messages.value(messages.size() - 1)));
    std::printf("memory writes:     %d (records and the stamp)\n", records);
    std::printf("fixed pauses:      %lld ms\n", static_cast<long long>(clock.pausedMs));
    std::printf("took:              %lld ms\n", static_cast<long long>(took));
    std::printf("beyond the pauses: %lld ms (%.2f %%)\n", static_cast<long long>(took - clock.pausedMs),
                100.0 * static_cast<double>(took - clock.pausedMs) / static_cast<double>(clock.pausedMs));
    std::printf("repaints:          %lld, longest gap %lld ms\n", static_cast<long long>(watch.paints.size()),
                static_cast<long long>(longestGap));
    return 0;
}
