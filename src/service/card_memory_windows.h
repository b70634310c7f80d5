#pragma once

// How the rest of the program reaches the card memory window.

namespace service {

// Registers the factory of "frmMem_card" with the window registry, and its opening: the window reads
// the card once it shows, and closes itself when the card memory cannot be read.
void registerCardMemoryWindow();

} // namespace service
