#include "card_memory_windows.h"

#include "frmMem_card.h"
#include "window_registry.h"

namespace service {

void registerCardMemoryWindow() {
    // Built while its first read runs, so that it shows whole.
    shell::windowRegistry().registerWindow<frmMem_card>(
        shell::openingRead(&frmMem_card::Form_Load, shell::Opening::Shows::WhenBuilt));
}

} // namespace service
