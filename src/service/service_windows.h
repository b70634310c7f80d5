#pragma once

// How the rest of the program reaches the card service windows.

namespace service {

// Registers with the window registry the card status window ("frmStatus"), which reads the card once the
// registry has shown it, and the pinout window it opens ("imCardPinout"); the card memory window
// ("frmMem_card"), which closes itself when the card memory cannot be read; and the monitor data window
// ("frmReadEEMon").
void registerServiceWindows();

} // namespace service
