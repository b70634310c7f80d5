#pragma once

// How the rest of the program reaches the presets list and the card-memory dump.

namespace presets {

// Registers "frmSettings" and "frmReadEEPresets" with the window registry, and their openings: each
// reads the card once the registry has shown it.
void registerPresetsWindows();

} // namespace presets
