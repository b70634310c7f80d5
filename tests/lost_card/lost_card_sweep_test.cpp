// The card lost while a window works: every window operation that talks to the card is run once to
// learn its frames, then again with the card hanging up at frame 1, 2, ... up to its last frame. The
// program must neither crash nor hang, must say what the link's failure table says for the exchange
// that met the loss (and nothing after a terminating message), must report no success after it and
// must not talk to the card again. A second table loses the card while a window's question or message
// box runs its own loop (a real box) and lets the keep-alive find it.

#include "program_fixture.h"

#include "card_memory_windows.h"
#include "device_link.h"
#include "dialogs.h"
#include "digitiser_windows.h"
#include "frmConsole.h"
#include "main_loop.h"
#include "module_state.h"
#include "monitor_windows.h"
#include "old_laser_window.h"
#include "omron_window.h"
#include "presets_windows.h"
#include "shell_windows.h"
#include "status_windows.h"
#include "test_support.h"
#include "transmitter_windows.h"
#include "window_registry.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using shell::MsgAnswer;
using testsupport::ProgramFixture;
namespace dialogs = shell::dialogs;

namespace {

// What the link's failure table shows when the device is lost during an exchange: the reads of the
// parameter block and the monitor commands go on without the card, everything else ends the program.
constexpr char kTerminated[] = "No USB connection. The program is terminated.";
constexpr char kNoUsb[] = "No USB connection. ";

// A wall-time bound per run: a hang shows as a failed bound, not as a stuck suite.
constexpr qint64 kRunBoundMs = 20000;

bool terminates(const QByteArray& frame) {
    return !(frame.startsWith("PARR") || frame.startsWith("CMDR"));
}

// Forwards the link's failure handling to the main window and counts it: every exchange tried after
// the card is gone fails, so a count above one after the hang-up is card traffic after the loss.
class CountingObserver : public cardlink::LinkObserver {
public:
    explicit CountingObserver(cardlink::LinkObserver& inner) : m_inner(inner) {}
    void showLinkMessage(const QString& text) override { m_inner.showLinkMessage(text); }
    void closeAllWindows() override {
        ++failures;
        m_inner.closeAllWindows();
    }
    void closeOtherWindows() override {
        ++failures;
        m_inner.closeOtherWindows();
    }
    void applyLinkLostLook(cardlink::LinkLostLook look) override { m_inner.applyLinkLostLook(look); }
    int failures = 0;

private:
    cardlink::LinkObserver& m_inner;
};

class LostCardSweep : public ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        shell::registerShellWindows(shell::windowRegistry());
        digitiser::registerDigitiserWindows();
        service::registerStatusWindows();
        console::registerConsoleWindow();
        presets::registerPresetsWindows();
        service::registerCardMemoryWindow();
        service::registerMonitorWindow();
        laser::registerOldLaserWindow();
        laser::registerOmronLaserWindow();
        transmitter::registerTransmitterWindow();
        card = {sim.digitiserRegisters(), sim.transmitterRegisters(), sim.laserSettings(),
                sim.laserSerial(),        sim.edid(),                 sim.cardMemory()};
    }

    // A fresh program connected at start-up to a fresh card (the last run's card may have hung up).
    void startConnected(int firmwareMajor) {
        program.reset();
        observer.reset();
        shell::windowRegistry().closeAll();
        settle();
        sim.stop();
        ASSERT_TRUE(sim.start(dir.filePath(QStringLiteral("card")))) << sim.errorString().toStdString();
        sim.clearFault();
        // The card as it came: what an earlier run wrote is gone.
        sim.digitiserRegisters() = card[0];
        sim.transmitterRegisters() = card[1];
        sim.laserSettings() = card[2];
        sim.laserSerial() = card[3];
        sim.edid() = card[4];
        sim.cardMemory() = card[5];
        sim.config().firmwareMajor = static_cast<std::uint8_t>(firmwareMajor);
        sim.config().dvi = false;
        sim.config().receiver = false;
        ASSERT_TRUE(sim.setMode(QStringLiteral("1024x768x60")));
        cardlink::resetState();
        dialogs::clear();
        dialogs::setUnattended(true);
        storeUserSetting("StartUp", "PORT", "3");
        // Writes pause a little in real time, as on the line: the card hangs up while the program waits.
        clock.pauseScale = 0.05;
        clock.timerScale = 0.1;
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
        window().applyLook(shell::Look::FullCode);
        observer = std::make_unique<CountingObserver>(window());
        program->link().setObserver(observer.get());
        settle();
    }

public:
    // The table's operations drive the program through these.
    static QWidget* loaded(const char* name) { return shell::windowRegistry().find(QString::fromLatin1(name)); }

    // Opens a menu of a window's menu bar and clicks the item, as the user does with the mouse. An
    // item that stands on the bar itself is clicked there.
    static void chooseMenu(QWidget* window, const char* menuName, const char* itemName) {
        ASSERT_NE(window, nullptr) << itemName;
        auto* main = qobject_cast<QMainWindow*>(window);
        QMenuBar* bar = main != nullptr ? main->menuBar() : window->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr) << itemName;
        auto* item = window->findChild<QAction*>(QString::fromLatin1(itemName));
        ASSERT_NE(item, nullptr) << itemName;
        if (menuName == nullptr) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
            return;
        }
        auto* menu = window->findChild<QMenu*>(QString::fromLatin1(menuName));
        ASSERT_NE(menu, nullptr) << menuName;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(testsupport::pumpUntil([&] { return menu->isVisible(); })) << menuName;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    void chooseMain(const char* menuName, const char* itemName) { chooseMenu(&window(), menuName, itemName); }

    static void click(const char* windowName, const char* buttonName) {
        QWidget* w = loaded(windowName);
        ASSERT_NE(w, nullptr) << windowName;
        auto* b = w->findChild<QPushButton*>(QString::fromLatin1(buttonName));
        ASSERT_NE(b, nullptr) << buttonName;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void keyCombination(const char* windowName, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* w = loaded(windowName);
        ASSERT_NE(w, nullptr) << windowName;
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && w->isAncestorOf(focus) ? focus : w, key, modifiers);
    }

protected:
    int framesSoFar() const { return static_cast<int>(testsupport::receivedFrames(sim).size()); }

    std::unique_ptr<CountingObserver> observer;
    std::array<QByteArray, 6> card;
};

// One window operation: how the program gets to where it starts (with the card there), and what the
// user then clicks and types (answers to its questions given ahead).
struct Operation {
    const char* name;
    int firmwareMajor;
    std::function<void(LostCardSweep&)> prepare;
    std::function<void(LostCardSweep&)> run;
    QStringList successMessages;
};

} // namespace

// The operations, shared by both tables.
class LostCardSweepTest : public LostCardSweep {
protected:
    QList<Operation> operations();
};

QList<Operation> LostCardSweepTest::operations() {
    using S = LostCardSweep;
    auto none = [](S&) {};
    auto openConsole = [](S& s) { s.chooseMain("mnuSettings", "mnuDisplayAdj"); };
    auto openTransmitter = [](S& s) { s.chooseMain("mnuSettings", "mnuTransmitter"); };
    auto openLaser = [](S& s) { s.chooseMain("mnuSettings", "mnuLaser"); };
    auto openPresets = [](S& s) { s.chooseMain("mnuPresets", "mnuDatabase"); };
    auto openStatus = [](S& s) { s.chooseMain("mnuView", "mnuParams"); };
    auto openMemory = [](S& s) { s.chooseMain("mnuView", "mnuCardMemory"); };
    auto openMonitor = [](S& s) { s.chooseMain("mnuSettings", "mnuReadMonInfo"); };
    auto openDigitiser = [](S& s) { s.chooseMain("mnuSettings", "mnuPanel"); };
    auto unlockedMemory = [openMemory](S& s) {
        openMemory(s);
        s.keyCombination("frmMem_card", Qt::Key_M, Qt::ControlModifier);
    };
    auto editedMemory = [unlockedMemory](S& s) {
        unlockedMemory(s);
        auto* box = loaded("frmMem_card")->findChild<QLineEdit*>(QStringLiteral("txtSerN"));
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("SN4711"));
    };
    auto chosenPreset = [openPresets](S& s) {
        openPresets(s);
        auto* combo = loaded("frmSettings")->findChild<QComboBox*>(QStringLiteral("cboPresets"));
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(testsupport::chooseFromList(combo, QStringLiteral("1024x768x60")));
    };
    // The register dialog runs modally over the digitiser editor: its button is clicked from inside
    // its loop, and the dialog is closed afterwards when it still stands.
    auto inRegisterDialog = [](const char* button, std::optional<MsgAnswer> answer) {
        return [button, answer](S& s) {
            QTimer::singleShot(0, [button, answer] {
                if (answer) dialogs::answerNextMessage(*answer);
                if (loaded("frmRLReg") != nullptr) click("frmRLReg", button);
                if (loaded("frmRLReg") != nullptr) click("frmRLReg", "cmdClose");
            });
            s.chooseMenu(loaded("frmAD9888"), nullptr, "mnuLRReg");
        };
    };
    return {
        {"console open", 2, none, openConsole, {}},
        {"console step", 2, openConsole,
         [](S&) {
             auto* bar = loaded("frmConsole")->findChild<QWidget*>(QStringLiteral("ucScrlR"));
             ASSERT_NE(bar, nullptr);
             QTest::mouseClick(bar->findChild<QLabel*>(QStringLiteral("imRite")), Qt::LeftButton);
         },
         {}},
        {"console Save", 2, openConsole,
         [](S&) {
             dialogs::answerNextMessage(MsgAnswer::Yes);
             click("frmConsole", "cmdSave");
         },
         {}},
        {"console Default", 2, openConsole,
         [](S&) {
             dialogs::answerNextMessage(MsgAnswer::Ok);
             click("frmConsole", "cmdDefault");
         },
         {QString::fromLatin1(console::kMsgDefaultDone)}},
        {"transmitter open", 2, none, openTransmitter, {}},
        {"transmitter Read", 2, openTransmitter, [](S&) { click("frmTransmitter", "cmdRead"); }, {}},
        {"transmitter Load", 2, openTransmitter, [](S&) { click("frmTransmitter", "cmdLoad"); }, {}},
        {"laser open", 2, none, openLaser, {}},
        {"laser Read", 2, openLaser, [](S&) { click("frmLaser", "cmdRead"); }, {}},
        {"laser Load", 2, openLaser, [](S&) { click("frmLaser", "cmdLoad"); }, {}},
        {"laser Save Serial#", 2, openLaser,
         [](S& s) { s.chooseMenu(loaded("frmLaser"), "mnuFile", "mnuSaveN"); }, {}},
        {"Omron laser open", 12, none, openLaser, {}},
        {"Omron laser Read", 12, openLaser, [](S&) { click("frmLaserOmron", "cmdRead"); }, {}},
        {"Omron laser Load", 12, openLaser, [](S&) { click("frmLaserOmron", "cmdLoad"); }, {}},
        {"Omron laser Save Serial#", 12, openLaser,
         [](S& s) { s.chooseMenu(loaded("frmLaserOmron"), "mnuFile", "mnuSaveN"); }, {}},
        {"presets list open", 2, none, openPresets, {}},
        {"presets list Load", 2, chosenPreset,
         [](S&) {
             dialogs::answerNextMessage(MsgAnswer::Yes);
             click("frmSettings", "cmdLoad");
         },
         {}},
        {"Read Autopresets", 2, none,
         [](S& s) {
             dialogs::answerNextInput(QStringLiteral("&H20"));
             s.chooseMain("mnuPresets", "mnuReadAutopresets");
         },
         {}},
        {"Card Status open", 2, none, openStatus, {}},
        {"Card Status Refresh", 2, openStatus, [](S&) { click("frmStatus", "cmdRefresh"); }, {}},
        {"Card Memory open", 2, none, openMemory, {}},
        {"Card Memory Apply", 2, editedMemory,
         [](S&) {
             dialogs::answerNextMessage(MsgAnswer::Yes);
             click("frmMem_card", "cmdApplyMem");
         },
         {}},
        {"Card Memory Add", 2, unlockedMemory,
         [](S&) {
             dialogs::answerNextInput(QStringLiteral("12/12/2026 R.T."));
             dialogs::answerNextInput(QStringLiteral("Laser replaced"));
             dialogs::answerNextMessage(MsgAnswer::Yes);
             click("frmMem_card", "cmdAddR");
         },
         {}},
        {"Card Memory Clear", 2, unlockedMemory,
         [](S&) {
             keyCombination("frmMem_card", Qt::Key_C, Qt::ControlModifier);
             dialogs::answerNextMessage(MsgAnswer::Yes);
             dialogs::answerNextMessage(MsgAnswer::Yes);
             click("frmMem_card", "cmdClear");
         },
         {}},
        {"Monitor Info open", 2, none, openMonitor, {}},
        {"Monitor Info Refresh", 2, openMonitor,
         [](S& s) { s.chooseMenu(loaded("frmReadEEMon"), nullptr, "mnuRefresh"); },
         {QStringLiteral("Info is refreshed")}},
        {"Monitor Info default DVI", 2, openMonitor,
         [](S&) {
             dialogs::answerNextMessage(MsgAnswer::Ok);
             dialogs::answerNextMessage(MsgAnswer::Ok);
             click("frmReadEEMon", "cmdDefault");
         },
         {QStringLiteral("Default Monitor Parameters are loaded to the Card."), QStringLiteral("Info is refreshed")}},
        {"Monitor Info default RGB", 2, openMonitor,
         [](S&) {
             dialogs::answerNextMessage(MsgAnswer::Ok);
             dialogs::answerNextMessage(MsgAnswer::Ok);
             click("frmReadEEMon", "cmdDefaultR");
         },
         {QStringLiteral("Default Monitor Parameters are loaded to the Card."), QStringLiteral("Info is refreshed")}},
        {"digitiser open", 2, none, openDigitiser, {}},
        {"digitiser Read", 2, openDigitiser, [](S&) { click("frmAD9888", "cmdRead"); }, {}},
        {"digitiser Load", 2, openDigitiser, [](S&) { click("frmAD9888", "cmdLoad"); }, {}},
        {"register dialog Read", 2, openDigitiser, inRegisterDialog("cmdRead", std::nullopt), {}},
        {"register dialog Load", 2, openDigitiser, inRegisterDialog("cmdLoad", MsgAnswer::Yes), {}},
    };
}

TEST_F(LostCardSweepTest, everyOperationSurvivesTheCardHangingUpAtEachOfItsFrames) {
    QElapsedTimer whole;
    whole.start();
    int rows = 0;
    for (const Operation& op : operations()) {
        if (qEnvironmentVariableIsSet("ONLY") && !QString::fromLatin1(op.name).startsWith(qEnvironmentVariable("ONLY"))) continue;
        SCOPED_TRACE(op.name);
        // Once without a fault: the frames the operation sends.
        ASSERT_NO_FATAL_FAILURE(startConnected(op.firmwareMajor));
        ASSERT_NO_FATAL_FAILURE(op.prepare(*this));
        settle();
        const int before = framesSoFar();
        ASSERT_NO_FATAL_FAILURE(op.run(*this));
        settle();
        const int total = framesSoFar() - before;
        for (const auto& f : testsupport::receivedFrames(sim).mid(before)) qDebug() << "frame" << f.left(8).toHex();
        EXPECT_GT(total, 0) << "the operation talks to the card";

        for (int n = 1; n <= total; ++n) {
            SCOPED_TRACE(testing::Message() << "hang-up at frame " << n << " of " << total);
            ++rows;
            ASSERT_NO_FATAL_FAILURE(startConnected(op.firmwareMajor));
            ASSERT_NO_FATAL_FAILURE(op.prepare(*this));
            settle();
            const int start = framesSoFar();
            QByteArray lostAt;
            qsizetype messagesBefore = -1;
            QStringList openAtHangUp;
            int failuresBefore = 0;
            auto hangUp = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived,
                                           [&](const cardsim::FrameRecord& f) {
                                               if (!lostAt.isEmpty() || framesSoFar() - start != n) return;
                                               lostAt = f.bytes;
                                               messagesBefore = dialogs::shownMessages().size();
                                               failuresBefore = observer->failures;
                                               openAtHangUp = shell::windowRegistry().loadedNames();
                                               sim.vanish();
                                           });
            QElapsedTimer t;
            t.start();
            ASSERT_NO_FATAL_FAILURE(op.run(*this));
            settle();
            QObject::disconnect(hangUp);
            EXPECT_LT(t.elapsed(), kRunBoundMs);
            ASSERT_FALSE(lostAt.isEmpty()) << "the card never hung up";
            const QString frame = QString::fromLatin1(lostAt.left(4));
            SCOPED_TRACE(frame.toStdString());

            const QStringList after = dialogs::shownMessages().mid(messagesBefore);
            if (terminates(lostAt)) {
                // One message, then the end.
                EXPECT_EQ(after, QStringList{kTerminated});
                EXPECT_TRUE(cardlink::state().ExitRequested);
                EXPECT_FALSE(window().isVisible());
            } else {
                ASSERT_FALSE(after.isEmpty());
                EXPECT_EQ(after.first(), kNoUsb);
                for (const QString& success : op.successMessages)
                    EXPECT_FALSE(after.contains(success)) << success.toStdString();
                EXPECT_FALSE(cardlink::state().Connected);
            }
            // The link's failure path ran once: nothing was sent to the card after it.
            EXPECT_EQ(observer->failures - failuresBefore, 1);
            // Every window that stood when the card went is closed (the main window too when the
            // program ends); no window is opened once the program is ending.
            for (const QString& name : openAtHangUp)
                if (name != QLatin1String("frmStart") || terminates(lostAt))
                    EXPECT_FALSE(shell::windowRegistry().isLoaded(name)) << name.toStdString();
            if (terminates(lostAt)) EXPECT_EQ(shell::windowRegistry().loadedNames(), QStringList{});
        }
    }
    std::cout << "[ sweep    ] " << rows << " hang-ups in " << whole.elapsed() << " ms" << std::endl;
}

namespace {

// A box that really runs its loop: the card is unplugged while it is open, the next keep-alive finds
// it gone (and closes the windows), and only then does the user answer.
struct BoxRow {
    const char* operation; // an operation of the table above whose first message box is the one
    MsgAnswer answer;
};

} // namespace

TEST_F(LostCardSweepTest, aBoxOpenWhileTheCardIsLostSurvivesTheWindowsClosing) {
    const BoxRow rows[] = {
        {"Omron laser Load", MsgAnswer::Ok},         // "Reapply power of this card to reset the LASER"
        {"console Save", MsgAnswer::Yes},            // "Are you sure to change Settings of ..."
        {"console Default", MsgAnswer::Ok},          // "You are about to change Settings of ..."
        {"Card Memory Apply", MsgAnswer::Yes},       // "Are you sure you want to save changes?"
        {"Card Memory Clear", MsgAnswer::Yes},       // the clearing question
        {"presets list Load", MsgAnswer::Yes},       // the loading question
        {"Monitor Info default DVI", MsgAnswer::Ok}, // the loading question
    };
    const QList<Operation> ops = operations();
    for (const BoxRow& row : rows) {
        SCOPED_TRACE(row.operation);
        const auto op = std::find_if(ops.begin(), ops.end(),
                                     [&](const Operation& o) { return QLatin1String(o.name) == row.operation; });
        ASSERT_NE(op, ops.end());
        ASSERT_NO_FATAL_FAILURE(startConnected(op->firmwareMajor));
        ASSERT_NO_FATAL_FAILURE(op->prepare(*this));
        settle();
        dialogs::clear();
        dialogs::setUnattended(false);

        QPointer<QMessageBox> seen;
        bool keptAlive = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            if (seen.isNull()) {
                // The card goes; the keep-alive comes while the box still waits for its answer.
                seen = box;
                dialogs::setUnattended(true);
                sim.vanish();
                cardlink::state().IdleTicks = shell::MainLoop::kIdleServicesBeforeKeepAlive + 1;
                program->mainLoop().serviceTick();
                keptAlive = !cardlink::state().Connected;
                return;
            }
            // A later tick, from inside the box's own loop: the user answers.
            if (box != seen) return;
            const QMessageBox::StandardButton button =
                row.answer == MsgAnswer::Yes ? QMessageBox::Yes : QMessageBox::Ok;
            if (QAbstractButton* b = box->button(button)) QTest::mouseClick(b, Qt::LeftButton);
        });
        watch.start();
        QElapsedTimer t;
        t.start();
        // The operation's own answers are not given: its first box is shown for real.
        if (QLatin1String(row.operation) == QLatin1String("Omron laser Load")) {
            click("frmLaserOmron", "cmdLoad");
        } else if (QLatin1String(row.operation).startsWith(QLatin1String("console"))) {
            click("frmConsole", QLatin1String(row.operation).endsWith(QLatin1String("Save")) ? "cmdSave" : "cmdDefault");
        } else if (QLatin1String(row.operation) == QLatin1String("Card Memory Apply")) {
            click("frmMem_card", "cmdApplyMem");
        } else if (QLatin1String(row.operation) == QLatin1String("Card Memory Clear")) {
            keyCombination("frmMem_card", Qt::Key_C, Qt::ControlModifier);
            click("frmMem_card", "cmdClear");
        } else if (QLatin1String(row.operation) == QLatin1String("presets list Load")) {
            click("frmSettings", "cmdLoad");
        } else {
            click("frmReadEEMon", "cmdDefault");
        }
        settle();
        watch.stop();
        dialogs::setUnattended(true);
        EXPECT_LT(t.elapsed(), kRunBoundMs);
        EXPECT_TRUE(keptAlive) << "the box ran, and the keep-alive found the card gone under it";
        EXPECT_TRUE(seen.isNull() || !seen->isVisible()) << "the box was answered";
        // The windows closed around the box; the main window goes on without the card.
        EXPECT_EQ(shell::windowRegistry().loadedNames(), QStringList{"frmStart"});
        for (const QString& success : op->successMessages)
            EXPECT_FALSE(dialogs::shownMessages().contains(success)) << success.toStdString();
    }
}
