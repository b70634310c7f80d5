/*
 * Fills the window registry before the program runs: the main window's maker first, then each part
 * of the program's own windows in turn.
 */
#include "program_windows.h"

#include "console_windows.h"
#include "digitiser_windows.h"
#include "laser_windows.h"
#include "main_window_maker.h"
#include "presets_windows.h"
#include "service_windows.h"
#include "shell_windows.h"
#include "transmitter_windows.h"
#include "window_registry.h"

void registerProgramWindows(shell::WindowRegistry& registry) {
    mainwindow::registerMainWindow();
    // Only the shell's registration is handed the registry passed in; the other calls take no
    // argument.
    shell::registerShellWindows(registry);
    digitiser::registerDigitiserWindows();
    service::registerServiceWindows();
    console::registerConsoleWindows();
    presets::registerPresetsWindows();
    laser::registerLaserWindows();
    transmitter::registerTransmitterWindows();
}
