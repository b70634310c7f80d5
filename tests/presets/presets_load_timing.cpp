// Runs one preset Load from the list of presets against the card simulator in real time and prints
// how long it took beyond the fixed pauses it asked for, per exchange, and how steadily the list
// repainted meanwhile (it is asked to repaint every 50 ms).
//
//   build/tests/presets/trivelm-presets-load-timing

#include "card_simulator.h"
#include "dialogs.h"
#include "frmSettings.h"
#include "frmStart.h"
#include "link_clock.h"
#include "module_state.h"
#include "presets_windows.h"
#include "program.h"
#include "settings_store.h"
#include "window_registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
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
    sim.setMode(QStringLiteral("1024x768x60"));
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
    presets::registerPresetsWindows();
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

    program.mainWindow().mnuDatabase_Click();
    auto* list = shell::windowRegistry().findAs<presets::frmSettings>(QStringLiteral("frmSettings"));
    if (list == nullptr) return 1;
    list->readCardOnOpening();
    PaintWatch watch;
    list->centralWidget()->installEventFilter(&watch);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, list->centralWidget(), qOverload<>(&QWidget::update));
    repaint.start(50);

    sim.clearFrames();
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
    clock.pausedMs = 0;
    watch.clock.start();
    QElapsedTimer elapsed;
    elapsed.start();
    list->findChild<QPushButton*>(QStringLiteral("cmdLoad"))->click();
    const qint64 took = elapsed.elapsed();
    repaint.stop();

    const int exchanges = static_cast<int>(sim.frames().size());
    qint64 longestGap = 0;
    for (int i = 1; i < watch.paints.size(); ++i)
        longestGap = std::max(longestGap, watch.paints[i] - watch.paints[i - 1]);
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
