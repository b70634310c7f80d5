// Runs the monitor data window's card work against the card simulator in real time and prints, for
// reading one and two blocks, writing a built-in block (with the read-back that follows) and
// importing a two-block file, how long each exchange took beyond its fixed pauses, and how the
// progress window kept up meanwhile.
//
//   build/tests/service/trivelm-monitor-timing

#include "card_simulator.h"
#include "dialogs.h"
#include "frmReadEEMon.h"
#include "frmStart.h"
#include "frmWait.h"
#include "link_clock.h"
#include "module_state.h"
#include "monitor_windows.h"
#include "program.h"
#include "settings_store.h"
#include "window_registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Real time, adding up the pauses it was asked for.
class MeasuringClock : public cardlink::RealClock {
public:
    qint64 pausedMs = 0;
    void pause(int ms) override {
        pausedMs += ms;
        cardlink::RealClock::pause(ms);
    }
};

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
    qint64 longestGap() const {
        qint64 gap = 0;
        for (int i = 1; i < paints.size(); ++i)
            gap = std::max(gap, paints[i] - paints[i - 1]);
        return gap;
    }
};

int exchanges(const cardsim::CardSimulator& sim, int from) {
    return static_cast<int>(sim.frames().size()) - from;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Trivelm"));

    cardsim::CardSimulator sim;
    if (!sim.start(home.filePath(QStringLiteral("card")))) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    {
        QSettings defaults(home.filePath(QString::fromLatin1(shell::kDefaultsFileName)),
                           QSettings::IniFormat);
        defaults.setValue(QStringLiteral("StartUp/PortDevice"), sim.devicePath());
    }
    shell::SettingsStore(home.path()).storePort(3);
    service::registerMonitorWindow();
    shell::dialogs::setUnattended(true);
    MeasuringClock clock;
    shell::ProgramOptions options;
    options.defaultsDir = home.path();
    options.databasePath = home.filePath(QStringLiteral("none.MDB"));
    options.clock = &clock;
    shell::Program program(options);
    program.startUp();
    if (!cardlink::state().Connected) {
        std::fprintf(stderr, "no card\n");
        return 1;
    }
    WaitWatch watch;
    app.installEventFilter(&watch);
    shell::frmStart& main = program.mainWindow();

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
                    static_cast<long long>(watch.paints.size()), static_cast<long long>(watch.longestGap()),
                    qPrintable(values.join(QLatin1Char(' '))));
    };
    const auto monitorWindow = [] {
        return shell::windowRegistry().findAs<service::frmReadEEMon>(
            QString::fromLatin1(service::frmReadEEMon::kName));
    };
    const auto closeMonitorWindow = [&] {
        shell::windowRegistry().closeNow(QString::fromLatin1(service::frmReadEEMon::kName));
        QCoreApplication::processEvents();
    };

    // The opening also makes and shows the window; Refresh on a transmitter card only reads.
    sim.edid()[126] = 0;
    measure("opening, one block", [&] { main.mnuReadMonInfo_Click(); });
    measure("reading one block (Refresh)", [&] { monitorWindow()->mnuRefresh_Click(); });
    closeMonitorWindow();
    sim.edid()[126] = 1;
    measure("opening, two blocks", [&] { main.mnuReadMonInfo_Click(); });
    measure("reading two blocks (Refresh)", [&] { monitorWindow()->mnuRefresh_Click(); });
    closeMonitorWindow();
    sim.edid()[126] = 0;
    main.mnuReadMonInfo_Click();
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
    measure("writing one block and reading back", [&] { monitorWindow()->cmdDefault_Click(); });
    closeMonitorWindow();

    const QString file = home.filePath(QStringLiteral("two.bin"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(256, '\x5A'));
    }
    shell::dialogs::answerNextFile(file);
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
    measure("writing two blocks (import)", [&] { main.mnuFile2Mem_Click(); });
    return 0;
}
