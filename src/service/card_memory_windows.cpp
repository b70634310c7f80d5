#include "card_memory_windows.h"

#include "frmMem_card.h"
#include "window_registry.h"

namespace service {

void registerCardMemoryWindow() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QString name = QString::fromLatin1(frmMem_card::kName);
    registry.registerFactory(name, [] { return new frmMem_card; });
    registry.setBuildingSteps(name, [](QWidget* window, const std::function<void()>& built) {
        if (auto* memory = qobject_cast<frmMem_card*>(window)) memory->Form_Load(built);
    });
}

} // namespace service
