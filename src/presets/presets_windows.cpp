#include "presets_windows.h"

#include "frmReadEEPresets.h"
#include "frmSettings.h"
#include "window_registry.h"

namespace presets {

void registerPresetsWindows() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QString list = QString::fromLatin1(frmSettings::kName);
    registry.registerFactory(list, [] { return new frmSettings; });
    registry.setOpening(list, shell::openingRead(&frmSettings::readCardOnOpening));
    const QString dump = QString::fromLatin1(frmReadEEPresets::kName);
    registry.registerFactory(dump, [] { return new frmReadEEPresets; });
    registry.setOpening(dump, shell::openingRead(&frmReadEEPresets::readTable));
}

} // namespace presets
