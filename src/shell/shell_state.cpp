#include "shell_state.h"

#include "module_state.h"

namespace shell {

ShellState& shellState() {
    static ShellState instance;
    return instance;
}

void resetState() {
    cardlink::resetState();
    shellState() = ShellState{};
}

} // namespace shell
