#pragma once

// How the rest of the program reaches the card status and pinout windows.

namespace service {

// Registers the factories of the card status window ("frmStatus"), which reads the card once it is
// first shown, and of the pinout window it opens ("imCardPinout").
void registerStatusWindows();

} // namespace service
