#include "old_laser_window.h"

#include "frmLaser.h"
#include "window_registry.h"

namespace laser {

void registerOldLaserWindow() {
    shell::windowRegistry().registerFactory(QString::fromLatin1(frmLaser::kName),
                                            [] { return new frmLaser; });
}

} // namespace laser
