#pragma once

// The program-wide variables of the windows: what one window hands over to the next and the test bars'
// state, under the names the windows know them by. One instance for the whole run; tests reset it
// between cases together with the link's state (resetState()).

#include "presets_database.h"

#include <QString>

#include <optional>

namespace shell {

struct ShellState {
    // Hand-over between windows.
    QString AppTitle;
    QString SelectedPresetName;
    QString AutoPresetPage;
    int DemoMode = 0;

    // Test-bar state.
    int PhaseBarState = 0;
    int ColorBarState = 0;
    int AllBarsMode = 0;
    qint32 TestBarTop = 0;    // twips
    qint32 TestBarHeight = 0; // twips

    // The open presets database's resolution lists (its refresh-rate groups, vertical and horizontal
    // borders), read as the main window opens the database; none while no database is open.
    std::optional<presetsdb::BorderLists> ResolutionLists;
};

// The one instance.
ShellState& shellState();

// Back to the start-of-program values, the windows' state and the link's (cardlink::resetState()).
// For tests.
void resetState();

} // namespace shell
