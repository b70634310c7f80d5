/*
 * Keeps the windows' one ShellState, made on first use, looks up resolution names with its lists,
 * and resets it after the link's state.
 */
#include "shell_state.h"

#include "module_state.h"
#include "resolution_lookup.h"

namespace shell {

ShellState& shellState() {
    static ShellState instance;
    return instance;
}

QString currentResolutionName(const QByteArray& block, const cardlink::ResolutionNames* names) {
    const std::optional<presetsdb::BorderLists>& lists = shellState().ResolutionLists;
    if (!lists) return {};
    // Names passed in take precedence; without them the link state's Db supplies the names.
    if (names != nullptr)
        return cardlink::LookupResolutionName(block, lists->vBorders, lists->hBorders, *names);
    return cardlink::LookupResolutionName(block, lists->vBorders, lists->hBorders, cardlink::state().Db);
}

void resetState() {
    cardlink::resetState();
    shellState() = ShellState{};
}

} // namespace shell
