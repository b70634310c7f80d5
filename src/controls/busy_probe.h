#pragma once

// Whether the program is busy with the card. A control held down repeats its step on a timer; while
// the program is busy (the step before still writes), a repeat skips its turn, so that no step starts
// inside another one's exchange. The shell sets the probe; without one the program is never busy.

#include <functional>

class QObject;

namespace controls {

void setBusyProbe(std::function<bool()> probe);
bool programBusy();

// A slider's own repeat (held at an arrow or in its trough) skips its turns while the program is busy.
void holdRepeatsWhileBusy(QObject* bar);

} // namespace controls
