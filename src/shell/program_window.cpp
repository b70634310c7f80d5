#include "program_window.h"

#include "held_waits.h"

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
    // No constructor waits (held_waits.h): the window is loaded once it exists.
    const cardlink::WindowMaking making;
    return maker() ? maker()(settings) : nullptr;
}

} // namespace shell
