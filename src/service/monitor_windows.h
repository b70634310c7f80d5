#pragma once

// How the rest of the program reaches the monitor data window.

namespace service {

// Registers the monitor data window ("frmReadEEMon") with the window registry, and its opening: the
// window is built and shown while its first read runs.
void registerMonitorWindow();

} // namespace service
