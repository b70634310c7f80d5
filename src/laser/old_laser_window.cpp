#include "old_laser_window.h"

#include "frmLaser.h"
#include "window_registry.h"

namespace laser {

void registerOldLaserWindow() {
    const QString name = QString::fromLatin1(frmLaser::kName);
    shell::WindowRegistry& registry = shell::windowRegistry();
    registry.registerFactory(name, [] { return new frmLaser; });
    registry.setOpening(name, shell::openingRead(&frmLaser::readCardOnOpening));
}

} // namespace laser
