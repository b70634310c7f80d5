#pragma once

// How the rest of the program reaches the digitiser editor.

namespace digitiser {

// Registers the editor ("frmAD9888") with the window registry, and its opening: the editor reads the
// chip once the registry has shown it; and the single-register dialog it opens ("frmRLReg").
void registerDigitiserWindows();

} // namespace digitiser
