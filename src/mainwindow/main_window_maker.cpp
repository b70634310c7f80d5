/*
 * Registers with the shell a maker that builds the main window as a frmStart from the settings
 * store and hands it over through a unique_ptr.
 */
#include "main_window_maker.h"

#include "frmStart.h"

namespace mainwindow {

void registerMainWindow() {
    shell::setMainWindowMaker([](shell::SettingsStore& settings) -> std::unique_ptr<shell::ProgramWindow> {
        return std::make_unique<frmStart>(settings);
    });
}

} // namespace mainwindow
