#include "service_windows.h"

#include "frmMem_card.h"
#include "frmReadEEMon.h"
#include "frmStatus.h"
#include "imCardPinout.h"
#include "window_registry.h"

namespace service {

void registerServiceWindows() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    registry.registerWindow<frmStatus>(shell::openingRead(&frmStatus::Form_Load));
    registry.registerWindow<imCardPinout>();
    // These two are built while their first read runs, so that they show whole.
    registry.registerWindow<frmMem_card>(
        shell::openingRead(&frmMem_card::Form_Load, shell::Opening::Shows::WhenBuilt));
    registry.registerWindow<frmReadEEMon>(
        shell::openingRead(&frmReadEEMon::readOnOpening, shell::Opening::Shows::WhenBuilt));
}

} // namespace service
