#include "program_windows.h"

#include "card_memory_windows.h"
#include "digitiser_windows.h"
#include "frmConsole.h"
#include "main_window_maker.h"
#include "monitor_windows.h"
#include "old_laser_window.h"
#include "omron_window.h"
#include "presets_windows.h"
#include "shell_windows.h"
#include "status_windows.h"
#include "transmitter_windows.h"
#include "window_registry.h"

void registerProgramWindows(shell::WindowRegistry& registry) {
    mainwindow::registerMainWindow();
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
