#include "card_memory_windows.h"

#include "frmMem_card.h"
#include "window_registry.h"

namespace service {

void registerCardMemoryWindow() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QString name = QString::fromLatin1(frmMem_card::kName);
    registry.registerFactory(name, [] { return new frmMem_card; });
    // Built while its first read runs, so that it shows whole.
    registry.setOpening(name, shell::openingRead(&frmMem_card::Form_Load, shell::Opening::Shows::WhenBuilt));
}

} // namespace service
