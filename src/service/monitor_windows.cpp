#include "monitor_windows.h"

#include "frmReadEEMon.h"
#include "window_registry.h"

namespace service {

void registerMonitorWindow() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QString name = QString::fromLatin1(frmReadEEMon::kName);
    registry.registerFactory(name, [] { return new frmReadEEMon; });
    // Built while its first read runs, so that it shows whole.
    registry.setOpening(name,
                        shell::openingRead(&frmReadEEMon::readOnOpening, shell::Opening::Shows::WhenBuilt));
}

} // namespace service
