/*
 * Adds the Omron laser editor to the window registry, with its card read run on opening.
 */
#include "omron_window.h"

#include "frmLaserOmron.h"
#include "window_registry.h"

namespace laser {

void registerOmronLaserWindow() {
    shell::windowRegistry().registerWindow<frmLaserOmron>(
        shell::openingRead(&frmLaserOmron::readCardOnOpening));
}

} // namespace laser
