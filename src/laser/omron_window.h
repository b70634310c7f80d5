#pragma once

// How the rest of the program reaches the Omron laser driver editor.

namespace laser {

// Registers the editor ("frmLaserOmron") with the window registry; its opening read runs once the
// registry has shown it.
void registerOmronLaserWindow();

} // namespace laser
