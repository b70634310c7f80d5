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
    return maker() ? maker()(settings) : nullptr;
}

} // namespace shell
