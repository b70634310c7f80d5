/*
 * Shared start-up and measuring helpers for the hand-run timing tools. prepareProgram writes a
 * defaults file into the temporary home, and programOptions points the program's defaults
 * directory at that same home, so the program reads the device path written there. startProgram
 * then pumps events until no operation is running, and reports whether a card and database were
 * found. RepaintWatch keeps a single clock for both lists, so each paint time can be compared with
 * the repaint requests before it.
 */
#include "timing_tool.h"

#include "card_simulator.h"
#include "dialogs.h"
#include "main_window_maker.h"
#include "module_state.h"
#include "program.h"
#include "settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace timingtool {

RepaintWatch::RepaintWatch(QWidget* widget, int everyMs) : m_widget(widget), m_everyMs(everyMs) {
    QObject::connect(&m_repaint, &QTimer::timeout, this, [this] {
        // The request time is taken before update(), which only schedules a paint; the paint is
        // noted later by eventFilter on the same clock.
        requests << clock.elapsed();
        m_widget->update();
    });
    m_widget->installEventFilter(this);
}

void RepaintWatch::start() {
    clock.start();
    m_repaint.start(m_everyMs);
}

void RepaintWatch::stop() {
    m_repaint.stop();
    m_widget->removeEventFilter(this);
}

bool RepaintWatch::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) paints << clock.elapsed();
    // Returning false lets the paint reach the widget, so watching never stops it from being
    // drawn.
    return false;
}

qint64 largestGap(QList<qint64> times) {
    // Sorting a copy accepts times in any order: {30, 10, 50} becomes 10, 30, 50, giving a gap of
    // 20.
    std::sort(times.begin(), times.end());
    qint64 gap = 0;
    for (int i = 1; i < times.size(); ++i)
        gap = std::max(gap, times[i] - times[i - 1]);
    return gap;
}

void useOwnSettings(const QTemporaryDir& home) {
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

int secondsArgument(int argc, char** argv, int fallback) {
    // A non-numeric or zero argument gives toInt 0, which is raised to 1.
    return argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : fallback;
}

void runFor(int ms) {
    QElapsedTimer run;
    run.start();
    // Each processEvents call is capped at 5 ms so the elapsed check runs often and the run ends
    // close to ms.
    while (run.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool startSimulator(cardsim::CardSimulator& sim, const QString& linkPath) {
    if (sim.start(linkPath)) return true;
    std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
    return false;
}

void prepareProgram(const QTemporaryDir& home, const QString& devicePath, const QString& shippedDefaultsDir) {
    QCoreApplication::setApplicationName(QStringLiteral("Trivelm"));
    {
        QSettings defaults(home.filePath(QString::fromLatin1(shell::kDefaultsFileName)),
                           QSettings::IniFormat);
        if (!shippedDefaultsDir.isEmpty()) {
            QSettings shipped(
                QDir(shippedDefaultsDir).filePath(QString::fromLatin1(shell::kDefaultsFileName)),
                QSettings::IniFormat);
            // A whole defaults file, so that the program starts without telling what one lacks.
            for (const char* key : {"Database/Key", "AccessCodes/Service", "AccessCodes/Full"})
                defaults.setValue(QLatin1String(key), shipped.value(QLatin1String(key)));
        }
        defaults.setValue(QStringLiteral("StartUp/PortDevice"), devicePath);
    }
    shell::SettingsStore(home.path()).storePort(3);
    shell::dialogs::setUnattended(true);
    mainwindow::registerMainWindow();
}

shell::ProgramOptions programOptions(const QTemporaryDir& home, const QString& databasePath,
                                     cardlink::LinkClock& clock) {
    shell::ProgramOptions options;
    options.defaultsDir = home.path();
    options.databasePath = databasePath;
    options.clock = &clock;
    return options;
}

bool startProgram(shell::Program& program) {
    program.startUp();
    // Start-up's steps run from the event loop.
    QElapsedTimer waited;
    waited.start();
    // Waits at most 10 s for the start-up operation to finish.
    while (shell::Operation::running() != nullptr && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (cardlink::state().Connected && cardlink::state().Db != nullptr) return true;
    std::fprintf(stderr, "no card or no database\n");
    return false;
}

mainwindow::frmStart& mainWindow(shell::Program& program) {
    // A main window that is not an frmStart makes the reference dynamic_cast throw std::bad_cast.
    return dynamic_cast<mainwindow::frmStart&>(program.mainWindow());
}

// m_transport and m_clock are declared before m_link, so they are built before m_link takes them.
DirectLink::DirectLink(const cardsim::CardSimulator& sim) : m_link(m_transport, m_clock) {
    m_transport.setDevice(sim.devicePath());
    cardlink::setDeviceLink(&m_link);
    shell::connectControlsToLink();
    cardlink::state().Connected = true;
}

DirectLink::~DirectLink() {
    cardlink::setDeviceLink(nullptr);
}

} // namespace timingtool
