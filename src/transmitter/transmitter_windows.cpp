#include "transmitter_windows.h"

#include "frmTransmitter.h"
#include "window_registry.h"

namespace transmitter {

void registerTransmitterWindow() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QString name = QString::fromLatin1(frmTransmitter::kName);
    registry.registerFactory(name, [] { return new frmTransmitter; });
    registry.setOpening(name, shell::openingRead(&frmTransmitter::readChipOnOpening));
}

} // namespace transmitter
