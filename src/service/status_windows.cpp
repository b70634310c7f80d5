/*
 * Registers the status window, whose opening read runs its Form_Load, and the pinout window, which
 * has no opening read.
 */
#include "status_windows.h"

#include "frmStatus.h"
#include "imCardPinout.h"
#include "window_registry.h"

namespace service {

void registerStatusWindows() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    registry.registerWindow<frmStatus>(shell::openingRead(&frmStatus::Form_Load));
    registry.registerWindow<imCardPinout>();
}

} // namespace service
