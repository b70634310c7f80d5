#include "shell_windows.h"

#include "frmInputBox.h"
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
    // The name input box, for a caller that shows it through the registry and then waits on it
    // (showInputBox() does both, and lets tests answer it ahead).
    registry.registerFactory(QString::fromLatin1(frmInputBox::kName), [] { return new frmInputBox; });
    registry.setOpeningSteps(QString::fromLatin1(frmInputBox::kName), [](QWidget* box) {
        if (auto* input = qobject_cast<frmInputBox*>(box)) input->Form_Load();
    });
}

QWidget* shellWindow(const char* name) {
    WindowRegistry& registry = windowRegistry();
    const QString n = QString::fromLatin1(name);
    if (!registry.hasFactory(n)) registerShellWindows(registry);
    return registry.window(n);
}

} // namespace shell
