#pragma once

// How the rest of the program reaches the two laser driver editors.

namespace laser {

// Registers the old laser driver's editor ("frmLaser") and the Omron laser driver's ("frmLaserOmron")
// with the window registry; each one's opening read runs once the registry has shown it.
void registerLaserWindows();

} // namespace laser
