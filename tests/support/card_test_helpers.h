#pragma once

// Helpers of the tests that run a window against the card simulator (header only: include it from
// tests that link the shell, link and simulator libraries).

#include "card_simulator.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmInputBox.h"
#include "card_paced_clock.h"
#include "link_clock.h"
#include "link_observer.h"
#include "module_state.h"
#include "program.h"
#include "shell_state.h"
#include "termios_transport.h"
#include "test_support.h"
#include "text_combo_box.h"
#include "window_registry.h"

#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

// A recording clock that also lets a test look at the window at every pause.
class WatchedClock : public CardPacedClock {
public:
    std::function<void(int)> onPause;
    int pauseInterval(int ms) override {
        if (onPause) onPause(ms);
        return RecordingClock::pauseInterval(ms);
    }
};

// Runs action once, when the simulator receives the next request that starts with `request`: inside
// the program's wait for its answer.
inline void onNextRequest(cardsim::CardSimulator& sim, const QByteArray& request,
                          std::function<void()> action) {
    auto armed = std::make_shared<bool>(true);
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                     [request, action = std::move(action), armed](const cardsim::FrameRecord& f) {
                         if (*armed && f.bytes.startsWith(request)) {
                             *armed = false;
                             action();
                         }
                     });
}

// What the simulated card holds (its chips' registers, the laser's settings and serial number, the
// monitor data and the card memory), kept to put back: a test that runs operations again and again on
// the card as it came.
struct CardContents {
    QByteArray digitiser, transmitter, laserSettings, laserSerial, edid, memory;

    static CardContents of(cardsim::CardSimulator& sim) {
        return {sim.digitiserRegisters(),
                sim.transmitterRegisters(),
                sim.laserSettings(),
                sim.laserSerial(),
                sim.edid(),
                sim.cardMemory()};
    }
    void putBack(cardsim::CardSimulator& sim) const {
        sim.digitiserRegisters() = digitiser;
        sim.transmitterRegisters() = transmitter;
        sim.laserSettings() = laserSettings;
        sim.laserSerial() = laserSerial;
        sim.edid() = edid;
        sim.cardMemory() = memory;
    }
};

// The simulator answers the next request that starts with `request` with a fault.
inline void faultOnRequest(cardsim::CardSimulator& sim, const QByteArray& request, cardsim::Fault fault,
                           int param = 0) {
    onNextRequest(sim, request, [&sim, fault, param] { sim.setFault(fault, param, 1); });
}

// The child of `parent` with that object name; a test failure when there is none.
template <typename T = QWidget> T* namedChild(const QObject* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The text a control of `parent` shows: a text combo box's text, any other control's text property.
inline QString shownText(const QObject* parent, const char* name) {
    if (auto* combo = parent->findChild<TextComboBox*>(QString::fromLatin1(name))) return combo->text();
    return namedChild<QObject>(parent, QString::fromLatin1(name))->property("text").toString();
}

// Every frame the card received, oldest first (those it dropped left out).
inline QList<QByteArray> receivedFrames(const cardsim::CardSimulator& sim) {
    QList<QByteArray> list;
    for (const cardsim::FrameRecord& f : sim.frames())
        if (!f.dropped) list << f.bytes;
    return list;
}

// Once the name input box waits modally for the user, types the name and the description into it as
// the user does and presses OK (or Cancel when name is nothing).
inline void typeIntoNameBoxWhenShown(std::optional<QString> name, const QString& description = {}) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, description] {
        auto* box = qobject_cast<shell::frmInputBox*>(QApplication::activeModalWidget());
        // The box may still be reading the card's resolution, when it takes no input.
        if (box == nullptr || cardlink::busyNow()) return;
        poll->stop();
        poll->deleteLater();
        if (!name) {
            QTest::mouseClick(box->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
            return;
        }
        auto* combo = box->findChild<TextComboBox*>("cboPresets");
        auto* txtInput = box->findChild<QLineEdit*>("txtInput");
        combo->lineEdit()->setFocus();
        QTest::keyClick(combo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(combo->lineEdit(), *name);
        txtInput->setFocus();
        QTest::keyClick(txtInput, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(txtInput, Qt::Key_Delete);
        QTest::keyClicks(txtInput, description);
        QTest::mouseClick(box->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    poll->start();
}

// Presses OK on the question box open over the program as soon as the card is shown lost under it,
// looking every 5 ms from start() until it has pressed or stop(). beforeThePress runs just before the
// press; pressed() tells afterwards whether the question was open at the loss.
class OkOnceTheCardIsLost {
public:
    // lost tells when the card counts as lost (by default: once the program is not connected).
    explicit OkOnceTheCardIsLost(std::function<void()> beforeThePress = {}, std::function<bool()> lost = {}) {
        m_timer.setInterval(5);
        if (!lost) lost = [] { return !cardlink::state().Connected; };
        QObject::connect(&m_timer, &QTimer::timeout, [this, beforeThePress, lost] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || !lost()) return;
            m_pressed = true;
            m_timer.stop();
            if (beforeThePress) beforeThePress();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    bool pressed() const { return m_pressed; }

private:
    QTimer m_timer;
    bool m_pressed = false;
};

// A message as the user reads it, and what the user does to make the window show it (the answers to
// any questions before it given ahead); where given, the box's title and buttons too.
struct MessageRow {
    QString text;
    std::function<void()> show;
    std::optional<QString> title = std::nullopt;
    std::optional<shell::MsgButtons> buttons = std::nullopt;
};

// For each row in turn, with the record of dialogs cleared: does what the row says and checks that a
// message box or an input box showed the row's text exactly as written, under the row's title and
// with its buttons where the row gives them.
inline void expectMessagesShown(const std::vector<MessageRow>& rows) {
    for (const MessageRow& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        shell::dialogs::clear();
        {
            const ExpectedBoxes expected({row.text});
            row.show();
        }
        QStringList texts;
        std::optional<shell::dialogs::Shown> box;
        for (const shell::dialogs::Shown& s : shell::dialogs::shown()) {
            texts << s.text;
            if (s.text == row.text && !box) box = s;
        }
        EXPECT_TRUE(box.has_value()) << "shown: " << texts.join(QStringLiteral(" | ")).toStdString();
        if (!box) continue;
        if (row.title) {
            EXPECT_EQ(box->title.toStdString(), row.title->toStdString());
        }
        if (row.buttons) {
            EXPECT_EQ(static_cast<int>(box->buttons), static_cast<int>(*row.buttons));
        }
    }
}

// A test of a window against the card simulator, linked to it as the program's card.
class CardSimulatorTest : public ::testing::Test {
protected:
    // A fresh program state, messages answered by the test alone, and the simulator linked (a fixture
    // calls it through ASSERT_NO_FATAL_FAILURE before its own set-up).
    void SetUp() override {
        shell::resetState();
        shell::dialogs::clear();
        shell::dialogs::setUnattended(true);
        ASSERT_NO_FATAL_FAILURE(linkSimulator());
    }

    // Closes every window, unlinks the simulator and forgets the answers.
    void TearDown() override {
        shell::windowRegistry().closeAll();
        settle();
        cardlink::setDeviceLink(nullptr);
        shell::dialogs::clear();
        shell::dialogs::setUnattended(false);
    }

    // Starts the simulator and makes a link to its device the program's link, its reply timers at a
    // quarter of their time (call it through ASSERT_NO_FATAL_FAILURE).
    void linkSimulator() {
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        transport.setDevice(sim.devicePath());
        clock.timerScale = 0.25;
        clock.card = &sim;
        link = std::make_unique<cardlink::DeviceLink>(transport, clock);
        shell::connectControlsToLink();
        cardlink::setDeviceLink(link.get());
    }

    static void settle() { testsupport::settle(); }

    // Every frame the card received, oldest first.
    QList<QByteArray> frames() const { return receivedFrames(sim); }

    // The card answers the next request that starts with `request` with a fault.
    void faultOnRequest(const QByteArray& request, cardsim::Fault fault, int param = 0) {
        testsupport::faultOnRequest(sim, request, fault, param);
    }

    cardsim::CardSimulator sim;
    cardlink::TermiosTransport transport;
    WatchedClock clock;
    std::unique_ptr<cardlink::DeviceLink> link;
};

// The main window's part when the card is lost: every window closes.
class ClosingObserver : public cardlink::LinkObserver {
public:
    cardlink::LinkTask<void> showLinkMessage(QString) override { co_return; }
    void closeAllWindows() override { shell::windowRegistry().closeAll(); }
    void closeOtherWindows() override { shell::windowRegistry().closeAll(); }
    void applyLinkLostLook(cardlink::LinkLostLook) override {}
};

} // namespace testsupport
