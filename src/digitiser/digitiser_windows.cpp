#include "digitiser_windows.h"

#include "frmAD9888.h"
#include "frmRLReg.h"
#include "window_registry.h"

namespace digitiser {

void registerDigitiserWindows() {
    shell::windowRegistry().registerWindow<frmAD9888>(shell::openingRead(&frmAD9888::readChipOnOpening));
    // The dialog the editor's Tools menu opens.
    shell::windowRegistry().registerWindow<frmRLReg>();
}

} // namespace digitiser
