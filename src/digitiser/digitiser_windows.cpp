#include "digitiser_windows.h"

#include "frmAD9888.h"
#include "frmRLReg.h"
#include "window_registry.h"

namespace digitiser {

void registerDigitiserWindows() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QString name = QString::fromLatin1(frmAD9888::kName);
    registry.registerFactory(name, [] { return new frmAD9888; });
    registry.setOpening(name, shell::openingRead(&frmAD9888::readChipOnOpening));
    // The dialog the editor's Tools menu opens.
    registerRLRegWindow();
}

} // namespace digitiser
