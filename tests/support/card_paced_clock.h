#pragma once

#include "card_simulator.h"
#include "link_clock.h"

namespace testsupport {

// A recording clock for tests against the card simulator. Where its pauses take real time (pauseScale
// above 0), each lasts at least until the simulator has taken everything sent before it, as the card's
// own pause is its time to take and store the frame. Scaled down, a pause can otherwise end first on a
// busy machine: the card ends a memory write only when its input has been silent for 30 ms, so a read-back
// sent in time joins the write, the card takes both as one write and the read-back gets no answer.
class CardPacedClock : public cardlink::RecordingClock {
public:
    const cardsim::CardSimulator* card = nullptr;

    bool pauseMayEnd(qint64 msOver) override {
        return pauseScale <= 0 || card == nullptr || msOver >= 2000 || card->hasTakenAllSent();
    }
};

} // namespace testsupport
