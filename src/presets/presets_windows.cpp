#include "presets_windows.h"

#include "frmReadEEPresets.h"
#include "frmSettings.h"
#include "window_registry.h"

namespace presets {

void registerPresetsWindows() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    registry.registerFactory(QString::fromLatin1(frmSettings::kName), [] { return new frmSettings; });
    const QString dump = QString::fromLatin1(frmReadEEPresets::kName);
    registry.registerFactory(dump, [] { return new frmReadEEPresets; });
    registry.setOpeningSteps(dump, [](QWidget* window) {
        if (auto* w = qobject_cast<frmReadEEPresets*>(window)) w->readTable();
    });
}

} // namespace presets
