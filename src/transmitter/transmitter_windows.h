#pragma once

// How the rest of the program reaches the transmitter editor.

namespace transmitter {

// Registers the editor ("frmTransmitter") with the window registry, and its opening: the editor reads
// the chip once the registry has shown it.
void registerTransmitterWindows();

} // namespace transmitter
