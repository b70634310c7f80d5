#include "digitiser_windows.h"

#include "frmAD9888.h"
#include "frmRLReg.h"
#include "frmStart.h"
#include "link_clock.h"
#include "window_registry.h"

namespace digitiser {

namespace {
// Windows the editor leaves open when it opens.
const QStringList& windowsKeptOpen() {
    static const QStringList names{QString::fromLatin1(shell::frmStart::kName), QStringLiteral("frmSettings"),
                                   QStringLiteral("frmConnect")};
    return names;
}
} // namespace

void registerDigitiserWindows() {
    shell::windowRegistry().registerFactory(QString::fromLatin1(frmAD9888::kName),
                                            [] { return new frmAD9888; });
    // The dialog the editor's Tools menu opens.
    registerRLRegWindow();
}

void openDigitiserEditor() {
    shell::WindowRegistry& registry = shell::windowRegistry();
    registry.closeAllExcept(windowsKeptOpen());
    // The closed windows finish closing (and store their positions) before the editor loads.
    cardlink::waitWithoutUserInput(0);
    auto* editor = qobject_cast<frmAD9888*>(registry.window(QString::fromLatin1(frmAD9888::kName)));
    if (editor == nullptr) return;
    editor->show(); // its first showing runs the opening read
    editor->activateWindow();
}

} // namespace digitiser
