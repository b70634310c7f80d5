#pragma once

// The small windows the whole program shares, made through the window registry under their names:
// the progress window and the three test-pattern windows.

class QWidget;

namespace shell {

class WindowRegistry;

// Registers the factories of frmWait, frmTest, frmTestC and frmTestG.
void registerShellWindows(WindowRegistry& registry);

// The loaded window of that name, or a new one (the shell's factories are registered first when
// they are not registered yet).
QWidget* shellWindow(const char* name);

} // namespace shell
