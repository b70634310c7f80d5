#include "status_windows.h"

#include "frmStatus.h"
#include "imCardPinout.h"
#include "window_registry.h"

namespace service {

void registerStatusWindows() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QString status = QString::fromLatin1(frmStatus::kName);
    registry.registerFactory(status, [] { return new frmStatus; });
    registry.setOpening(status, shell::openingRead(&frmStatus::Form_Load));
    registry.registerFactory(QString::fromLatin1(imCardPinout::kName), [] { return new imCardPinout; });
}

} // namespace service
