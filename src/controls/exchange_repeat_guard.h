#pragma once

// A bar held down at an arrow or in its trough repeats its step on a timer. Once guarded, the bar
// skips a repeat while a card exchange runs (the writes of the step before), so no step starts inside
// another one's exchange.

class QObject;

namespace controls {

void holdRepeatsDuringExchanges(QObject* bar);

} // namespace controls
