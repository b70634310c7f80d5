#pragma once

// A laser editor's card: the simulator behind the program's device link, the frames it received,
// and a way to make it misbehave on one request.

#include "card_simulator.h"
#include "device_link.h"
#include "dialogs.h"
#include "module_state.h"
#include "test_support.h"
#include "window_registry.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace lasertest {

using cardsim::Fault;
using testsupport::bytes;

// A recording clock that also lets a test look at the window at every pause.
class WatchedClock : public cardlink::RecordingClock {
public:
    std::function<void(int)> onPause;
    void pause(int ms) override {
        if (onPause) onPause(ms);
        RecordingClock::pause(ms);
    }
};

class LaserSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        cardlink::resetState();
        shell::dialogs::clear();
        shell::dialogs::setUnattended(true);
        sim.config().firmwareMajor = 7; // the old driver
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        transport.setDevice(sim.devicePath());
        clock.timerScale = 0.25;
        clock.pauseScale = 0.06; // a write's pause still outlasts the card's end-of-frame gap
        link = std::make_unique<cardlink::DeviceLink>(transport, clock);
        cardlink::setDeviceLink(link.get());
    }

    void TearDown() override {
        shell::windowRegistry().closeAll();
        settle();
        cardlink::setDeviceLink(nullptr);
        shell::dialogs::clear();
        shell::dialogs::setUnattended(false);
    }

    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Every frame the card received, oldest first.
    QList<QByteArray> frames() const {
        QList<QByteArray> list;
        for (const cardsim::FrameRecord& f : sim.frames())
            if (!f.dropped) list << f.bytes;
        return list;
    }

    // The card answers the next request that starts with `request` with a fault.
    void faultOnRequest(const QByteArray& request, Fault fault, int param = 0) {
        auto armed = std::make_shared<bool>(true);
        QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                         [this, request, fault, param, armed](const cardsim::FrameRecord& f) {
                             if (*armed && f.bytes.startsWith(request)) {
                                 *armed = false;
                                 sim.setFault(fault, param, 1);
                             }
                         });
    }

    cardsim::CardSimulator sim;
    cardlink::QSerialPortTransport transport;
    WatchedClock clock;
    std::unique_ptr<cardlink::DeviceLink> link;
};

inline QByteArray rdee(int selector) {
    return QByteArray("RDEE") + bytes({selector, 255});
}
inline QByteArray wree(int selector, const QByteArray& data) {
    return QByteArray("WREE") + bytes({selector, 255}) + data;
}

} // namespace lasertest
