#pragma once

// How the rest of the program reaches the presets list and the card-memory dump.

namespace presets {

// Registers the factories of "frmSettings" and "frmReadEEPresets" with the window registry; the
// dump reads the card right after it is first shown.
void registerPresetsWindows();

} // namespace presets
