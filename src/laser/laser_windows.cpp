/*
 * Registers both laser editors with the window registry, each with readCardOnOpening as the
 * opening read run once shown.
 */
#include "laser_windows.h"

#include "frmLaser.h"
#include "frmLaserOmron.h"
#include "window_registry.h"

namespace laser {

void registerLaserWindows() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    registry.registerWindow<frmLaser>(shell::openingRead(&frmLaser::readCardOnOpening));
    registry.registerWindow<frmLaserOmron>(shell::openingRead(&frmLaserOmron::readCardOnOpening));
}

} // namespace laser
