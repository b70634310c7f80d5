#include "presets_windows.h"

#include "frmReadEEPresets.h"
#include "frmSettings.h"
#include "window_hold.h"
#include "window_registry.h"

namespace presets {

void registerPresetsWindows() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    registry.registerFactory(
        QString::fromLatin1(frmSettings::kName), [] { return new frmSettings; },
        [](QWidget* window) {
            auto* list = static_cast<frmSettings*>(window);
            const shell::WindowHold hold(list);
            list->Form_Load();
            return hold.isOpen();
        });
    const QString dump = QString::fromLatin1(frmReadEEPresets::kName);
    registry.registerFactory(dump, [] { return new frmReadEEPresets; });
    registry.setOpeningSteps(dump, [](QWidget* window) {
        if (auto* w = qobject_cast<frmReadEEPresets*>(window)) w->readTable();
    });
}

} // namespace presets
