#pragma once

// A clock for the timing tools run by hand.

#include "link_clock.h"

#include <QtGlobal>

namespace cardlink {

// Real time, adding up the pauses it was asked for.
class MeasuringClock : public RealClock {
public:
    qint64 pausedMs = 0;
    int pauseInterval(int ms) override {
        pausedMs += ms;
        return RealClock::pauseInterval(ms);
    }
};

} // namespace cardlink
