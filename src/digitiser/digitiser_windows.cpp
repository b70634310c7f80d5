#include "digitiser_windows.h"

#include "frmAD9888.h"
#include "frmRLReg.h"
#include "window_registry.h"

namespace digitiser {

void registerDigitiserWindows() {
    shell::windowRegistry().registerFactory(QString::fromLatin1(frmAD9888::kName),
                                            [] { return new frmAD9888; });
    // The dialog the editor's Tools menu opens.
    registerRLRegWindow();
}

} // namespace digitiser
