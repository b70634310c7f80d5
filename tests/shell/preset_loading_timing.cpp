// Runs a whole "Load &Auto Presets" of the default database against the card simulator in real time
// and prints how long it took beyond the fixed pauses it asked for, and how steadily the main window
// repainted meanwhile (it is asked to repaint every 50 ms).
//
//   build/tests/shell/trivelm-preset-loading-timing

#include "card_simulator.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmStart.h"
#include "link_clock.h"
#include "module_state.h"
#include "program.h"
#include "settings_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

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

} // namespace

int main(int argc, char** argv) {
    // Settings of its own: the user's real settings are never read or written.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Trivelm"));

    const QString buildDir = QStringLiteral(TRIVELM_BUILD_DIR_PATH);
    cardsim::CardSimulator sim;
    if (!sim.start(home.filePath(QStringLiteral("card")))) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    QSettings shipped(QDir(buildDir).filePath(QString::fromLatin1(shell::kDefaultsFileName)),
                      QSettings::IniFormat);
    {
        QSettings defaults(home.filePath(QString::fromLatin1(shell::kDefaultsFileName)),
                           QSettings::IniFormat);
        defaults.setValue(QStringLiteral("Database/Key"), shipped.value(QStringLiteral("Database/Key")));
        defaults.setValue(QStringLiteral("StartUp/PortDevice"), sim.devicePath());
    }
    shell::SettingsStore(home.path()).storePort(3);

    shell::dialogs::setUnattended(true);
    MeasuringClock clock;
    shell::ProgramOptions options;
    options.defaultsDir = home.path();
    options.databasePath = QDir(buildDir).filePath(QStringLiteral("DBDefaults.MDB"));
    options.clock = &clock;
    shell::Program program(options);
    program.startUp();
    if (!cardlink::state().Connected || cardlink::state().Db == nullptr) {
        std::fprintf(stderr, "no card or no database\n");
        return 1;
    }

    shell::frmStart& window = program.mainWindow();
    PaintWatch watch;
    window.centralWidget()->installEventFilter(&watch);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, window.centralWidget(), qOverload<>(&QWidget::update));
    repaint.start(50);

    shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
    clock.pausedMs = 0;
    watch.clock.start();
    QElapsedTimer elapsed;
    elapsed.start();
    window.mnuAutoPresets_Click();
    const qint64 took = elapsed.elapsed();
    repaint.stop();

    int records = 0;
    for (const cardsim::FrameRecord& f : sim.frames())
        if (f.bytes.startsWith("WRDB")) ++records;
    qint64 longestGap = 0;
    for (int i = 1; i < watch.paints.size(); ++i)
        longestGap = std::max(longestGap, watch.paints[i] - watch.paints[i - 1]);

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
