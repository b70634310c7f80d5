#include "monitor_windows.h"

#include "frmReadEEMon.h"
#include "window_registry.h"

namespace service {

void registerMonitorWindow() {
    // Built while its first read runs, so that it shows whole.
    shell::windowRegistry().registerWindow<frmReadEEMon>(
        shell::openingRead(&frmReadEEMon::readOnOpening, shell::Opening::Shows::WhenBuilt));
}

} // namespace service
