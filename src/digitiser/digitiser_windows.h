#pragma once

// How the rest of the program reaches the digitiser editor.

namespace digitiser {

// Registers the factories of the editor ("frmAD9888") and of the single-register dialog it opens
// ("frmRLReg") with the window registry.
void registerDigitiserWindows();

} // namespace digitiser
