// Runs the monitor data window's card work against the card simulator in real time and prints, for
// reading one and two blocks, writing a built-in block (with the read-back that follows) and
// importing a two-block file, how long each exchange took beyond its fixed pauses, and how the
// progress window kept up meanwhile.
//
//   build/tests/service/trivelm-monitor-timing

#include "card_simulator.h"
#include "command_gate.h"
#include "dialogs.h"
#include "frmReadEEMon.h"
#include "frmStart.h"
#include "frmWait.h"
#include "module_state.h"
#include "operation.h"
#include "operation_runner.h"
#include "program.h"
#include "service_windows.h"
#include "timing_tool.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Notes when the progress window paints and which values its bar showed.
class WaitWatch : public QObject {
public:
    QElapsedTimer clock;
    QList<qint64> paints;
    QList<int> values;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (auto* bar = qobject_cast<QProgressBar*>(watched);
                bar != nullptr && bar->window() == shell::waitWindow()) {
                paints << clock.elapsed();
                if (values.isEmpty() || values.back() != bar->value()) values << bar->value();
            }
        }
        return false;
    }
    void reset() {
        paints.clear();
        values.clear();
        clock.start();
    }
};

int exchanges(const cardsim::CardSimulator& sim, int from) {
    return static_cast<int>(sim.frames().size()) - from;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    timingtool::useOwnSettings(home);
    QApplication app(argc, argv);

    cardsim::CardSimulator sim;
    if (!timingtool::startSimulator(sim, home.filePath(QStringLiteral("card")))) return 1;
    timingtool::prepareProgram(home, sim.devicePath());
    service::registerServiceWindows();
    timingtool::MeasuringClock clock;
    shell::Program program(
        timingtool::programOptions(home, home.filePath(QStringLiteral("none.MDB")), clock));
    program.startUp();
    if (!cardlink::state().Connected) {
        std::fprintf(stderr, "no card\n");
        return 1;
    }
    WaitWatch watch;
    app.installEventFilter(&watch);
    mainwindow::frmStart& main = timingtool::mainWindow(program);
    // A command returns once its operation has ended, so that each measure takes the whole of it.
    shell::Operation::setStartHook([](shell::Operation* op) { testsupport::untilEnded(op); });

    const auto measure = [&](const char* name, const std::function<void()>& work) {
        const int before = static_cast<int>(sim.frames().size());
        clock.pausedMs = 0;
        watch.reset();
        QElapsedTimer elapsed;
        elapsed.start();
        work();
        const qint64 took = elapsed.elapsed();
        const int n = exchanges(sim, before);
        QStringList values;
        for (int v : watch.values)
            values << QString::number(v);
        std::printf("%-34s %2d exchanges, pauses %6lld ms, took %6lld ms, beyond %.2f ms per exchange; "
                    "progress window: %lld paints, longest gap %lld ms, bar %s\n",
                    name, n, static_cast<long long>(clock.pausedMs), static_cast<long long>(took),
                    n > 0 ? static_cast<double>(took - clock.pausedMs) / n : 0.0,
                    static_cast<long long>(watch.paints.size()),
                    static_cast<long long>(timingtool::largestGap(watch.paints)),
                    qPrintable(values.join(QLatin1Char(' '))));
    };
    const auto monitorWindow = [] {
        return shell::windowRegistry().findAs<service::frmReadEEMon>(
            QString::fromLatin1(service::frmReadEEMon::kName));
    };
    // A command of a window, run as its click runs it.
    const auto runOn = [](auto* w, auto command) {
        testsupport::runOperation(w, [w, command] { return (w->*command)(); });
    };
    const auto runCommand = [&](shell::Op (service::frmReadEEMon::*command)()) { runOn(monitorWindow(), command); };
    const auto openMonitorWindow = [&] { runOn(&main, &mainwindow::frmStart::mnuReadMonInfo_Click); };
    const auto closeMonitorWindow = [&] {
        shell::windowRegistry().close(QString::fromLatin1(service::frmReadEEMon::kName));
        QCoreApplication::processEvents();
    };

    // The opening also makes and shows the window; Refresh on a transmitter card only reads.
    sim.edid()[126] = 0;
    measure("opening, one block", openMonitorWindow);
    measure("reading one block (Refresh)", [&] { runCommand(&service::frmReadEEMon::mnuRefresh_Click); });
    closeMonitorWindow();
    sim.edid()[126] = 1;
    measure("opening, two blocks", openMonitorWindow);
    measure("reading two blocks (Refresh)", [&] { runCommand(&service::frmReadEEMon::mnuRefresh_Click); });
    closeMonitorWindow();
    sim.edid()[126] = 0;
    openMonitorWindow();
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
    measure("writing one block and reading back",
            [&] { runCommand(&service::frmReadEEMon::cmdDefault_Click); });
    closeMonitorWindow();

    const QString file = home.filePath(QStringLiteral("two.bin"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(256, '\x5A'));
    }
    shell::dialogs::answerNextFile(file);
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
    measure("writing two blocks (import)", [&] { runOn(&main, &mainwindow::frmStart::mnuFile2Mem_Click); });
    return 0;
}
