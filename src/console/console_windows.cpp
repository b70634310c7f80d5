/*
 * Registers the console with the window registry; it opens through Form_Load and is shown after
 * that read.
 */
#include "console_windows.h"

#include "frmConsole.h"
#include "window_registry.h"

namespace console {

void registerConsoleWindows() {
    shell::windowRegistry().registerWindow<frmConsole>(
        shell::openingRead(&frmConsole::Form_Load, shell::Opening::Shows::AfterRead));
}

} // namespace console
