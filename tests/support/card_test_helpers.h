#pragma once

// Helpers of the tests that run a window against the card simulator (header only: include it from
// tests that link the link and simulator libraries).

#include "card_simulator.h"
#include "link_clock.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

namespace testsupport {

// A recording clock that also lets a test look at the window at every pause.
class WatchedClock : public cardlink::RecordingClock {
public:
    std::function<void(int)> onPause;
    void pause(int ms) override {
        if (onPause) onPause(ms);
        RecordingClock::pause(ms);
    }
};

// The simulator answers the next request that starts with `request` with a fault.
inline void faultOnRequest(cardsim::CardSimulator& sim, const QByteArray& request, cardsim::Fault fault,
                           int param = 0) {
    auto armed = std::make_shared<bool>(true);
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                     [&sim, request, fault, param, armed](const cardsim::FrameRecord& f) {
                         if (*armed && f.bytes.startsWith(request)) {
                             *armed = false;
                             sim.setFault(fault, param, 1);
                         }
                     });
}

} // namespace testsupport
