#include "monitor_windows.h"

#include "frmReadEEMon.h"
#include "window_registry.h"

namespace service {

void registerMonitorWindow() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QString name = QString::fromLatin1(frmReadEEMon::kName);
    registry.registerFactory(name, [] { return new frmReadEEMon; });
    registry.setBuildingSteps(name, [](QWidget* window, const std::function<void()>& built) {
        if (auto* monitor = qobject_cast<frmReadEEMon*>(window)) monitor->readOnOpening(built);
    });
}

} // namespace service
