#pragma once

// How the rest of the program reaches the card status and pinout windows.

namespace service {

// Registers the card status window ("frmStatus") and its opening, which reads the card once the
// registry has shown the window, and the pinout window it opens ("imCardPinout").
void registerStatusWindows();

} // namespace service
