#pragma once

// A laser editor's card: the shared simulator fixture with a card of the old driver's firmware, and
// the check that a card lost during a command ends it with the window.

#include "card_test_helpers.h"
#include "link_observer.h"
#include "module_state.h"
#include "test_support.h"
#include "window_registry.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace lasertest {

using cardsim::Fault;
using testsupport::bytes;

class LaserSimTest : public testsupport::CardSimulatorTest {
protected:
    void SetUp() override {
        sim.config().firmwareMajor = 7; // the old driver
        ASSERT_NO_FATAL_FAILURE(CardSimulatorTest::SetUp());
        clock.pauseScale = 0.2; // a write's pause outlasts the card's end-of-frame gap even on a busy machine
    }

    // The card vanishes at the next frame while the editor registered as `window` runs what `command`
    // does to it: the window closes with the link and nothing more goes to the card.
    void expectLostCardEnds(const QString& window, const std::function<void(QWidget*)>& command) {
        testsupport::ClosingObserver observer;
        link->setObserver(&observer);
        ASSERT_TRUE(sim.isRunning() || sim.start());
        transport.setDevice(sim.devicePath());
        // A loss that ended the program before (an earlier case) is over: this is a new run.
        cardlink::state().ExitRequested = false;
        cardlink::state().Connected = true;
        QPointer<QWidget> opened = testsupport::openWindow(window);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return frames().size() >= 2; })); // the opening reads
        sim.clearFrames();
        clock.clear();
        sim.setFault(Fault::Vanish, 0, 1);
        command(opened);
        settle();
        EXPECT_TRUE(opened.isNull());
        EXPECT_EQ(frames().size(), 1);
        sim.stop();
        link->setObserver(nullptr);
    }
    void expectLostCardEndsCommand(const QString& window, const char* button) {
        SCOPED_TRACE(button);
        expectLostCardEnds(window, [button](QWidget* editor) {
            QTest::mouseClick(editor->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        });
    }
};

inline QByteArray rdee(int selector) {
    return QByteArray("RDEE") + bytes({selector, 255});
}
inline QByteArray wree(int selector, const QByteArray& data) {
    return QByteArray("WREE") + bytes({selector, 255}) + data;
}

} // namespace lasertest
