// Measures the real windows' card operations against their fixed pauses, and how often each idle
// window wakes up. The whole program runs as the executable runs it (its main loop, its windows, the
// real clock wrapped by one that adds up the pauses asked for), against the card simulator program in
// a process of its own on a pseudo-terminal. Every operation is driven as a user drives it: a click on
// its menu item or button, the messages answered ahead of time.
//
//   build/tools/windowbench/trivelm-windowbench [--runs N] [--quiet-only | --busy-only] [--no-idle]
//                                               [--idle-only] [--only TEXT] [--gaps]
//
// Operations: wall time from the click until the last window work that followed the operation's last
// exchange, divided by the sum of the pauses asked for; min / median / max over the runs, once on a
// quiet machine and once with a busy-loop thread on every core. Idle: the voluntary and involuntary
// context switches of every thread of the program (/proc/self/task/*/status) per second, counted over
// 10 s that start 10.5 s after the last input, while the main loop's keep-alive runs. --gaps prints,
// for every run, where the time outside the pauses went.

#include "dialogs.h"
#include "frmStart.h"
#include "main_loop.h"
#include "measuring_clock.h"
#include "module_state.h"
#include "operation.h"
#include "program.h"
#include "program_windows.h"
#include "settings_store.h"
#include "timing_tool.h"
#include "window_registry.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using shell::MsgAnswer;
namespace windows = shell::windows;

constexpr char kFullCode[] = "BENCH1";
constexpr char kOmronFirmware[] = "15.0";
constexpr int kIdleBeforeMs = 10500; // the text cursor stops blinking after 10 s without input
constexpr int kIdleCountMs = 10000;
// Window work that follows an operation's click from the event loop (a window that reads the card
// once shown) counts as long as a pause comes within this time of the previous one.
constexpr int kSettleMs = 300;

// The card simulator program, on a link of its own.
class SimulatorProcess {
public:
    explicit SimulatorProcess(QString linkPath) : m_link(std::move(linkPath)) {}
    ~SimulatorProcess() { stop(); }

    bool start(const QStringList& options = {}) {
        stop();
        m_process.setProgram(
            QDir(QStringLiteral(TRIVELM_BUILD_DIR_PATH)).filePath(QStringLiteral("trivelm-cardsim")));
        m_process.setArguments(QStringList{QStringLiteral("--link"), m_link} + options);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000)) {
            std::fprintf(stderr, "the card simulator did not start: %s\n",
                         qPrintable(m_process.errorString()));
            return false;
        }
        m_process.readAll();
        return true;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    const QString& link() const { return m_link; }

private:
    QString m_link;
    QProcess m_process;
};

// Keeps every core busy with a spinning thread while it lives.
class BusyCores {
public:
    BusyCores() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    size_t count() const { return m_threads.size(); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Context switches of every thread of this process so far.
long long contextSwitches() {
    long long sum = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                sum += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return sum;
}

// Real time, adding up the pauses asked for and, while an operation is watched, noting when each
// pause began and ended.
class BenchClock : public cardlink::MeasuringClock {
public:
    const QElapsedTimer* watch = nullptr;
    std::vector<std::pair<qint64, qint64>> spans; // ns from the click

    // A pause: from its start to its end.
    int pauseInterval(int ms) override {
        m_from = watch ? watch->nsecsElapsed() : 0;
        return MeasuringClock::pauseInterval(ms);
    }
    void pauseEnded() override {
        if (watch) spans.emplace_back(m_from, watch->nsecsElapsed());
    }

private:
    qint64 m_from = 0;
};

double loadAverage() {
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct Ratios {
    std::vector<double> quiet, busy;
    qint64 pausesMs = 0;
};

struct Summary {
    double min = 0, median = 0, max = 0;
};

Summary summarise(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

// One measured operation: what is made ready unmeasured, the user's click, and what follows it.
struct Operation {
    QString name;
    std::function<void()> prepare;
    std::function<void()> click;
    std::function<void()> finish;
};

class Bench {
public:
    Bench(shell::Program& program, BenchClock& clock, SimulatorProcess& sim)
        : m_program(program), m_clock(clock), m_sim(sim) {}

    int runs = 5;
    bool quiet = true, busy = true, operations = true, idle = true, gaps = false;
    QString only;
    bool failed = false;

    // Plans every step; they run one after the other from the program's main loop.
    void plan() {
        step(0, [this] { giveFullAccess(); });
        if (operations) {
            if (quiet) {
                step(0, [this] { m_loadQuiet = loadAverage(); });
                planOperations(false);
            }
            if (busy) {
                step(0, [this] { m_busy = std::make_unique<BusyCores>(); });
                planOperations(true);
                step(0, [this] {
                    m_loadBusy = loadAverage();
                    m_busy.reset();
                });
            }
        }
        if (idle) planIdle();
        step(0, [this] {
            report();
            QTest::mouseClick(main().findChild<QPushButton*>(QStringLiteral("cmdExit")), Qt::LeftButton);
        });
    }

    void start() { next(); }

private:
    mainwindow::frmStart& main() { return timingtool::mainWindow(m_program); }
    QWidget* window(const char* name) { return shell::windowRegistry().find(QString::fromLatin1(name)); }

    void step(int delayMs, std::function<void()> work) { m_steps.push_back({delayMs, std::move(work)}); }

    void next() {
        if (m_steps.empty()) return;
        Step s = std::move(m_steps.front());
        m_steps.pop_front();
        QTimer::singleShot(s.delayMs, Qt::PreciseTimer, &main(), [this, work = std::move(s.work)] {
            if (!failed) work();
            if (failed) {
                m_steps.clear();
                report();
                mainwindow::frmStart& w = main();
                QTimer::singleShot(0, &w, [&w] { shell::Operation::start(&w, [&w] { return w.cmdExit_Click(); }); });
                return;
            }
            next();
        });
    }

    void fail(const QString& why) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        failed = true;
    }

    // Ctrl+Shift+E and the full access code: every menu item shows.
    void giveFullAccess() {
        shell::dialogs::answerNextInput(QString::fromLatin1(kFullCode));
        QTest::keyClick(&main(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    }

    // A click on a menu item: its menu opens and the item is clicked.
    void clickMenuItem(QWidget* owner, const char* name) {
        QAction* action = owner ? owner->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
        QMenu* menu = nullptr;
        if (action != nullptr)
            for (QObject* o : action->associatedObjects())
                if ((menu = qobject_cast<QMenu*>(o)) != nullptr) break;
        if (menu == nullptr || !action->isEnabled()) return fail(QStringLiteral("no menu item %1").arg(name));
        menu->popup(owner->mapToGlobal(QPoint(0, 0)));
        if (!QTest::qWaitForWindowExposed(menu))
            return fail(QStringLiteral("the menu of %1 did not open").arg(name));
        // The user's click on the item starts the operation: opening its menu before is not timed.
        if (m_clock.watch == &m_wall) m_wall.restart();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    void clickButton(QWidget* owner, const char* name) {
        auto* button = owner ? owner->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
        if (button == nullptr || !button->isEnabled()) return fail(QStringLiteral("no button %1").arg(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Opens a window through its menu item when it is not open, and lets its opening work end.
    void ensureOpen(const char* window, const char* menuItem) {
        if (this->window(window) != nullptr) return;
        clickMenuItem(&main(), menuItem);
        settle();
        if (this->window(window) == nullptr) fail(QStringLiteral("%1 did not open").arg(window));
    }

    void closeWindow(const char* name) {
        shell::windowRegistry().close(QString::fromLatin1(name));
        QCoreApplication::processEvents();
    }

    // Handles events until no pause has come for kSettleMs; the time at the end of the last event
    // pass that asked for a pause.
    qint64 settle(const QElapsedTimer* since = nullptr, qint64 end = 0) {
        QTimer tick;
        tick.start(5);
        qint64 seen = m_clock.pausedMs;
        QElapsedTimer quietFor;
        quietFor.start();
        while (quietFor.elapsed() < kSettleMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (m_clock.pausedMs != seen) {
                seen = m_clock.pausedMs;
                if (since != nullptr) end = since->nsecsElapsed();
                quietFor.restart();
            }
        }
        return end;
    }

    void measure(const Operation& op, bool underLoad) {
        shell::dialogs::clear();
        shell::dialogs::setUnattended(true);
        if (op.prepare) op.prepare();
        if (failed) return;
        settle();
        m_clock.pausedMs = 0;
        m_clock.spans.clear();
        QElapsedTimer& wall = m_wall;
        wall.start();
        m_clock.watch = &wall;
        op.click();
        const qint64 end = settle(&wall, wall.nsecsElapsed());
        m_clock.watch = nullptr;
        const qint64 paused = m_clock.pausedMs;
        if (gaps) printGaps(op.name, end, paused);
        if (failed) return;
        if (paused <= 0)
            return fail(QStringLiteral("%1: no pause was asked for; messages: %2")
                            .arg(op.name, shell::dialogs::shownMessages().join(QStringLiteral(" / "))));
        if (!cardlink::state().Connected) return fail(QStringLiteral("%1: the card was lost").arg(op.name));
        Ratios& r = m_ratios[op.name];
        if (std::find(m_order.begin(), m_order.end(), op.name) == m_order.end()) m_order.push_back(op.name);
        (underLoad ? r.busy : r.quiet).push_back(end / 1e6 / paused);
        r.pausesMs = paused;
        if (op.finish) op.finish();
    }

    // Where the time outside the pauses went: before the first pause, between pauses (the exchanges
    // themselves and the window's work between them), after the last; the largest gaps between.
    void printGaps(const QString& name, qint64 end, qint64 pausedMs) {
        const auto& spans = m_clock.spans;
        if (spans.empty()) return;
        std::vector<std::pair<qint64, size_t>> between;
        qint64 sum = 0;
        for (size_t i = 1; i < spans.size(); ++i) {
            between.emplace_back(spans[i].first - spans[i - 1].second, i);
            sum += between.back().first;
        }
        std::sort(between.rbegin(), between.rend());
        std::printf("%-32s %.4f: before %.2f ms, between %zu pauses %.2f ms, after %.2f ms; largest:",
                    qPrintable(name), end / 1e6 / pausedMs, spans.front().first / 1e6, spans.size(),
                    sum / 1e6, (end - spans.back().second) / 1e6);
        for (size_t i = 0; i < std::min<size_t>(4, between.size()); ++i)
            std::printf(" %.2f before pause %zu", between[i].first / 1e6, between[i].second);
        std::printf("\n");
    }

    // Restarts the simulator with these options and connects to it again.
    void replaceCard(const QStringList& options) {
        if (!m_sim.start(options)) return fail(QStringLiteral("the simulator did not restart"));
        clickButton(&main(), "cmdDisconnect");
        clickButton(&main(), "cmdConnect");
        settle();
    }

    std::vector<Operation> cardOperations() {
        const auto menu = [this](const char* owner, const char* item) {
            return [this, owner, item] { clickMenuItem(window(owner), item); };
        };
        const auto button = [this](const char* owner, const char* item) {
            return [this, owner, item] { clickButton(window(owner), item); };
        };
        const auto answers = [](std::initializer_list<MsgAnswer> answers) {
            return [list = std::vector<MsgAnswer>(answers)] {
                for (MsgAnswer a : list)
                    shell::dialogs::answerNextMessage(a);
            };
        };
        const auto close = [this](const char* name) { return [this, name] { closeWindow(name); }; };
        const auto open = [this](const char* name, const char* item) {
            return [this, name, item] { ensureOpen(name, item); };
        };
        return {
            {QStringLiteral("Read Autopresets"),
             [] { shell::dialogs::answerNextInput(QString::fromLatin1(mainwindow::kDefaultPage)); },
             menu(mainwindow::frmStart::kName, "mnuReadAutopresets"), close(windows::PresetDump)},
            {QStringLiteral("List of Presets: Load"),
             [=, this] {
                 open(windows::Presets, "mnuDatabase")();
                 answers({MsgAnswer::Yes, MsgAnswer::Ok})();
             },
             button(windows::Presets, "cmdLoad"), close(windows::Presets)},
            {QStringLiteral("Load Auto Presets"),
             answers({MsgAnswer::Ok, MsgAnswer::Ok}),
             menu(mainwindow::frmStart::kName, "mnuAutoPresets"),
             {}},
            {QStringLiteral("Card Memory: opening"), answers({MsgAnswer::Ok}),
             menu(mainwindow::frmStart::kName, "mnuCardMemory"), close(windows::CardMemory)},
            {QStringLiteral("Monitor Info: opening"),
             {},
             menu(mainwindow::frmStart::kName, "mnuReadMonInfo"),
             close(windows::MonitorInfo)},
            {QStringLiteral("Monitor Info: default DVI load"),
             [=, this] {
                 open(windows::MonitorInfo, "mnuReadMonInfo")();
                 answers({MsgAnswer::Ok, MsgAnswer::Ok, MsgAnswer::Ok})();
             },
             button(windows::MonitorInfo, "cmdDefault"), close(windows::MonitorInfo)},
            {QStringLiteral("Console: opening"),
             {},
             menu(mainwindow::frmStart::kName, "mnuDisplayAdj"),
             close(windows::Console)},
            {QStringLiteral("Transmitter: Read"),
             open(windows::Transmitter, "mnuTransmitter"),
             menu(windows::Transmitter, "mnuRead"),
             {}},
            {QStringLiteral("Transmitter: Load"), open(windows::Transmitter, "mnuTransmitter"),
             menu(windows::Transmitter, "mnuLoad"), close(windows::Transmitter)},
            {QStringLiteral("Digitiser: Read"),
             open(windows::Digitiser, "mnuPanel"),
             menu(windows::Digitiser, "mnuRead"),
             {}},
            {QStringLiteral("Digitiser: Load"), open(windows::Digitiser, "mnuPanel"),
             menu(windows::Digitiser, "mnuLoad"), close(windows::Digitiser)},
            {QStringLiteral("Old laser: Read"),
             open(windows::Laser, "mnuLaser"),
             button(windows::Laser, "cmdRead"),
             {}},
            {QStringLiteral("Old laser: Load"), open(windows::Laser, "mnuLaser"),
             button(windows::Laser, "cmdLoad"), close(windows::Laser)},
        };
    }

    std::vector<Operation> omronOperations() {
        return {
            {QStringLiteral("Omron laser: Read"),
             [this] { ensureOpen(windows::LaserOmron, "mnuLaser"); },
             [this] { clickButton(window(windows::LaserOmron), "cmdRead"); },
             {}},
            {QStringLiteral("Omron laser: Load"),
             [this] {
                 ensureOpen(windows::LaserOmron, "mnuLaser");
                 shell::dialogs::answerNextMessage(MsgAnswer::Ok);
             },
             [this] { clickButton(window(windows::LaserOmron), "cmdLoad"); },
             [this] { closeWindow(windows::LaserOmron); }},
        };
    }

    bool chosen(const QString& name) const {
        return only.isEmpty() || name.contains(only, Qt::CaseInsensitive);
    }

    void planOperations(bool underLoad) {
        for (const Operation& op : cardOperations())
            if (chosen(op.name))
                for (int i = 0; i < runs; ++i)
                    step(0, [this, op, underLoad] { measure(op, underLoad); });
        bool omron = false;
        for (const Operation& op : omronOperations())
            omron = omron || chosen(op.name);
        if (!omron) return;
        step(0, [this] { replaceCard({QStringLiteral("--firmware"), QString::fromLatin1(kOmronFirmware)}); });
        for (const Operation& op : omronOperations())
            if (chosen(op.name))
                for (int i = 0; i < runs; ++i)
                    step(0, [this, op, underLoad] { measure(op, underLoad); });
        step(0, [this] { replaceCard({}); });
    }

    // Each window open alone: no input for 10.5 s, then the wake-ups over 10 s.
    void planIdle() {
        struct Idle {
            const char* caption;
            const char* window; // nullptr: the main window alone
            const char* menuItem;
            bool omron;
        };
        static const Idle kWindows[] = {
            {"Main window", nullptr, nullptr, false},
            {"Read Autopresets", windows::PresetDump, "mnuReadAutopresets", false},
            {"List of Presets", windows::Presets, "mnuDatabase", false},
            {"Card Memory", windows::CardMemory, "mnuCardMemory", false},
            {"Card Status", windows::Status, "mnuParams", false},
            {"Monitor Info", windows::MonitorInfo, "mnuReadMonInfo", false},
            {"Console", windows::Console, "mnuDisplayAdj", false},
            {"Transmitter", windows::Transmitter, "mnuTransmitter", false},
            {"Digitiser", windows::Digitiser, "mnuPanel", false},
            {"Old laser", windows::Laser, "mnuLaser", false},
            {"Omron laser", windows::LaserOmron, "mnuLaser", true},
        };
        bool omron = false;
        for (const Idle& w : kWindows) {
            if (!chosen(QString::fromLatin1(w.caption))) continue;
            if (w.omron && !omron) {
                omron = true;
                step(0, [this] {
                    replaceCard({QStringLiteral("--firmware"), QString::fromLatin1(kOmronFirmware)});
                });
            }
            step(0, [this, w] {
                shell::dialogs::clear();
                shell::dialogs::setUnattended(true);
                if (w.window != nullptr && std::string_view(w.window) == windows::PresetDump)
                    shell::dialogs::answerNextInput(QString::fromLatin1(mainwindow::kDefaultPage));
                if (w.window != nullptr) ensureOpen(w.window, w.menuItem);
                QWidget* shown = w.window ? window(w.window) : &main();
                if (shown == nullptr) return;
                shown->activateWindow();
                QApplication::setActiveWindow(shown);
            });
            step(kIdleBeforeMs, [this] {
                m_idleClock.start();
                m_idleSwitches = contextSwitches();
            });
            step(kIdleCountMs, [this, w] {
                const long long switches = contextSwitches() - m_idleSwitches;
                m_idle.push_back({QString::fromLatin1(w.caption), switches * 1000.0 / m_idleClock.elapsed()});
                if (w.window != nullptr) closeWindow(w.window);
            });
        }
        if (omron) step(0, [this] { replaceCard({}); });
    }

    void report() {
        if (!m_order.empty()) {
            std::printf("\nwall time / sum of pauses, %d runs (busy: a spinning thread on each of %u cores); "
                        "load average %.1f at the quiet start, %.1f at the busy end\n",
                        runs, std::max(1u, std::thread::hardware_concurrency()), m_loadQuiet, m_loadBusy);
            std::printf("%-32s %8s | %-26s | %-26s\n", "operation", "pauses", "quiet min / median / max",
                        "busy min / median / max");
            for (const QString& name : m_order) {
                const Ratios& r = m_ratios[name];
                const Summary q = summarise(r.quiet), b = summarise(r.busy);
                std::printf("%-32s %6lld ms | %.4f  %.4f  %.4f | %.4f  %.4f  %.4f\n", qPrintable(name),
                            static_cast<long long>(r.pausesMs), q.min, q.median, q.max, b.min, b.median,
                            b.max);
            }
        }
        if (!m_idle.empty()) {
            std::printf("\nidle wake-ups per second (context switches of all threads, %d s from %.1f s "
                        "after the last input)\n",
                        kIdleCountMs / 1000, kIdleBeforeMs / 1000.0);
            for (const auto& [caption, rate] : m_idle)
                std::printf("%-32s %6.2f\n", qPrintable(caption), rate);
        }
        std::fflush(stdout);
    }

    struct Step {
        int delayMs;
        std::function<void()> work;
    };

    shell::Program& m_program;
    BenchClock& m_clock;
    QElapsedTimer m_wall; // an operation's wall time, from the user's click
    SimulatorProcess& m_sim;
    std::deque<Step> m_steps;
    std::unique_ptr<BusyCores> m_busy;
    std::map<QString, Ratios> m_ratios;
    std::vector<QString> m_order;
    std::vector<std::pair<QString, double>> m_idle;
    QElapsedTimer m_idleClock;
    double m_loadQuiet = -1, m_loadBusy = -1;
    long long m_idleSwitches = 0;
};

QString hashedCode(const QByteArray& salt, const QByteArray& code) {
    return QString::fromLatin1(salt + ':' +
                               QCryptographicHash::hash(salt + code, QCryptographicHash::Sha256).toHex());
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // a line is kept even when a later run fails
    QTemporaryDir home;
    timingtool::useOwnSettings(home);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    int runs = 5;
    bool quiet = true, busy = true, operations = true, idle = true, gaps = false;
    QString only;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--quiet-only")) {
            busy = false;
        } else if (args[i] == QLatin1String("--busy-only")) {
            quiet = false;
        } else if (args[i] == QLatin1String("--no-idle")) {
            idle = false;
        } else if (args[i] == QLatin1String("--idle-only")) {
            operations = false;
        } else if (args[i] == QLatin1String("--gaps")) {
            gaps = true;
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            only = args[++i];
        } else {
            std::fprintf(stderr, "usage: trivelm-windowbench [--runs N] [--quiet-only | --busy-only] "
                                 "[--no-idle] [--idle-only] [--only TEXT] [--gaps]\n");
            return 2;
        }
    }

    const QString buildDir = QStringLiteral(TRIVELM_BUILD_DIR_PATH);
    SimulatorProcess sim(home.filePath(QStringLiteral("card")));
    if (!sim.start()) return 1;
    timingtool::prepareProgram(home, sim.link(), buildDir);
    {
        QSettings defaults(home.filePath(QString::fromLatin1(shell::kDefaultsFileName)),
                           QSettings::IniFormat);
        defaults.setValue(QStringLiteral("AccessCodes/Full"),
                          hashedCode("b3e1c47a90d25f86e3b1a4c7d02e9f58", kFullCode));
    }
    registerProgramWindows(shell::windowRegistry());
    BenchClock clock;
    shell::Program program(
        timingtool::programOptions(home, QDir(buildDir).filePath(QStringLiteral("DBDefaults.MDB")), clock));
    if (!timingtool::startProgram(program)) return 1;
    Bench bench(program, clock, sim);
    bench.runs = runs;
    bench.quiet = quiet;
    bench.busy = busy;
    bench.operations = operations;
    bench.idle = idle;
    bench.only = only;
    bench.gaps = gaps;
    bench.plan();
    bench.start();
    program.runMainLoop();
    return bench.failed ? 1 : 0;
}
