#pragma once

// The program's main window is frmStart: the program makes it through the maker registered here.

namespace mainwindow {

// Registers frmStart as the main window the program makes at start-up.
void registerMainWindow();

} // namespace mainwindow
