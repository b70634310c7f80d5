/*
 * Makes the shared small windows by name through the window registry, registering the shell's four
 * factories when the registry has no factory for the asked name.
 */
#include "shell_windows.h"

#include "frmTest.h"
#include "frmTestC.h"
#include "frmTestG.h"
#include "frmWait.h"
#include "window_registry.h"

namespace shell {

void registerShellWindows(WindowRegistry& registry) {
    registry.registerWindow<frmWait>();
    registry.registerWindow<frmTest>();
    registry.registerWindow<frmTestC>();
    registry.registerWindow<frmTestG>();
}

QWidget* shellWindow(const char* name) {
    WindowRegistry& registry = windowRegistry();
    const QString n = QString::fromLatin1(name);
    // An unknown name registers all four factories, so the first request for any of them prepares
    // the rest.
    if (!registry.hasFactory(n)) registerShellWindows(registry);
    return registry.window(n);
}

} // namespace shell
