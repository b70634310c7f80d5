#include "omron_window.h"

#include "frmLaserOmron.h"
#include "window_registry.h"

namespace laser {

void registerOmronLaserWindow() {
    const QString name = QString::fromLatin1(frmLaserOmron::kName);
    shell::WindowRegistry& registry = shell::windowRegistry();
    registry.registerFactory(name, [] { return new frmLaserOmron; });
    registry.setOpening(name, shell::openingRead(&frmLaserOmron::readCardOnOpening));
}

} // namespace laser
