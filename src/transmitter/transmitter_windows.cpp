/*
 * Registers frmTransmitter with the shell window registry, with readChipOnOpening as its opening
 * read.
 */
#include "transmitter_windows.h"

#include "frmTransmitter.h"
#include "window_registry.h"

namespace transmitter {

void registerTransmitterWindows() {
    shell::windowRegistry().registerWindow<frmTransmitter>(
        shell::openingRead(&frmTransmitter::readChipOnOpening));
}

} // namespace transmitter
