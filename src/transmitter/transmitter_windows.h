#pragma once

// How the rest of the program reaches the transmitter editor.

namespace transmitter {

// Registers the editor's factory ("frmTransmitter") with the window registry; the editor reads the
// chip once it is first shown.
void registerTransmitterWindow();

} // namespace transmitter
