#pragma once

// How the rest of the program reaches the old laser driver's editor.

namespace laser {

// Registers the factory of "frmLaser" with the window registry; the main window's laser menu opens
// it by that name.
void registerOldLaserWindow();

} // namespace laser
