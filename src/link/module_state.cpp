/*
 * Keeps one ModuleState, made on first use; resetState overwrites it with defaults.
 */
#include "module_state.h"

namespace cardlink {

ModuleState& state() {
    static ModuleState instance;
    return instance;
}

void resetState() {
    state() = ModuleState{};
}

} // namespace cardlink
