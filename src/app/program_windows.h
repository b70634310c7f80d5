#pragma once

// The windows that menus and other windows open by name are made through the registry. Each
// window's folder provides its factory; they are all registered here, before the program starts, with
// the maker of the main window the program makes at start-up.

namespace shell {
class WindowRegistry;
}

void registerProgramWindows(shell::WindowRegistry& registry);
