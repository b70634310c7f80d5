#pragma once

// How the rest of the program reaches the card memory window.

namespace service {

// Registers "frmMem_card" with the window registry, and its opening: the window is built and shown
// while its first read runs, and closes itself when the card memory cannot be read.
void registerCardMemoryWindow();

} // namespace service
