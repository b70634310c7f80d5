#pragma once

// The program-wide variables shared by every window and by the device link, under the names the
// windows know them by. One instance for the whole run; tests reset it between cases.

#include <QByteArray>
#include <QString>

namespace presetsdb {
class Database;
}

namespace cardlink {

struct ModuleState {
    // Link and card state.
    bool Connected = false;     // a card answered the identity exchange
    QByteArray CardParams;      // the parameter block read last; a failed read leaves it short or empty
    int CardType = 0;           // card word of the block; bit 0 set = receiver
    bool ExitRequested = false; // end the main loop

    // Database.
    presetsdb::Database* Db = nullptr; // the open presets database, or none
};

// The one instance.
ModuleState& state();

// Back to the start-of-program values (every variable 0, empty or none). For tests.
void resetState();

} // namespace cardlink
