#include "transmitter_windows.h"

#include "frmTransmitter.h"
#include "window_registry.h"

namespace transmitter {

void registerTransmitterWindow() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QString name = QString::fromLatin1(frmTransmitter::kName);
    registry.registerFactory(name, [] { return new frmTransmitter; });
    registry.setOpeningSteps(name, [](QWidget* window) {
        if (auto* editor = qobject_cast<frmTransmitter*>(window)) editor->readChipOnOpening();
    });
}

} // namespace transmitter
