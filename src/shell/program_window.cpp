#include "program_window.h"

namespace shell {

namespace {
MainWindowMaker& maker() {
    static MainWindowMaker registered;
    return registered;
}
} // namespace

void setMainWindowMaker(MainWindowMaker m) {
    maker() = std::move(m);
}

std::unique_ptr<ProgramWindow> makeMainWindow(SettingsStore& settings) {
    // No constructor waits: the window is loaded once it exists (its Form_Load).
    return maker() ? maker()(settings) : nullptr;
}

} // namespace shell
