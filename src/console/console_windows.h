#pragma once

// How the rest of the program reaches the adjustment console.

namespace console {

// Registers the console ("frmConsole") with the window registry, and its opening: the main window makes
// it ahead while it reads the card's parameters, and its opening read places the bars and shows it
// during the last read. A console whose loading closes it (the video signal gives no
// resolution) is never shown.
void registerConsoleWindows();

} // namespace console
