// The main loop's service and the main menu's items: neither the keep-alive nor the sync display comes
// between the exchanges that an item's handler runs, nor between the reads of the window it opens. Each
// item that talks to the card is chosen once to learn its frames, then again with the service due (the
// idle count past the keep-alive's, or the sync display asked for) and its pass tried whenever events
// are handled during the operation, as the loop's timer fires there: the card must receive the same
// frames, and the service must come once the operation is over.

#include "program_fixture.h"

#include "card_test_helpers.h"
#include "device_link.h"
#include "dialogs.h"
#include "main_loop.h"
#include "module_state.h"
#include "program_windows.h"
#include "shell_state.h"
#include "test_support.h"
#include "window_registry.h"

#include <QFile>
#include <QTimer>

#include <functional>

using shell::MsgAnswer;
using testsupport::ProgramFixture;
namespace dialogs = shell::dialogs;

namespace {

// More than 300 idle services without card traffic bring the keep-alive.
constexpr int kIdleServicesBeforeKeepAlive = 300;

enum class Due { KeepAlive, Sync };

// A main-menu item, the firmware of the card it meets, and the answers to its questions, given ahead.
struct Item {
    const char* name;
    const char* item;
    int firmwareMajor;
    std::function<void(const QString& monitorFile)> answers;
};

class MenuServicesTest : public ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        registerProgramWindows(shell::windowRegistry());
        card = testsupport::CardContents::of(sim);
        monitorFile = dir.filePath(QStringLiteral("monitor.bin"));
        QFile file(monitorFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::counting(128, 1));
    }

    // A fresh program connected at start-up to the card as it came, every menu item a technician with the
    // full code sees on show.
    void startConnected(int firmwareMajor) {
        program.reset();
        shell::windowRegistry().closeAll();
        settle();
        shell::resetState();
        dialogs::clear();
        card.putBack(sim);
        sim.config().firmwareMajor = static_cast<std::uint8_t>(firmwareMajor);
        ASSERT_TRUE(sim.setMode(QStringLiteral("1024x768x60")));
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
        window().applyLook(mainwindow::Look::FullCode);
        settle();
        sim.clearFrames();
    }

    // Chooses the item as the user does, its answers given ahead; then chosen() runs, before what the
    // operation left behind is handled. Answers the frames the card received, each as its command and
    // the bytes after it.
    QStringList choose(
        const Item& item, const std::function<void()>& chosen = [] {}) {
        item.answers(monitorFile);
        testsupport::chooseMenuItem(&window(), item.item);
        chosen();
        settle();
        QStringList frames;
        for (const QByteArray& f : testsupport::receivedFrames(sim))
            frames << QString::fromLatin1(f.left(4) + ' ' + f.mid(4).toHex(' '));
        return frames;
    }

    QString monitorFile;
    testsupport::CardContents card;
};

} // namespace

TEST_F(MenuServicesTest, noServiceComesBetweenTheExchangesOfAMainMenuItem) {
    const auto none = [](const QString&) {};
    const Item items[] = {
        {"Import Monitor File", "mnuFile2Mem", 2,
         [](const QString& file) {
             dialogs::answerNextFile(file);
             dialogs::answerNextMessage(MsgAnswer::Ok);
             dialogs::answerNextMessage(MsgAnswer::Ok);
         }},
        {"Display Adjustment", "mnuDisplayAdj", 2, none},
        {"Flat Panel Interface", "mnuPanel", 2, none},
        {"PanelLink Transmitter", "mnuTransmitter", 2, none},
        {"VCSEL Driver, old", "mnuLaser", 2, none},
        {"VCSEL Driver, Omron", "mnuLaser", 12, none},
        {"Monitor Info", "mnuReadMonInfo", 2, none},
        {"Card Status", "mnuParams", 2, none},
        {"Card Memory", "mnuCardMemory", 2, none},
        {"List of Presets", "mnuDatabase", 2, none},
        {"Load Auto Presets", "mnuAutoPresets", 2,
         [](const QString&) {
             dialogs::answerNextMessage(MsgAnswer::Ok);
             dialogs::answerNextMessage(MsgAnswer::Ok);
         }},
        {"Read Autopresets", "mnuReadAutopresets", 2,
         [](const QString&) { dialogs::answerNextInput(QStringLiteral("&H20")); }},
        {"Autopresets DB version", "mnuDBversion", 2,
         [](const QString&) { dialogs::answerNextMessage(MsgAnswer::Ok); }},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        ASSERT_NO_FATAL_FAILURE(startConnected(item.firmwareMajor));
        const QStringList alone = choose(item);
        ASSERT_FALSE(alone.isEmpty()) << "the item talks to the card";

        for (const Due due : {Due::KeepAlive, Due::Sync}) {
            SCOPED_TRACE(due == Due::KeepAlive ? "keep-alive due" : "sync display asked for");
            ASSERT_NO_FATAL_FAILURE(startConnected(item.firmwareMajor));
            cardlink::DeviceLink& link = program->link();
            if (due == Due::Sync) shell::shellState().SyncRequest = 1;
            // From the operation's first pause on, the loop's timer fires at every pass of events (in every
            // pause, reply wait and pass of pending events) with the service due.
            QTimer service;
            service.setInterval(0);
            int tried = 0;
            QObject::connect(&service, &QTimer::timeout, [&] {
                if (due == Due::KeepAlive) link.setIdleTicks(kIdleServicesBeforeKeepAlive + 1);
                ++tried;
                program->mainLoop().serviceTick();
            });
            clock.onPause = [&](int) {
                if (!service.isActive()) service.start();
            };
            const QStringList frames = choose(item, [&] {
                clock.onPause = nullptr;
                service.stop();
            });

            EXPECT_EQ(frames, alone);
            EXPECT_GT(tried, 0);
            // Once the operation is over, the service comes at the next pass.
            if (due == Due::KeepAlive) link.setIdleTicks(kIdleServicesBeforeKeepAlive + 1);
            sim.clearFrames();
            tick();
            EXPECT_EQ(commandsReceived().value(0), due == Due::KeepAlive ? "5USB" : "PARR")
                << "the service did not come after the operation";
        }
    }
}
