// Card Memory opened from the main window's menu while the port is held by another program for a
// moment or for long, or while it does not exist: the opening waits for a held port, and when it cannot
// read the card its message says why.

#include "program_fixture.h"

#include "device_link.h"
#include "dialogs.h"
#include "frmMem_card.h"
#include "module_state.h"
#include "port_holder.h"
#include "service_windows.h"
#include "test_support.h"
#include "window_registry.h"
#include "device_link_probe.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using service::frmMem_card;
using testsupport::PortHolder;
namespace dialogs = shell::dialogs;

namespace {

class CardMemoryPortTest : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        service::registerServiceWindows();
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
        sim.clearFrames();
    }

    // Runs `step` once the window has shown the serial number, between two reads of its opening.
    void afterTheSerialNumber(std::function<void()> step) {
        const QString name = QString::fromLatin1(frmMem_card::kName);
        shell::windowRegistry().registerFactory(name, [step] {
            auto* window = new frmMem_card;
            window->build();
            QObject::connect(window->findChild<QLineEdit*>(QStringLiteral("txtSerN")),
                             &QLineEdit::textChanged, window, step, Qt::SingleShotConnection);
            return window;
        });
    }

    frmMem_card* openFromMenu() {
        action("mnuCardMemory")->trigger();
        settle();
        return shell::windowRegistry().findAs<frmMem_card>(QString::fromLatin1(frmMem_card::kName));
    }

    void expectFullLinkLostLook() {
        EXPECT_FALSE(cardlink::state().Connected);
        EXPECT_TRUE(enabled("cmdConnect"));
        EXPECT_FALSE(enabled("cmdDisconnect"));
        for (const char* item : {"mnuDisplayAdj", "mnuPanel", "mnuTransmitter", "mnuLaser", "mnuParams"})
            EXPECT_FALSE(enabled(item)) << item;
    }
};

} // namespace

// Chosen from the menu, the window is built and shows while its first read runs (at no cost: the
// card's time runs anyway), never before the card is asked nor half-built.
TEST_F(CardMemoryPortTest, theWindowIsBuiltAndShownWhileTheFirstReadRuns) {
    // At the start of every pause: how the window looks.
    QStringList seen;
    clock.onPause = [&](int) {
        const auto* memory =
            shell::windowRegistry().findAs<frmMem_card>(QString::fromLatin1(frmMem_card::kName));
        const char* look = memory == nullptr                                                     ? "none"
                           : memory->findChild<QLineEdit*>(QStringLiteral("txtSerN")) == nullptr ? "not built"
                           : memory->isVisible()                                                 ? "shown"
                                                 : "built, hidden";
        seen << QString::fromLatin1(look);
    };
    testsupport::chooseMenuItem(&window(), "mnuCardMemory");
    settle();
    clock.onPause = nullptr;
    auto* memory = shell::windowRegistry().findAs<frmMem_card>(QString::fromLatin1(frmMem_card::kName));
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->isVisible());
    EXPECT_EQ(memory->findChild<QLineEdit*>(QStringLiteral("txtTechCode"))->text(), "K.M. 12/2009");
    EXPECT_EQ(commandsReceived(), QStringList(13, QStringLiteral("RDDB")));
    // The first read's pauses are 20, 20 and 50 ms; every read's, all 13 of them.
    ASSERT_EQ(seen.size(), 39);
    EXPECT_EQ(seen.first(), "not built");
    EXPECT_EQ(seen.mid(1), QStringList(38, QStringLiteral("shown")));
}

// Another program takes the port for 0.3 s in the middle of the opening: the window waits for it,
// holding back a click on Disconnect meanwhile, reads everything and stays connected.
TEST_F(CardMemoryPortTest, aPortHeldForAMomentDuringTheOpeningIsWaitedFor) {
    PortHolder holder;
    bool held = false;
    qsizetype readsBeforeTheClick = -1;
    afterTheSerialNumber([&] {
        held = holder.hold(sim.devicePath(), 300);
        QTimer::singleShot(100, &window(), [&] {
            readsBeforeTheClick = sim.frames().size();
            QTest::mouseClick(child<QPushButton>("cmdDisconnect"), Qt::LeftButton);
        });
    });
    frmMem_card* memory = openFromMenu();
    ASSERT_TRUE(held);
    // The timer fired while the window waited for the port after its third read.
    EXPECT_EQ(readsBeforeTheClick, 3);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->isVisible());
    EXPECT_EQ(commandsReceived(), QStringList(13, QStringLiteral("RDDB")));
    EXPECT_EQ(memory->findChild<QTableWidget*>(QStringLiteral("grRepair"))->rowCount(), 4);
    EXPECT_EQ(memory->findChild<QLineEdit*>(QStringLiteral("txtTechCode"))->text(), "K.M. 12/2009");
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    EXPECT_TRUE(cardlink::state().Connected);
    EXPECT_TRUE(program->link().portRetry());
    EXPECT_TRUE(enabled("cmdDisconnect"));
    EXPECT_TRUE(enabled("mnuParams"));
}

// The opening cannot read the card: its message says whether the port does not exist or the card did
// not answer. A port another program kept for longer than the second the link waits is told of by the
// link, once, as for any window (then the link is lost, as for any other failure of the port).
TEST_F(CardMemoryPortTest, theOpeningSaysWhyTheCardMemoryCouldNotBeRead) {
    const QString missing = QStringLiteral("/nonexistent/trivelm-port");
    PortHolder holder;
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString message;
        bool linkLost;
        int atLeastMs;
    } cases[] = {
        {"missing port", [&] { cardlink::DeviceLinkProbe::transport(program->link()).setDevice(missing); },
         "The card memory could not be read: the port " + missing + " does not exist. The window closes.",
         true, 0},
        {"held port", [&] { ASSERT_TRUE(holder.hold(sim.devicePath(), 3000)); },
         "The port " + sim.devicePath() + " is held by another program.", true, 1000},
        {"no answer", [&] { sim.setFault(cardsim::Fault::Silence); },
         "The card memory could not be read: the card did not answer. The window closes.", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs::clear();
        c.arrange();
        QElapsedTimer t;
        t.start();
        const testsupport::ExpectedBoxes told({c.message});
        EXPECT_EQ(openFromMenu(), nullptr);
        EXPECT_GE(t.elapsed(), c.atLeastMs);
        EXPECT_LT(t.elapsed(), c.atLeastMs + 800);
        EXPECT_EQ(dialogs::shownMessages(), QStringList{c.message});
        if (c.linkLost)
            expectFullLinkLostLook();
        else
            EXPECT_TRUE(cardlink::state().Connected);

        // Back to a card that answers.
        holder.release();
        sim.clearFault();
        if (!cardlink::state().Connected) connectOnPort();
        ASSERT_TRUE(cardlink::state().Connected);
    }
}
