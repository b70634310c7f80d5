#include "card_memory_windows.h"
#include "digitiser_windows.h"
#include "frmConsole.h"
#include "monitor_windows.h"
#include "presets_windows.h"
#include "old_laser_window.h"
#include "omron_window.h"
#include "program.h"
#include "shell_windows.h"
#include "status_windows.h"
#include "transmitter_windows.h"
#include "window_registry.h"

#include <QApplication>

namespace {

// The windows that menus and other windows open by name are made through the registry. Each
// window's folder provides its factory; they are registered here, before the program starts.
void registerWindows(shell::WindowRegistry& registry) {
    shell::registerShellWindows(registry);
    digitiser::registerDigitiserWindows();
    service::registerStatusWindows();
    console::registerConsoleWindow();
    presets::registerPresetsWindows();
    service::registerCardMemoryWindow();
    service::registerMonitorWindow();
    laser::registerOldLaserWindow();
    laser::registerOmronLaserWindow();
    transmitter::registerTransmitterWindow();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Trivelm"));
    QCoreApplication::setApplicationName(QStringLiteral("Trivelm"));
    // The main loop decides when the program ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    registerWindows(shell::windowRegistry());
    shell::Program program;
    return program.exec();
}
