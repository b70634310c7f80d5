#pragma once

// The program-wide variables of the windows: what one window hands over to the next, the test bars'
// state and the presets database's resolution lists, under the names the windows know them by. One
// instance for the whole run; tests reset it between cases together with the link's state
// (resetState()).

#include "presets_database.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace cardlink {
class ResolutionNames;
}

namespace shell {

struct ShellState {
    // The main window's port and Sync.
    int ComPort = 0;     // serial port number
    int SyncRequest = 0; // the main window asked for a sync display (0 or 1)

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

// The name of the resolution a parameter block reports, looked up with the resolution lists in the open
// database, or in names read from it before; empty when it has none (or no database is open).
QString currentResolutionName(const QByteArray& block, const cardlink::ResolutionNames* names = nullptr);

// Back to the start-of-program values, the windows' state and the link's (cardlink::resetState()).
// For tests.
void resetState();

} // namespace shell
