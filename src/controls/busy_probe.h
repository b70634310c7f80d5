#pragma once

// Whether the program is busy for a control: whether something of its window may not start now (the
// shell's start rule: an operation runs, a modal box is open over its window, the program ends). A control held down repeats its step on a timer; while the program is busy a repeat skips its
// turn, so that no step starts inside an operation or under another window's question. The shell
// sets the probe; without one the program is never busy.

#include <functional>

class QObject;

namespace controls {

void setBusyProbe(std::function<bool(const QObject* control)> probe);
bool programBusy(const QObject* control = nullptr);

// A slider's own repeat (held at an arrow or in its trough) skips its turns while the program is busy.
void holdRepeatsWhileBusy(QObject* bar);

} // namespace controls
