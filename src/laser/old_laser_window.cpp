/*
 * Adds the old laser editor to the window registry, with its card read on opening.
 */
#include "old_laser_window.h"

#include "frmLaser.h"
#include "window_registry.h"

namespace laser {

void registerOldLaserWindow() {
    shell::windowRegistry().registerWindow<frmLaser>(shell::openingRead(&frmLaser::readCardOnOpening));
}

} // namespace laser
