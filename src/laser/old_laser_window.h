#pragma once

// How the rest of the program reaches the old laser driver's editor.

namespace laser {

// Registers the editor ("frmLaser") with the window registry; its opening read runs once the
// registry has shown it.
void registerOldLaserWindow();

} // namespace laser
