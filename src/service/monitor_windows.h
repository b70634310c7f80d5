#pragma once

// How the rest of the program reaches the monitor data window.

namespace service {

// Registers the monitor data window ("frmReadEEMon") with the window registry: made on first use,
// reading the card once it first shows.
void registerMonitorWindow();

} // namespace service
