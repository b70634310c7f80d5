#include "shell_windows.h"

#include "frmTest.h"
#include "frmTestC.h"
#include "frmTestG.h"
#include "frmWait.h"
#include "window_registry.h"

namespace shell {

void registerShellWindows(WindowRegistry& registry) {
    registry.registerFactory(QString::fromLatin1(frmWait::kName), [] { return new frmWait; });
    registry.registerFactory(QString::fromLatin1(frmTest::kName), [] { return new frmTest; });
    registry.registerFactory(QString::fromLatin1(frmTestC::kName), [] { return new frmTestC; });
    registry.registerFactory(QString::fromLatin1(frmTestG::kName), [] { return new frmTestG; });
}

QWidget* shellWindow(const char* name) {
    WindowRegistry& registry = windowRegistry();
    const QString n = QString::fromLatin1(name);
    if (!registry.hasFactory(n)) registerShellWindows(registry);
    return registry.window(n);
}

} // namespace shell
