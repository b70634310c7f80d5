/*
 * Registers both presets windows with the registry: the list runs Form_Load and then its opening
 * card read, and the dump has only its opening read.
 */
#include "presets_windows.h"

#include "frmReadEEPresets.h"
#include "frmSettings.h"
#include "window_registry.h"

namespace presets {

void registerPresetsWindows() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    registry.registerWindow<frmSettings>(
        shell::loadedFirst(&frmSettings::Form_Load, shell::openingRead(&frmSettings::readCardOnOpening)));
    registry.registerWindow<frmReadEEPresets>(shell::openingRead(&frmReadEEPresets::readTable));
}

} // namespace presets
