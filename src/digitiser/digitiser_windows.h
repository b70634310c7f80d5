#pragma once

// How the rest of the program reaches the digitiser editor.

namespace digitiser {

// Registers the factories of the editor ("frmAD9888") and of the single-register dialog it opens
// ("frmRLReg") with the window registry.
void registerDigitiserWindows();

// The main window's "Flat &Panel Interface": closes every loaded window except the main window, the
// presets list and frmConnect, then shows the editor, which reads the chip when a card is connected.
void openDigitiserEditor();

} // namespace digitiser
