// The card lost while a window works: every window operation that talks to the card is run once to
// learn its frames, then again with the card hanging up at frame 1, 2, ... up to its last frame. The
// program must neither crash nor hang, must say what the link's failure table says for the exchange
// that met the loss (and nothing after a terminating message), must report no success after it and
// must not talk to the card again. A second table loses the card while a window's question or message
// box runs its own loop (a real box) and lets the keep-alive find it. A third runs each operation with
// every command of every window pressed at each of its pauses, as a screen reader or an automation
// tool presses them past the input: none may start. The table itself must be whole: every window that
// reads the card as it opens, every main-menu item and every command of a window that talks to the card
// has its operation.

#include "program_fixture.h"

#include "command_gate.h"
#include "device_link.h"
#include "device_link_probe.h"
#include "dialogs.h"
#include "digitiser_windows.h"
#include "frame_text.h"
#include "frmConsole.h"
#include "laser_windows.h"
#include "main_loop.h"
#include "main_window_items.h"
#include "module_state.h"
#include "presets_windows.h"
#include "program_windows.h"
#include "service_windows.h"
#include "shell_state.h"
#include "shell_windows.h"
#include "status_pictures.h"
#include "test_support.h"
#include "transmitter_windows.h"
#include "ucScrollChange.h"
#include "watchdog.h"
#include "window_registry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>

using shell::MsgAnswer;
using testsupport::Frames;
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
    cardlink::LinkTask<void> showLinkMessage(QString text) override { return m_inner.showLinkMessage(text); }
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

// The link's pauses in a run. While the port is open the card may hang up meanwhile, as on the line:
// there a long pause (a memory or monitor data write waiting for the card to store; such a frame ends
// after 30 ms of silence) and any pause after the card hung up take up to 40 ms of real time, so that
// the frame completes and the loss reaches the program within that exchange. Every other pause takes
// none. Once the card is gone, every pause also runs the deletions the windows' closing asked for: a
// window the link closed is then deleted under any operation of it that does not keep it.
class SweepClock : public cardlink::RecordingClock {
public:
    std::function<bool()> portOpen;
    bool cardGone = false;
    std::function<void()> atEachPause; // runs as each pause begins
    bool realTime = false;             // pauses last as long as asked
    // A pause lasts a few passes of events, in which the card takes what was sent (and may hang up),
    // and then as above.
    int pauseInterval(int ms) override {
        if (atEachPause) atEachPause();
        if (realTime) return RecordingClock::pauseInterval(ms);
        pauseScale = 0.0;
        RecordingClock::pauseInterval(ms);
        m_awaitedMs = ms;
        m_passes = 0;
        return 0;
    }
    bool pauseMayEnd(qint64 msOver) override {
        if (realTime) return true;
        if (++m_passes <= 2) return false;
        const bool held = m_awaitedMs > 0 && portOpen && portOpen() && (m_awaitedMs >= 500 || cardGone);
        return !held || msOver >= std::min(m_awaitedMs, 40);
    }
    void pauseEnded() override {
        if (cardGone) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    int m_awaitedMs = 0;
    int m_passes = 0;
};

// Answers every message or input box that really runs, once its own loop has turned a few times: the
// boxes shown after the card is lost run for real, as the user meets them. A message box gets its
// escape button (OK where it has only that), or, asked for, the answer an operation gives ahead: Yes
// where it asks, OK otherwise. An input box gets Cancel.
class BoxAnswerer {
public:
    enum class Answers { Escape, Yes };
    explicit BoxAnswerer(Answers answers = Answers::Escape) : m_answers(answers) {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) return;
            if (modal != m_box) {
                m_box = modal;
                m_turns = 0;
            }
            if (++m_turns < 3) return;
            ++answered;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                QAbstractButton* b = nullptr;
                if (m_answers == Answers::Yes) {
                    b = box->button(QMessageBox::Yes);
                    if (b == nullptr) b = box->button(QMessageBox::Ok);
                }
                if (b == nullptr) b = box->escapeButton();
                if (b == nullptr) b = box->buttons().value(0);
                if (b != nullptr) QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
            if (auto* buttons = modal->findChild<QDialogButtonBox*>())
                if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
                    QTest::mouseClick(cancel, Qt::LeftButton);
        });
        m_timer.start();
    }
    int answered = 0;

private:
    const testsupport::RealBoxes m_boxes = testsupport::RealBoxes::any();
    const Answers m_answers;
    QTimer m_timer;
    QPointer<QWidget> m_box;
    int m_turns = 0;
};

// Presses a menu item or toolbar action as a screen reader does: through the accessibility interface of
// the menu, menu bar or toolbar that shows it. False when none shows it.
bool pressAccessibly(QAction* action) {
    for (QObject* shownIn : action->associatedObjects()) {
        QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(shownIn);
        if (parent == nullptr) continue;
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface* item = parent->child(i);
            if (item == nullptr || item->object() != action || item->actionInterface() == nullptr) continue;
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return true;
        }
    }
    return false;
}

// Every menu item and button of every window, pressed past the input: menu items through the
// accessibility bus's press (which triggers them), the rest triggered, buttons clicked (as the bus's
// press does once its short animation is over).
template <typename T> QList<QPointer<T>> guarded(const QList<T*>& objects) {
    QList<QPointer<T>> result;
    for (T* o : objects)
        result.append(o);
    return result;
}

void pressEveryCommand() {
    for (const QPointer<QWidget>& window : guarded(QApplication::topLevelWidgets())) {
        if (!window || !window->isVisible()) continue;
        for (const QPointer<QAction>& action : guarded(window->findChildren<QAction*>()))
            if (action && action->menu() == nullptr && !pressAccessibly(action)) action->trigger();
        if (!window) continue;
        // Qt's own buttons (a menu bar's or toolbar's extension, which pops a menu up) are not the
        // program's commands.
        for (const QPointer<QAbstractButton>& button : guarded(window->findChildren<QAbstractButton*>()))
            if (button && !button->objectName().startsWith(QLatin1String("qt_"))) button->click();
    }
}

// The command of that object name of the loaded window of that name.
std::optional<shell::CommandSource> commandOf(const QString& window, const QString& command) {
    for (const shell::CommandSource& c : shell::commandsOf(shell::windowRegistry().find(window)))
        if (c.source && c.source->objectName() == command) return c;
    return std::nullopt;
}

// Presses a command past the input, as a screen reader or an automation tool does: a button clicked, a
// menu item triggered, a picture's own click signalled. The rule decides whether it starts.
void pressCommand(const shell::CommandSource& command) {
    QObject* source = command.source;
    if (auto* button = qobject_cast<QAbstractButton*>(source))
        button->click();
    else if (auto* action = qobject_cast<QAction*>(source))
        action->trigger();
    else if (source != nullptr) {
        EXPECT_TRUE(command.signal.invoke(source)) << source->objectName().toStdString();
    }
}

// While one stands, a window of the program that runs modally is met inside its own loop once no wait
// runs: the first registered one is handed to `inside` and then closed; another (the name input box)
// is cancelled. Message and input boxes are not the program's windows: they are answered ahead or by
// the box answerer.
class ModalWindows {
public:
    explicit ModalWindows(std::function<void()> inside = {}) : m_inside(std::move(inside)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { meet(); });
        m_timer.start();
    }
    bool met() const { return m_met; }

private:
    void meet() {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (m_busy || modal == nullptr || !modal->isVisible() || cardlink::busyNow()) return;
        shell::WindowRegistry& registry = shell::windowRegistry();
        if (registry.find(modal->objectName()) != modal) return;
        m_busy = true;
        if (!m_met && registry.hasFactory(modal->objectName())) {
            m_met = true;
            if (m_inside) m_inside();
        }
        if (modal && modal->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal.data()))
                dialog->reject();
            else
                modal->close();
        }
        m_busy = false;
    }
    std::function<void()> m_inside;
    QTimer m_timer;
    bool m_busy = false;
    bool m_met = false;
};

// Presses the command of that loaded window (a file or printer box it shows is cancelled: the sweep has
// no file to give; its other boxes run for real, for the box answerer) and runs `there` where the press
// leads: inside the window it runs modally, if it opens one, or else once the press is over.
void pressThen(const QString& window, const QString& command, const std::function<void()>& there) {
    const std::optional<shell::CommandSource> found = commandOf(window, command);
    ASSERT_TRUE(found) << "the steps no longer lead to " << window.toStdString() << "'s "
                       << command.toStdString();
    ModalWindows modal(there);
    dialogs::answerNextFile({});
    dialogs::answerNextPrinter(std::nullopt);
    dialogs::setUnattended(false);
    pressCommand(*found);
    testsupport::settle();
    dialogs::setUnattended(true);
    if (!modal.met()) there();
}

class LostCardSweep : public ProgramFixture {
protected:
    // The frames the card received, oldest first, as a failure prints them.
    Frames framesSent() const { return Frames(testsupport::receivedFrames(sim)); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        registerProgramWindows(shell::windowRegistry());
        // The pictures the program shows lie beside it (Card Status's picture of the card opens the
        // pinout only when it finds its picture).
        service::setPictureFolder(testsupport::buildDir());
        card = testsupport::CardContents::of(sim);
    }

    // A fresh program connected at start-up to a fresh card (the last run's card may have hung up).
    void startConnected(int firmwareMajor) {
        testsupport::stepReached(QStringLiteral("a fresh program connected to the card"));
        chosenMainItems.clear();
        program.reset();
        observer.reset();
        shell::windowRegistry().closeAll();
        settle();
        sim.stop();
        ASSERT_TRUE(sim.start(dir.filePath(QStringLiteral("card")))) << sim.errorString().toStdString();
        sim.clearFault();
        // The card as it came: what an earlier run wrote is gone.
        card.putBack(sim);
        sim.config().firmwareMajor = static_cast<std::uint8_t>(firmwareMajor);
        sim.config().dvi = false;
        sim.config().receiver = false;
        ASSERT_TRUE(sim.setMode(QStringLiteral("1024x768x60")));
        shell::resetState();
        dialogs::clear();
        dialogs::setUnattended(true);
        storeUserSetting("StartUp", "PORT", "3");
        sweepClock.timerScale = 0.1;
        sweepClock.realTime = false;
        sweepClock.cardGone = false;
        sweepClock.portOpen = [this] { return program && cardlink::DeviceLinkProbe::transport(program->link()).isOpen(); };
        shell::ProgramOptions options;
        options.defaultsDir = dir.path();
        options.databasePath = databasePath;
        options.clock = &sweepClock;
        program = std::make_unique<shell::Program>(options);
        program->startUp();
        ASSERT_TRUE(cardlink::state().Connected);
        window().applyLook(mainwindow::Look::FullCode);
        observer = std::make_unique<CountingObserver>(window());
        program->link().setObserver(observer.get());
        settle();
    }

public:
    // The table's operations drive the program through these.
    static QWidget* loaded(const char* name) {
        return shell::windowRegistry().find(QString::fromLatin1(name));
    }

    static void chooseMenu(QWidget* window, const char* itemName) {
        testsupport::chooseMenuItem(window, itemName);
    }
    void chooseMain(const char* itemName) {
        chosenMainItems.insert(QString::fromLatin1(itemName));
        chooseMenu(&window(), itemName);
    }
    // The main-menu items chosen since the program started.
    QSet<QString> chosenMainItems;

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
    // What the user does while the keep-alive waits for the card: actions run once, just after the
    // keep-alive's identity request has reached the card (which answers 100 ms late) and while its
    // exchange still runs in the background; the keep-alive then runs to its end. Answers whether they
    // ran there. Every other frame the card receives meanwhile is counted in framesDuringTheLoopsWork.
    bool duringTheKeepAlive(const std::function<void()>& actions) {
        bool ran = false;
        bool seen = false;
        framesDuringTheLoopsWork = 0;
        cardlink::DeviceLink& link = cardlink::deviceLink();
        sim.config().identityDelayMs = 100;
        auto at = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord& f) {
            if (f.bytes != "5USB") {
                if (cardlink::DeviceLinkProbe::workStands(link)) ++framesDuringTheLoopsWork;
                return;
            }
            if (seen) return;
            seen = true;
            // Posted: the card takes the request in full before the user's actions come.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    ran = cardlink::DeviceLinkProbe::workStands(link) && link.exchangeRunning();
                    if (ran) actions();
                },
                Qt::QueuedConnection);
        });
        link.setIdleTicks(301);
        tick();
        settle();
        QObject::disconnect(at);
        sim.config().identityDelayMs = 0;
        return ran;
    }
    int framesDuringTheLoopsWork = 0;

    std::unique_ptr<CountingObserver> observer;
    testsupport::CardContents card;
    SweepClock sweepClock;
};

// One window operation: how the program gets to where it starts (with the card there), and what the
// user then clicks and types (answers to its questions given ahead).
struct Operation {
    const char* name;
    int firmwareMajor;
    std::function<void(LostCardSweep&)> prepare;
    std::function<void()> answers; // the answers to its questions, given ahead
    std::function<void(LostCardSweep&)> act;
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
    auto openConsole = [](S& s) { s.chooseMain("mnuDisplayAdj"); };
    auto openTransmitter = [](S& s) { s.chooseMain("mnuTransmitter"); };
    auto openLaser = [](S& s) { s.chooseMain("mnuLaser"); };
    auto openPresets = [](S& s) { s.chooseMain("mnuDatabase"); };
    auto openStatus = [](S& s) { s.chooseMain("mnuParams"); };
    auto openMemory = [](S& s) { s.chooseMain("mnuCardMemory"); };
    auto openMonitor = [](S& s) { s.chooseMain("mnuReadMonInfo"); };
    auto openDigitiser = [](S& s) { s.chooseMain("mnuPanel"); };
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
                auto* combo = loaded("frmRLReg")->findChild<QComboBox*>(QStringLiteral("cboRAddr"));
                ASSERT_NE(combo, nullptr);
                ASSERT_TRUE(testsupport::chooseFromList(combo, combo->itemText(1)));
                if (answer) dialogs::answerNextMessage(*answer);
                if (loaded("frmRLReg") != nullptr) click("frmRLReg", button);
                if (loaded("frmRLReg") != nullptr) click("frmRLReg", "cmdClose");
            });
            s.chooseMenu(loaded("frmAD9888"), "mnuLRReg");
        };
    };
    auto noAnswers = [] {};
    auto answer = [](std::initializer_list<MsgAnswer> list) {
        return [list = QList<MsgAnswer>(list)] {
            for (MsgAnswer a : list)
                dialogs::answerNextMessage(a);
        };
    };
    auto clickOn = [](const char* window, const char* button) {
        return [window, button](S&) { click(window, button); };
    };
    // An editor's Save As: the name box reads the card as it opens and is then cancelled, so that the
    // sweep writes no preset.
    auto saveAsCancelled = [](const char* window) {
        return [window](S&) {
            const ModalWindows nameBox;
            click(window, "cmdSave");
        };
    };
    auto menuOf = [](const char* window, const char* item) {
        return [window, item](S& s) { s.chooseMenu(loaded(window), item); };
    };
    const QString monitorLoaded = QStringLiteral("Default Monitor Parameters are loaded to the Card.");
    const QString monitorRefreshed = QStringLiteral("Info is refreshed");
    return {
        {"console open", 2, none, noAnswers, openConsole, {}},
        {"console step",
         2,
         openConsole,
         noAnswers,
         [](S&) {
             auto* bar = loaded("frmConsole")->findChild<QWidget*>(QStringLiteral("ucScrlR"));
             ASSERT_NE(bar, nullptr);
             QTest::mouseClick(bar->findChild<QLabel*>(QStringLiteral("imRite")), Qt::LeftButton);
         },
         {}},
        {"console Save", 2, openConsole, answer({MsgAnswer::Yes}), clickOn("frmConsole", "cmdSave"), {}},
        {"console Default",
         2,
         openConsole,
         answer({MsgAnswer::Ok}),
         clickOn("frmConsole", "cmdDefault"),
         {QStringLiteral("Settings are changed. To save these Settings click button 'Save'")}},
        {"transmitter open", 2, none, noAnswers, openTransmitter, {}},
        {"transmitter Read", 2, openTransmitter, noAnswers, clickOn("frmTransmitter", "cmdRead"), {}},
        {"transmitter Load", 2, openTransmitter, noAnswers, clickOn("frmTransmitter", "cmdLoad"), {}},
        {"transmitter File Read", 2, openTransmitter, noAnswers, menuOf("frmTransmitter", "mnuRead"), {}},
        {"transmitter File Load", 2, openTransmitter, noAnswers, menuOf("frmTransmitter", "mnuLoad"), {}},
        {"transmitter Save As", 2, openTransmitter, noAnswers, saveAsCancelled("frmTransmitter"), {}},
        {"laser open", 2, none, noAnswers, openLaser, {}},
        {"laser Read", 2, openLaser, noAnswers, clickOn("frmLaser", "cmdRead"), {}},
        {"laser Load", 2, openLaser, noAnswers, clickOn("frmLaser", "cmdLoad"), {}},
        {"laser File Read", 2, openLaser, noAnswers, menuOf("frmLaser", "mnuRead"), {}},
        {"laser File Load", 2, openLaser, noAnswers, menuOf("frmLaser", "mnuLoad"), {}},
        {"laser Save Serial#", 2, openLaser, noAnswers, menuOf("frmLaser", "mnuSaveN"), {}},
        {"Omron laser open", 12, none, noAnswers, openLaser, {}},
        {"Omron laser Read", 12, openLaser, noAnswers, clickOn("frmLaserOmron", "cmdRead"), {}},
        {"Omron laser Load", 12, openLaser, noAnswers, clickOn("frmLaserOmron", "cmdLoad"), {}},
        {"Omron laser File Read", 12, openLaser, noAnswers, menuOf("frmLaserOmron", "mnuRead"), {}},
        {"Omron laser File Load", 12, openLaser, noAnswers, menuOf("frmLaserOmron", "mnuLoad"), {}},
        {"Omron laser Save Serial#", 12, openLaser, noAnswers, menuOf("frmLaserOmron", "mnuSaveN"), {}},
        {"presets list open", 2, none, noAnswers, openPresets, {}},
        {"presets list Load",
         2,
         chosenPreset,
         answer({MsgAnswer::Yes}),
         clickOn("frmSettings", "cmdLoad"),
         {}},
        {"Read Autopresets",
         2,
         none,
         [] { dialogs::answerNextInput(QStringLiteral("&H20")); },
         [](S& s) { s.chooseMain("mnuReadAutopresets"); },
         {}},
        {"Autopresets DB version", 2, none, noAnswers, [](S& s) { s.chooseMain("mnuDBversion"); }, {}},
        {"Card Status open", 2, none, noAnswers, openStatus, {}},
        {"Card Status Refresh", 2, openStatus, noAnswers, clickOn("frmStatus", "cmdRefresh"), {}},
        {"Card Memory open", 2, none, noAnswers, openMemory, {}},
        {"Card Memory Apply",
         2,
         editedMemory,
         answer({MsgAnswer::Yes}),
         clickOn("frmMem_card", "cmdApplyMem"),
         {}},
        {"Card Memory Add",
         2,
         unlockedMemory,
         [] {
             dialogs::answerNextInput(QStringLiteral("12/12/2026 R.T."));
             dialogs::answerNextInput(QStringLiteral("Laser replaced"));
             dialogs::answerNextMessage(MsgAnswer::Yes);
         },
         clickOn("frmMem_card", "cmdAddR"),
         {}},
        {"Card Memory Clear",
         2,
         unlockedMemory,
         answer({MsgAnswer::Yes, MsgAnswer::Yes}),
         [](S&) {
             keyCombination("frmMem_card", Qt::Key_C, Qt::ControlModifier);
             click("frmMem_card", "cmdClear");
         },
         {}},
        {"Monitor Info open", 2, none, noAnswers, openMonitor, {}},
        {"Monitor Info Refresh",
         2,
         openMonitor,
         noAnswers,
         menuOf("frmReadEEMon", "mnuRefresh"),
         {monitorRefreshed}},
        {"Monitor Info default DVI",
         2,
         openMonitor,
         answer({MsgAnswer::Ok, MsgAnswer::Ok}),
         clickOn("frmReadEEMon", "cmdDefault"),
         {monitorLoaded, monitorRefreshed}},
        {"Monitor Info default RGB",
         2,
         openMonitor,
         answer({MsgAnswer::Ok, MsgAnswer::Ok}),
         clickOn("frmReadEEMon", "cmdDefaultR"),
         {monitorLoaded, monitorRefreshed}},
        {"digitiser open", 2, none, noAnswers, openDigitiser, {}},
        {"digitiser Read", 2, openDigitiser, noAnswers, clickOn("frmAD9888", "cmdRead"), {}},
        {"digitiser Load", 2, openDigitiser, noAnswers, clickOn("frmAD9888", "cmdLoad"), {}},
        {"digitiser File Read", 2, openDigitiser, noAnswers, menuOf("frmAD9888", "mnuRead"), {}},
        {"digitiser File Load", 2, openDigitiser, noAnswers, menuOf("frmAD9888", "mnuLoad"), {}},
        {"digitiser Save As", 2, openDigitiser, noAnswers, saveAsCancelled("frmAD9888"), {}},
        {"register dialog Read", 2, openDigitiser, noAnswers, inRegisterDialog("cmdRead", std::nullopt), {}},
        {"register dialog Load",
         2,
         openDigitiser,
         noAnswers,
         inRegisterDialog("cmdLoad", MsgAnswer::Yes),
         {}},
    };
}

namespace {
// The main window's menu items, in the order of their rows.
QStringList mainMenuItems() {
    return {
#define MAIN_MENU_ITEM_NAME(id, name, ...) QStringLiteral(name),
        MAIN_WINDOW_MENU_ITEMS(MAIN_MENU_ITEM_NAME)
#undef MAIN_MENU_ITEM_NAME
    };
}

// Brings a fresh program, connected to the card, to a place and runs `there` there.
using Steps = std::function<void(LostCardSweep&, const std::function<void()>& there)>;

// A command of a registered window as the check found it: its window, its object name, the steps that
// bring a fresh program to where the user may press it, and, for a failure to tell, how they get there.
struct FoundCommand {
    QString window;
    QString command;
    int firmwareMajor;
    Steps steps;
    QString reached;
};

} // namespace

// The table of operations is whole: every window that reads the card as it opens is opened by an
// operation, every main-menu item that talks to the card is chosen by one (Exit, which ends the program,
// aside), and every command of a registered window that talks to the card is pressed by one. A window,
// item or command added to the program and forgotten in operations() fails, naming the row to add.
//
// A window's commands are what it connected through onCommand (its buttons, menu items and clickable
// pictures), found where the operations lead: in every registered window open once an operation's steps
// have prepared it or once it has run, and in every window that a command pressed there opened (one that
// runs modally is met inside its own loop). Each is pressed once, in a fresh program with the card
// connected, at the first place where the user may press it, its questions answered as an operation
// answers them ahead (Yes, OK); if the card then received a frame, an operation must press it. Closing
// commands are pressed as any other: none talks to the card now, and one that came to (a last write as
// its window closes) would need its operation as much. A command that opens a window which reads the
// card as it opens sends that opening's frames, which the first part holds to an operation of its own.
// The main window is no registered window: its menu items are checked by choosing them.
TEST_F(LostCardSweepTest, everyWindowAndMainMenuItemThatTalksToTheCardHasItsOperation) {
    using S = LostCardSweep;
    shell::WindowRegistry& registry = shell::windowRegistry();
    const auto keyOf = [](const QString& window, const QString& command) {
        return window + QLatin1Char('/') + command;
    };
    // The commands found, each once, and the windows whose commands were looked for.
    QSet<QString> found;
    QList<FoundCommand> toPress;
    QSet<QString> looked;
    const auto findCommands = [&](int firmwareMajor, const Steps& steps, const QString& reached) {
        for (const QString& name : registry.loadedNames()) {
            if (!registry.hasFactory(name)) continue;
            QWidget* w = registry.find(name);
            looked.insert(name);
            // Under a window that runs modally the others' commands start nothing.
            if (shell::startAnswer(w) != shell::StartAnswer::Now) continue;
            for (const shell::CommandSource& c : shell::commandsOf(w)) {
                const QString key = keyOf(name, c.source->objectName());
                if (found.contains(key) || !shell::sourceUsable(c.source)) continue;
                found.insert(key);
                toPress.append({name, c.source->objectName(), firmwareMajor, steps, reached});
            }
        }
    };

    QSet<QString> opened;
    QSet<QString> chosen;
    QSet<QString> started; // the commands the operations press
    const auto stopWatching = qScopeGuard([] { shell::setCommandWatch({}); });
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        const QString name = QString::fromLatin1(op.name);
        ASSERT_NO_FATAL_FAILURE(startConnected(op.firmwareMajor));
        ASSERT_NO_FATAL_FAILURE(op.prepare(*this));
        settle();
        findCommands(
            op.firmwareMajor,
            [op](S& s, const std::function<void()>& there) {
                op.prepare(s);
                testsupport::settle();
                there();
            },
            "the steps that prepare \"" + name + "\"");
        const QStringList before = registry.loadedNames();
        shell::setCommandWatch([&](const QWidget* window, const QObject* source) {
            if (window != nullptr) started.insert(keyOf(window->objectName(), source->objectName()));
        });
        op.answers();
        ASSERT_NO_FATAL_FAILURE(op.act(*this));
        settle();
        shell::setCommandWatch({});
        for (const QString& w : registry.loadedNames())
            if (!before.contains(w)) opened.insert(w);
        chosen += chosenMainItems;
        findCommands(
            op.firmwareMajor,
            [op](S& s, const std::function<void()>& there) {
                op.prepare(s);
                testsupport::settle();
                op.answers();
                op.act(s);
                testsupport::settle();
                there();
            },
            "\"" + name + "\"");
    }
    for (const QString& name : registry.registeredNames()) {
        if (!registry.readsAsItOpens(name)) continue;
        EXPECT_TRUE(opened.contains(name)) << qPrintable(name)
                                           << " reads the card as it opens, but no operation opens it: add its "
                                              "row \"… open\" to operations()";
    }
    for (const QString& item : mainMenuItems()) {
        if (chosen.contains(item) || item == QLatin1String("mnuExit")) continue;
        SCOPED_TRACE(qPrintable(item));
        ASSERT_NO_FATAL_FAILURE(startConnected(2));
        sim.clearFrames();
        ASSERT_NO_FATAL_FAILURE(chooseMain(qPrintable(item)));
        settle();
        EXPECT_EQ(framesSent(), Frames())
            << qPrintable(item)
            << " talks to the card, but no operation chooses it: add its row to operations()";
    }

    ASSERT_FALSE(toPress.isEmpty()) << "no window showed a command connected through onCommand";

    const BoxAnswerer answerer(BoxAnswerer::Answers::Yes);
    // The list grows as presses open windows with commands of their own.
    for (qsizetype i = 0; i < toPress.size(); ++i) {
        const FoundCommand c = toPress.at(i);
        const QString key = keyOf(c.window, c.command);
        SCOPED_TRACE(qPrintable(key));
        ASSERT_NO_FATAL_FAILURE(startConnected(c.firmwareMajor));
        const Steps pressedFirst = [c](S& s, const std::function<void()>& there) {
            c.steps(s, [&] { pressThen(c.window, c.command, there); });
        };
        QStringList openedByIt;
        bool pressed = false;
        c.steps(*this, [&] {
            pressed = true;
            const QStringList before = registry.loadedNames();
            sim.clearFrames();
            pressThen(c.window, c.command, [&] {
                for (const QString& w : registry.loadedNames())
                    if (!before.contains(w)) openedByIt << w;
                findCommands(c.firmwareMajor, pressedFirst, c.reached + ", then " + key);
            });
        });
        settle();
        ASSERT_TRUE(pressed) << "the steps of " << qPrintable(c.reached) << " stopped short";
        const QList<QByteArray> sent = testsupport::receivedFrames(sim);
        if (sent.isEmpty() || started.contains(key)) continue;
        if (std::any_of(openedByIt.cbegin(), openedByIt.cend(),
                        [&](const QString& w) { return registry.readsAsItOpens(w); }))
            continue;
        ADD_FAILURE() << qPrintable(c.window) << "'s " << qPrintable(c.command) << " talks to the card ("
                      << sent.size() << " frames, the first " << Frames({sent.first()}).lines()
                      << "), but no operation presses it: add its row to operations(), whose act presses "
                      << qPrintable(c.command) << " (the check pressed it after " << qPrintable(c.reached)
                      << ")";
    }
    // A registered window that no operation's steps and no command pressed opened has had its commands
    // pressed by nobody: one that has commands fails.
    for (const QString& name : registry.registeredNames()) {
        if (looked.contains(name)) continue;
        ASSERT_NO_FATAL_FAILURE(startConnected(2));
        const qsizetype commands = shell::commandsOf(registry.window(name)).size();
        registry.close(name);
        settle();
        if (commands > 0)
            ADD_FAILURE()
                << qPrintable(name) << " has " << commands
                << " commands, but no operation's steps and no command the check pressed open it: add "
                   "an operation whose steps open it";
    }
}

namespace {
// Counts the program's reports of a window deleted while a handler held it.
int g_heldWindowsDeleted = 0;
QtMessageHandler g_previousHandler = nullptr;
void countHeldWindowsDeleted(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg && text.contains(QLatin1String("deleted while a handler held it")))
        ++g_heldWindowsDeleted;
    if (g_previousHandler != nullptr) g_previousHandler(type, context, text);
}
} // namespace

TEST_F(LostCardSweepTest, everyOperationSurvivesTheCardHangingUpAtEachOfItsFrames) {
    g_previousHandler = qInstallMessageHandler(countHeldWindowsDeleted);
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });
    QElapsedTimer whole;
    whole.start();
    int rows = 0;
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        // Once without a fault: the frames the operation sends.
        ASSERT_NO_FATAL_FAILURE(startConnected(op.firmwareMajor));
        ASSERT_NO_FATAL_FAILURE(op.prepare(*this));
        settle();
        const int before = framesSoFar();
        op.answers();
        ASSERT_NO_FATAL_FAILURE(op.act(*this));
        settle();
        const int total = framesSoFar() - before;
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
                                               // What is shown from now on runs for real.
                                               dialogs::setUnattended(false);
                                               sim.vanish();
                                               sweepClock.cardGone = true;
                                           });
            BoxAnswerer answerer;
            QElapsedTimer t;
            t.start();
            op.answers();
            ASSERT_NO_FATAL_FAILURE(op.act(*this));
            settle();
            QObject::disconnect(hangUp);
            dialogs::setUnattended(true);
            EXPECT_LT(t.elapsed(), kRunBoundMs);
            EXPECT_EQ(g_heldWindowsDeleted, 0) << "a window was deleted under a handler that held it";
            g_heldWindowsDeleted = 0;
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
            for (const QString& name : openAtHangUp) {
                if (name != QLatin1String("frmStart") || terminates(lostAt)) {
                    EXPECT_FALSE(shell::windowRegistry().isLoaded(name)) << name.toStdString();
                }
            }
            if (terminates(lostAt)) {
                EXPECT_EQ(shell::windowRegistry().loadedNames(), QStringList{});
            }
        }
    }
    std::cout << "[ sweep    ] " << rows << " hang-ups in " << whole.elapsed() << " ms" << std::endl;
}

// Every command of every window pressed at each pause of an operation starts nothing: the operation
// sends what it sends alone and shows what it shows alone. Closing commands are kept for afterwards.
TEST_F(LostCardSweepTest, noCommandStartsWhileAnOperationTalksToTheCard) {
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        QList<QByteArray> alone;
        QStringList shownAlone;
        // A window that a press opened modally would wait for ever: it is turned away and counted.
        bool pressing = false;
        int openedByAPress = 0;
        QTimer turnAway;
        turnAway.setInterval(10);
        QObject::connect(&turnAway, &QTimer::timeout, [&] {
            if (!pressing) return;
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++openedByAPress;
                dialog->reject();
            }
        });
        turnAway.start();
        for (const bool withPresses : {false, true}) {
            ASSERT_NO_FATAL_FAILURE(startConnected(op.firmwareMajor));
            ASSERT_NO_FATAL_FAILURE(op.prepare(*this));
            settle();
            sim.clearFrames();
            dialogs::clear();
            int presses = 0;
            if (withPresses) {
                // Posted: the presses come while the pause waits, as the bus's calls do (one that
                // comes only after the operation is not this test's).
                sweepClock.atEachPause = [&] {
                    QMetaObject::invokeMethod(
                        qApp,
                        [&] {
                            if (!cardlink::inputHeld() || pressing) return;
                            ++presses;
                            pressing = true;
                            pressEveryCommand();
                            pressing = false;
                        },
                        Qt::QueuedConnection);
                };
            }
            op.answers();
            ASSERT_NO_FATAL_FAILURE(op.act(*this));
            settle();
            sweepClock.atEachPause = nullptr;
            if (!withPresses) {
                alone = testsupport::receivedFrames(sim);
                shownAlone = dialogs::shownMessages();
                continue;
            }
            EXPECT_GT(presses, 0);
            EXPECT_EQ(openedByAPress, 0);
            EXPECT_EQ(framesSent(), Frames(alone));
            EXPECT_EQ(dialogs::shownMessages(), shownAlone);
        }
    }
}

// The card lost in Check Sync: its box is up, and the program is disconnected before it shows. A
// screen reader's press on VCSEL Driver or List of Presets meanwhile, or a trigger from outside, sends
// nothing, opens nothing and shows no second box.
TEST_F(LostCardSweepTest, nothingStartsUnderTheBoxOfALostCard) {
    const testsupport::RealBoxes realBoxes({QString::fromLatin1(kNoUsb)});
    ASSERT_NO_FATAL_FAILURE(startConnected(2));
    dialogs::clear();
    testsupport::faultOnRequest(sim, "PARR", cardsim::Fault::Vanish);
    int pausesUnderTheBox = -1;
    bool lostUnderTheBox = false;
    QStringList openUnderTheBox;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || pausesUnderTheBox >= 0) return;
        lostUnderTheBox = !cardlink::state().Connected;
        const qsizetype pauses = sweepClock.pauses().size();
        dialogs::setUnattended(true); // a second box would be recorded, not run
        for (const char* item : {"mnuLaser", "mnuDatabase"}) {
            auto* action = window().findChild<QAction*>(QString::fromLatin1(item));
            ASSERT_NE(action, nullptr) << item;
            EXPECT_TRUE(pressAccessibly(action)) << item;
            action->trigger();
        }
        pausesUnderTheBox = static_cast<int>(sweepClock.pauses().size() - pauses);
        openUnderTheBox = shell::windowRegistry().loadedNames();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    watch.start();
    dialogs::setUnattended(false);
    QTest::mouseClick(child<QPushButton>("cmdSync"), Qt::LeftButton);
    tick(); // the main loop's service runs the sync cycle
    watch.stop();
    ASSERT_GE(pausesUnderTheBox, 0) << "no box came";
    settle();
    dialogs::setUnattended(true);
    EXPECT_TRUE(lostUnderTheBox);
    EXPECT_EQ(pausesUnderTheBox, 0) << "a command talked to the card under the box";
    EXPECT_EQ(openUnderTheBox, QStringList{"frmStart"});
    EXPECT_EQ(dialogs::shownMessages(), QStringList{kNoUsb});
    EXPECT_EQ(shell::windowRegistry().loadedNames(), QStringList{"frmStart"});
}

// Check Sync and the old laser editor's Save Serial#, pressed while the keep-alive waits for the
// card's answer: nobody started the keep-alive, so they start at once, as at any idle moment, and the
// save's exchanges wait until the keep-alive has ended. Each runs once and sends what it sends alone.
TEST_F(LostCardSweepTest, commandsThatMeetTheKeepAliveStartAtOnceAndTalkAfterIt) {
    const auto saveSerial = [this] { chooseMenu(loaded("frmLaser"), "mnuSaveN"); };
    ASSERT_NO_FATAL_FAILURE(startConnected(2));
    ASSERT_NO_FATAL_FAILURE(chooseMain("mnuLaser"));
    settle();
    sim.clearFrames();
    ASSERT_NO_FATAL_FAILURE(saveSerial());
    settle();
    const QList<QByteArray> savedAlone = testsupport::receivedFrames(sim);
    ASSERT_FALSE(savedAlone.isEmpty());

    ASSERT_NO_FATAL_FAILURE(startConnected(2));
    ASSERT_NO_FATAL_FAILURE(chooseMain("mnuLaser"));
    settle();
    sim.clearFrames();
    int syncAskedAtOnce = -1;
    ASSERT_TRUE(duringTheKeepAlive([&] {
        child<QPushButton>("cmdSync")->click();
        syncAskedAtOnce = shell::shellState().SyncRequest;
        auto* item = loaded("frmLaser")->findChild<QAction*>(QStringLiteral("mnuSaveN"));
        ASSERT_NE(item, nullptr);
        item->trigger();
    })) << "the presses did not meet the keep-alive's exchange";
    EXPECT_EQ(syncAskedAtOnce, 1);
    EXPECT_EQ(framesDuringTheLoopsWork, 0) << "a frame came between the keep-alive's";
    EXPECT_FALSE(cardlink::deviceLink().portRetry()) << "an exchange nested in the keep-alive's";
    settle();
    EXPECT_EQ(framesSent(), Frames(QList<QByteArray>{"5USB"} + savedAlone));
    EXPECT_EQ(shell::shellState().SyncRequest, 1);
    EXPECT_FALSE(child<QPushButton>("cmdSync")->isEnabled());
}

// The console's bars stepped by clicks on their arrows while the keep-alive runs: each click moves its
// bar at once, and its step writes to the card once the keep-alive has ended, with a press through the
// accessibility bus in its place. Nothing comes between the keep-alive's steps, and a later keep-alive
// runs none of them again.
TEST_F(LostCardSweepTest, clicksAndPressesDuringTheKeepAliveRunOnceAfterItInTheirOrder) {
    // Frames without their values: which register of which chip a step wrote.
    const auto heads = [](const QList<QByteArray>& frames) {
        QList<QByteArray> result;
        for (const QByteArray& f : frames)
            result << f.left(6);
        return result;
    };
    ASSERT_NO_FATAL_FAILURE(startConnected(2));
    ASSERT_NO_FATAL_FAILURE(chooseMain("mnuDisplayAdj"));
    settle();
    QWidget* console = loaded("frmConsole");
    ASSERT_NE(console, nullptr);
    auto barOf = [&](const char* bar) { return console->findChild<ucScrollChange*>(QString::fromLatin1(bar)); };
    auto arrowOf = [&](const char* bar) {
        auto* b = barOf(bar);
        return b == nullptr ? nullptr : b->findChild<QLabel*>(QStringLiteral("imRite"));
    };
    QLabel* coarse = arrowOf("ucScrlCoarse");
    QLabel* red = arrowOf("ucScrlR");
    ASSERT_TRUE(coarse && red);
    for (auto* bar : console->findChildren<ucScrollChange*>())
        if (bar->Value() > 5) bar->setValue(5); // room for the steps

    // What a step of each bar writes, alone.
    QMap<QString, QList<QByteArray>> alone;
    for (auto [name, arrow] : {std::pair{"coarse", coarse}, std::pair{"red", red}}) {
        sim.clearFrames();
        QTest::mouseClick(arrow, Qt::LeftButton);
        settle();
        alone[QString::fromLatin1(name)] = heads(testsupport::receivedFrames(sim));
        ASSERT_FALSE(alone[QString::fromLatin1(name)].isEmpty()) << name;
    }
    // Check Sync pressed through the accessibility bus asks the main loop for the sync cycle. The button
    // clicks itself a moment after the press, as the card is still slow to answer.
    auto* sync = child<QPushButton>("cmdSync");
    const auto pressSync = [sync] {
        QAccessible::queryAccessibleInterface(sync)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QTest::qWait(200);
    };
    // A click moves its bar at once, inside the keep-alive.
    int movedAtOnce = 0;
    const auto clickOn = [&](QLabel* arrow, const char* bar) {
        const int before = barOf(bar)->Value();
        QTest::mouseClick(arrow, Qt::LeftButton);
        if (barOf(bar)->Value() != before) ++movedAtOnce;
    };

    struct Case {
        const char* name;
        std::function<void()> actions;
        QList<QByteArray> expected; // after the keep-alive's identity request
        int clicks;
        bool syncAsked;
    };
    const QList<Case> cases{
        {"two arrows", [&] { clickOn(coarse, "ucScrlCoarse"); clickOn(red, "ucScrlR"); },
         alone["coarse"] + alone["red"], 2, false},
        {"the same arrow twice", [&] { clickOn(red, "ucScrlR"); clickOn(red, "ucScrlR"); },
         alone["red"] + alone["red"], 2, false},
        {"a click, then a press", [&] { clickOn(coarse, "ucScrlCoarse"); pressSync(); },
         alone["coarse"], 1, true},
        {"a press, then a click", [&] { pressSync(); clickOn(coarse, "ucScrlCoarse"); },
         alone["coarse"], 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::shellState().SyncRequest = 0;
        sync->setEnabled(true);
        sim.clearFrames();
        movedAtOnce = 0;
        ASSERT_TRUE(duringTheKeepAlive(c.actions)) << "the clicks did not meet the keep-alive's exchange";
        EXPECT_EQ(movedAtOnce, c.clicks);
        EXPECT_EQ(framesDuringTheLoopsWork, 0) << "a start talked to the card inside the keep-alive";
        settle();
        EXPECT_EQ(Frames(heads(testsupport::receivedFrames(sim))),
                  Frames(QList<QByteArray>{"5USB"} + c.expected));
        EXPECT_EQ(shell::shellState().SyncRequest, c.syncAsked ? 1 : 0);
        // Check Sync's request is the main loop's: it is not served here.
        shell::shellState().SyncRequest = 0;
        sim.clearFrames();
        ASSERT_TRUE(duringTheKeepAlive([] {}));
        settle();
        EXPECT_EQ(framesSent(), Frames({"5USB"})) << "a start ran again after a later keep-alive";
    }
}

// Exit, or a window's close, asked for while the keep-alive runs is carried out at once; what is asked
// after it finds the window closed (for Exit: the program ending, so nothing starts at all, and the
// keep-alive ends where it stood).
TEST_F(LostCardSweepTest, aCloseOrExitDuringTheKeepAliveIsCarriedOutAtOnce) {
    const auto clickArrow = [] {
        QWidget* console = loaded("frmConsole");
        if (console == nullptr) return; // closed: nothing to click
        auto* bar = console->findChild<ucScrollChange*>(QStringLiteral("ucScrlR"));
        QTest::mouseClick(bar->findChild<QLabel*>(QStringLiteral("imRite")), Qt::LeftButton);
    };
    const auto closeConsole = [] { click("frmConsole", "cmdClose"); };
    // The window manager's close (the close box, Alt+F4): a close request the window system sends.
    const auto closeBoxOfConsole = [] {
        QCloseEvent request;
        QSpontaneKeyEvent::setSpontaneous(&request);
        QApplication::sendEvent(loaded("frmConsole")->windowHandle(), &request);
    };
    const auto exit = [this] { action("mnuExit")->trigger(); };
    const auto cardStatus = [this] { action("mnuParams")->trigger(); };
    const auto checkSync = [this] { QTest::mouseClick(child<QPushButton>("cmdSync"), Qt::LeftButton); };
    struct Case {
        const char* name;
        QList<std::function<void()>> actions;
        bool writes;        // the console's step wrote to the card
        bool closedAtOnce;  // the console closed inside the keep-alive
        bool ends;          // the program ends (its main loop closes the windows then)
    };
    const QList<Case> cases{
        {"a step, then the console's Close", {clickArrow, closeConsole}, true, true, false},
        {"the console's Close, then a step", {closeConsole, clickArrow}, false, true, false},
        {"the console's close box, then a step", {closeBoxOfConsole, clickArrow}, false, true, false},
        {"Exit, then Card Status and Check Sync", {exit, cardStatus, checkSync}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startConnected(2));
        ASSERT_NO_FATAL_FAILURE(chooseMain("mnuDisplayAdj"));
        settle();
        ASSERT_NE(loaded("frmConsole"), nullptr);
        sim.clearFrames();
        bool closedInside = false;
        bool endedInside = false;
        ASSERT_TRUE(duringTheKeepAlive([&] {
            for (const auto& a : c.actions)
                a();
            closedInside = shell::windowRegistry().find(QStringLiteral("frmConsole")) == nullptr;
            endedInside = cardlink::state().ExitRequested;
        }));
        EXPECT_EQ(closedInside, c.closedAtOnce);
        EXPECT_EQ(endedInside, c.ends);
        EXPECT_EQ(framesDuringTheLoopsWork, 0);
        settle();
        const QList<QByteArray> sent = testsupport::receivedFrames(sim);
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(Frames({sent.first()}), Frames({"5USB"}));
        EXPECT_EQ(sent.size() > 1 && sent.at(1).startsWith("WREE"), c.writes) << Frames(sent).lines();
        EXPECT_FALSE(sent.contains("PARR")) << "Card Status read the card after Exit";
        if (!c.ends) {
            EXPECT_EQ(shell::windowRegistry().find(QStringLiteral("frmConsole")), nullptr) << "the console is open";
        }
        EXPECT_EQ(shell::windowRegistry().find(QStringLiteral("frmStatus")), nullptr) << "Card Status opened";
        EXPECT_EQ(cardlink::state().ExitRequested, c.ends);
        EXPECT_FALSE(cardlink::DeviceLinkProbe::workStands(cardlink::deviceLink()));
        if (c.ends) {
            EXPECT_FALSE(cardlink::DeviceLinkProbe::transport(cardlink::deviceLink()).isOpen()) << "the ended keep-alive left its port open";
            checkSync();
            settle();
        }
        EXPECT_EQ(shell::shellState().SyncRequest, 0) << "Check Sync started after Exit";
    }
}

// The keys the windows take as shortcuts of their own start at once when they meet the keep-alive:
// Ctrl+Shift+E asks for the access code in the main window and in the presets list, and Ctrl+Shift+P and
// Ctrl+Shift+K print the list.
TEST_F(LostCardSweepTest, shortcutKeysThatMeetTheKeepAliveStartAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startConnected(2));
    ASSERT_NO_FATAL_FAILURE(chooseMain("mnuDatabase"));
    settle();
    QWidget* list = loaded("frmSettings");
    ASSERT_NE(list, nullptr);
    QWidget* listBox = list->findChild<QWidget*>(QStringLiteral("cboPresets"));
    ASSERT_NE(listBox, nullptr);
    QTemporaryDir pdfs;
    const struct {
        const char* name;
        QWidget* target;
        Qt::Key key;
        bool prints;
    } cases[] = {
        {"Ctrl+Shift+E in the main window", child<QLineEdit>("txtCom"), Qt::Key_E, false},
        {"Ctrl+Shift+E in the presets list", listBox, Qt::Key_E, false},
        {"Ctrl+Shift+P in the presets list", listBox, Qt::Key_P, true},
        {"Ctrl+Shift+K in the presets list", listBox, Qt::Key_K, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs::clear();
        const QString pdf = pdfs.filePath(QStringLiteral("%1.pdf").arg(QChar::fromLatin1(char(c.key))));
        if (c.prints)
            dialogs::answerNextPrinter(pdf);
        else
            dialogs::answerNextInput(std::nullopt);
        bool startedInside = false;
        ASSERT_TRUE(duringTheKeepAlive([&] {
            QTest::keyClick(c.target, c.key, Qt::ControlModifier | Qt::ShiftModifier);
            startedInside = c.prints ? QFileInfo::exists(pdf) : !dialogs::shown().isEmpty();
        }));
        EXPECT_TRUE(startedInside) << "the key did not start its command";
        EXPECT_EQ(framesDuringTheLoopsWork, 0);
    }
}

// The keep-alive finds the card gone: what the user started meanwhile started at once, but its first
// exchange, which waited for the keep-alive, sends nothing, and neither does anything after it; the
// windows the loss closes go, and the commands it disables start nothing.
TEST_F(LostCardSweepTest, startsMadeDuringAFailedKeepAliveSendNothingAfterTheLoss) {
    struct Case {
        const char* name;
        std::function<void()> act;
        QString window; // a window the start opens, which must not stay open
    };
    const QList<Case> cases{
        {"a console arrow and Check Sync",
         [this] {
             auto* bar = loaded("frmConsole")->findChild<ucScrollChange*>(QStringLiteral("ucScrlR"));
             QTest::mouseClick(bar->findChild<QLabel*>(QStringLiteral("imRite")), Qt::LeftButton);
             child<QPushButton>("cmdSync")->click();
         },
         QStringLiteral("frmConsole")},
        {"View > Card Memory", [this] { action("mnuCardMemory")->trigger(); }, QStringLiteral("frmMem_card")},
        {"Monitor Info", [this] { action("mnuReadMonInfo")->trigger(); }, QStringLiteral("frmReadEEMon")},
        {"Card Status", [this] { action("mnuParams")->trigger(); }, QStringLiteral("frmStatus")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startConnected(2));
        ASSERT_NO_FATAL_FAILURE(chooseMain("mnuDisplayAdj"));
        settle();
        sim.clearFrames();
        sim.setFault(cardsim::Fault::Silence);
        dialogs::clear();
        ASSERT_TRUE(duringTheKeepAlive(c.act));
        settle();
        EXPECT_FALSE(cardlink::state().Connected);
        EXPECT_EQ(framesSent(), Frames({"5USB"}));
        EXPECT_EQ(shell::shellState().SyncRequest, 0);
        EXPECT_EQ(shell::windowRegistry().find(c.window), nullptr) << "the window stayed open";
        sim.setFault(cardsim::Fault::None);
    }
}

// Load Auto Presets, chosen while the keep-alive waits for the card, asks its question at once; the
// keep-alive finds the card silent while the question is open, and only then is it answered OK. The
// loading, which was running at the loss, writes nothing and reads nothing, and says it did not load.
TEST_F(LostCardSweepTest, aQuestionOpenAtTheKeepAlivesLossLoadsNothingAfterIt) {
    ASSERT_NO_FATAL_FAILURE(startConnected(2));
    sim.clearFrames();
    sim.setFault(cardsim::Fault::Silence);
    dialogs::clear();
    // What the loading says after the answer is recorded.
    testsupport::OkOnceTheCardIsLost answer([] { dialogs::setUnattended(true); });
    answer.start();
    const testsupport::RealBoxes question({QString::fromLatin1(mainwindow::kMsgLoadPresets)});
    dialogs::setUnattended(false);
    ASSERT_TRUE(duringTheKeepAlive([this] { chooseMain("mnuAutoPresets"); }));
    settle();
    answer.stop();
    dialogs::setUnattended(true);
    ASSERT_TRUE(answer.pressed()) << "the question was not open at the keep-alive's loss";
    EXPECT_FALSE(cardlink::state().Connected);
    EXPECT_EQ(framesSent(), Frames({"5USB"})) << "the loading talked to the card";
    EXPECT_FALSE(dialogs::shownMessages().contains(QString::fromLatin1(mainwindow::kMsgLoadingOk)));
    EXPECT_TRUE(dialogs::shownMessages().contains(QString::fromLatin1(mainwindow::kMsgNotWritten)))
        << dialogs::shownMessages().join(QLatin1Char('|')).toStdString();
    sim.setFault(cardsim::Fault::None);
}

// File > Close of the digitiser's, the transmitter's and the laser driver's editor, chosen while the
// keep-alive waits for the card: the close waits for the keep-alive, the card stays connected, and the
// next keep-alive comes and finds it. A key sent to the main window while the close waits is dropped by
// the wait's filter. The offscreen platform holds no input back, so the input an X display holds back
// during the wait and hands over at its end is not met here: the end-to-end test of the same Close
// (e2e_loop_loss_test.cpp) clicks Check Sync on the real display while the Close waits.
TEST_F(LostCardSweepTest, anEditorsFileCloseDuringTheKeepAliveKeepsTheCard) {
    const struct {
        const char* item;
        const char* window;
    } cases[] = {{"mnuPanel", "frmAD9888"}, {"mnuTransmitter", "frmTransmitter"}, {"mnuLaser", "frmLaser"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        ASSERT_NO_FATAL_FAILURE(startConnected(2));
        ASSERT_NO_FATAL_FAILURE(chooseMain(c.item));
        settle();
        ASSERT_NE(loaded(c.window), nullptr);
        auto* port = child<QLineEdit>("txtCom");
        const QString typedBefore = port->text();
        sim.clearFrames();
        ASSERT_TRUE(duringTheKeepAlive([&] {
            // A key sent to the main window while the close waits.
            QTimer::singleShot(20, port, [port] { QTest::keyClick(port, Qt::Key_7); });
            chooseMenu(loaded(c.window), "mnuClose");
        }));
        settle();
        EXPECT_EQ(loaded(c.window), nullptr) << "the editor did not close";
        EXPECT_EQ(port->text(), typedBefore) << "a key typed while the close waited reached the main window";
        EXPECT_TRUE(cardlink::state().Connected) << "the close lost the card";
        EXPECT_EQ(framesSent(), Frames({"5USB"}));
        sim.clearFrames();
        ASSERT_TRUE(duringTheKeepAlive([] {}));
        EXPECT_TRUE(cardlink::state().Connected);
        EXPECT_EQ(framesSent(), Frames({"5USB"})) << "no keep-alive came after";
    }
}

// A question box of one window that runs outside any exchange (the console's Save, Card Memory's
// Apply) takes the program's commands for itself: Card Status pressed through the accessibility bus
// or triggered from code under it sends nothing and opens nothing, then or after the answer.
TEST_F(LostCardSweepTest, nothingStartsUnderAnotherWindowsQuestion) {
    for (const char* name : {"console Save", "Card Memory Apply"}) {
        SCOPED_TRACE(name);
        const QList<Operation> ops = operations();
        const auto op = std::find_if(ops.begin(), ops.end(),
                                     [&](const Operation& o) { return QLatin1String(o.name) == name; });
        ASSERT_NE(op, ops.end());
        ASSERT_NO_FATAL_FAILURE(startConnected(op->firmwareMajor));
        ASSERT_NO_FATAL_FAILURE(op->prepare(*this));
        settle();
        sim.clearFrames();
        dialogs::clear();
        const QStringList openBefore = shell::windowRegistry().loadedNames();

        bool boxCame = false;
        QList<QByteArray> framesAtTheBox;
        bool outsideAnExchange = false;
        int turns = 0;
        QPointer<QMessageBox> seen;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            if (!boxCame) {
                boxCame = true;
                framesAtTheBox = testsupport::receivedFrames(sim);
                seen = box;
                // An operation holds input for its whole run, and lets its own box's input through.
                outsideAnExchange = !cardlink::busyNow() && !cardlink::deviceLink().exchangeRunning();
                auto* status = window().findChild<QAction*>(QStringLiteral("mnuParams"));
                ASSERT_NE(status, nullptr);
                EXPECT_TRUE(pressAccessibly(status));
                status->trigger();
                return;
            }
            // The bus's press is posted: it reaches the program in the box's loop, before the answer.
            if (box != seen || ++turns < 5) return;
            QAbstractButton* no = box->button(QMessageBox::No);
            if (no == nullptr) no = box->escapeButton();
            ASSERT_NE(no, nullptr);
            QTest::mouseClick(no, Qt::LeftButton);
        });
        watch.start();
        const testsupport::RealBoxes realBoxes = testsupport::RealBoxes::any();
        dialogs::setUnattended(false);
        ASSERT_NO_FATAL_FAILURE(op->act(*this));
        settle();
        watch.stop();
        dialogs::setUnattended(true);
        ASSERT_TRUE(boxCame) << "no question came";
        EXPECT_TRUE(outsideAnExchange);
        // Answered No, the operation sends nothing more either.
        EXPECT_EQ(framesSent(), Frames(framesAtTheBox));
        EXPECT_EQ(dialogs::shownMessages().size(), 1) << dialogs::shownMessages().join('|').toStdString();
        EXPECT_EQ(shell::windowRegistry().loadedNames(), openBefore);
    }
}

// The console's Coarse arrow held down while the presets list asks whether to load: the arrow's
// repeat goes on ticking under the question, but steps neither the bar nor the card until it is gone.
TEST_F(LostCardSweepTest, aHeldBarArrowStepsNothingUnderAnotherWindowsQuestion) {
    ASSERT_NO_FATAL_FAILURE(startConnected(2));
    ASSERT_NO_FATAL_FAILURE(chooseMain("mnuDisplayAdj"));
    settle();
    const QList<Operation> ops = operations();
    const auto op = std::find_if(ops.begin(), ops.end(),
                                 [](const Operation& o) { return QLatin1String(o.name) == "presets list Load"; });
    ASSERT_NE(op, ops.end());
    ASSERT_NO_FATAL_FAILURE(op->prepare(*this));
    settle();
    auto* coarse = loaded("frmConsole")->findChild<ucScrollChange*>(QStringLiteral("ucScrlCoarse"));
    ASSERT_NE(coarse, nullptr);
    auto* arrow = coarse->findChild<QLabel*>(QStringLiteral("imRite"));
    ASSERT_NE(arrow, nullptr);
    if (coarse->Value() > 5) coarse->setValue(5); // room for the steps of a second and more

    sim.clearFrames();
    QTest::mousePress(arrow, Qt::LeftButton);
    int valueUnderTheBox = -1;
    int framesUnderTheBox = -1;
    QElapsedTimer boxUp;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        if (!boxUp.isValid()) {
            boxUp.start();
            valueUnderTheBox = coarse->Value();
            framesUnderTheBox = framesSoFar();
            return;
        }
        // Longer than the first repeat and several after it.
        if (boxUp.elapsed() < 1300) return;
        EXPECT_EQ(coarse->Value(), valueUnderTheBox);
        EXPECT_EQ(framesSoFar(), framesUnderTheBox);
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    watch.start();
    const testsupport::RealBoxes realBoxes = testsupport::RealBoxes::any();
    dialogs::setUnattended(false);
    ASSERT_NO_FATAL_FAILURE(click("frmSettings", "cmdLoad"));
    watch.stop();
    dialogs::setUnattended(true);
    QTest::mouseRelease(arrow, Qt::LeftButton);
    settle();
    ASSERT_TRUE(boxUp.isValid()) << "no question came";
    EXPECT_GE(boxUp.elapsed(), 1300);
    EXPECT_EQ(framesUnderTheBox, 0) << "the arrow stepped before the question came";
    EXPECT_EQ(coarse->Value(), valueUnderTheBox);
}

namespace {

// A box that really runs its loop: the card is unplugged while it is open, the next keep-alive finds
// it gone (and closes the windows), and only then does the user answer. Each row is an operation of
// the table above whose first box is the one.
struct BoxRow {
    const char* operation;
    MsgAnswer answer;
};

const BoxRow kBoxRows[] = {
    {"Omron laser Load", MsgAnswer::Ok},         // "Reapply power of this card to reset the LASER"
    {"console Save", MsgAnswer::Yes},            // "Are you sure to change Settings of ... ?"
    {"console Default", MsgAnswer::Ok},          // "You are about to change Settings of ...?"
    {"Card Memory Apply", MsgAnswer::Yes},       // "Are you sure you want to save changes?"
    {"Card Memory Clear", MsgAnswer::Yes},       // the clearing question
    {"presets list Load", MsgAnswer::Yes},       // the loading question
    {"Monitor Info default DVI", MsgAnswer::Ok}, // the loading question
};

void PrintTo(const BoxRow& row, std::ostream* os) {
    *os << row.operation;
}

class BoxOpenWhileCardLost : public LostCardSweepTest, public ::testing::WithParamInterface<BoxRow> {};

} // namespace

TEST_P(BoxOpenWhileCardLost, theBoxSurvivesTheWindowsClosingUnderIt) {
    const BoxRow row = GetParam();
    const QList<Operation> ops = operations();
    const auto op = std::find_if(ops.begin(), ops.end(),
                                 [&](const Operation& o) { return QLatin1String(o.name) == row.operation; });
    ASSERT_NE(op, ops.end());
    ASSERT_NO_FATAL_FAILURE(startConnected(op->firmwareMajor));
    ASSERT_NO_FATAL_FAILURE(op->prepare(*this));
    settle();
    dialogs::clear();

    QPointer<QMessageBox> seen;
    bool keptAlive = false;
    int ticksAfter = 0;
    bool answered = false;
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
            // More than the 300 idle services that bring a keep-alive, which runs in the box's loop.
            cardlink::deviceLink().setIdleTicks(301);
            program->mainLoop().serviceTick();
            return;
        }
        keptAlive = keptAlive || !cardlink::state().Connected;
        // Some ticks after the keep-alive found the card gone, from inside the box's own loop (which
        // meanwhile runs whatever the windows' closing left to do): the user answers.
        if (box != seen || !keptAlive || ++ticksAfter < 10) return;
        const QMessageBox::StandardButton button =
            row.answer == MsgAnswer::Yes ? QMessageBox::Yes : QMessageBox::Ok;
        if (QAbstractButton* b = box->button(button)) {
            answered = true;
            QTest::mouseClick(b, Qt::LeftButton);
        }
    });
    watch.start();
    QElapsedTimer t;
    t.start();
    // No answer is given ahead: the operation's first box runs for real, whichever it is.
    const auto realBoxes = testsupport::RealBoxes::any();
    dialogs::setUnattended(false);
    ASSERT_NO_FATAL_FAILURE(op->act(*this));
    settle();
    watch.stop();
    dialogs::setUnattended(true);
    EXPECT_LT(t.elapsed(), kRunBoundMs);
    EXPECT_TRUE(keptAlive) << "the box ran, and the keep-alive found the card gone under it";
    // The box stood until the user answered it: the windows' closing did not take it away.
    EXPECT_TRUE(answered);
    EXPECT_TRUE(seen.isNull() || !seen->isVisible());
    // The windows closed around the box; the main window goes on without the card.
    EXPECT_EQ(shell::windowRegistry().loadedNames(), QStringList{"frmStart"});
    EXPECT_TRUE(window().isVisible());
    for (const QString& success : op->successMessages)
        EXPECT_FALSE(dialogs::shownMessages().contains(success)) << success.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxOpenWhileCardLost, ::testing::ValuesIn(kBoxRows),
                         [](const ::testing::TestParamInfo<BoxRow>& info) {
                             QString name = QString::fromLatin1(info.param.operation);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
                             return name.toStdString();
                         });

// View > Card Memory with no card plugged in: the window cannot read the card, says in a box of its own
// (shown for real) that its port does not exist, and closes; the program goes on.
TEST_F(LostCardSweepTest, cardMemoryWithoutACardSaysSoAndTheProgramGoesOn) {
    ASSERT_NO_FATAL_FAILURE(startConnected(2));
    sim.vanish();
    dialogs::setUnattended(false);
    BoxAnswerer answerer;
    ASSERT_NO_FATAL_FAILURE(chooseMain("mnuCardMemory"));
    settle();
    dialogs::setUnattended(true);
    EXPECT_EQ(dialogs::shownMessages(),
              QStringList{"The card memory could not be read: the port " +
                          dir.filePath(QStringLiteral("card")) + " does not exist. The window closes."});
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(shell::windowRegistry().loadedNames(), QStringList{"frmStart"});
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(cardlink::state().ExitRequested);
}

// On the real clock: each window, closed while the keep-alive or a Check Sync cycle waits for a card
// that answers late, closes without taking the card with it, and the loop goes on to its next
// keep-alive.
TEST_F(LostCardSweepTest, eachWindowClosedDuringTheLoopsLateWorkClosesAndTheLoopGoesOn) {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const QStringList names = registry.registeredNames();
    ASSERT_GE(names.size(), 8);
    for (const bool checkSync : {false, true}) {
        for (const QString& name : names) {
            // The main window's close is Exit; the register dialog runs modal over its editor only.
            if (name == QLatin1String("frmStart") || name == QLatin1String("frmRLReg")) continue;
            SCOPED_TRACE((checkSync ? "Check Sync cycle, " : "keep-alive, ") + name.toStdString());
            ASSERT_NO_FATAL_FAILURE(startConnected(2));
            testsupport::openWindow(name, registry);
            settle();
            QPointer<QWidget> w = registry.find(name);
            ASSERT_NE(w, nullptr) << "the window did not open";
            sweepClock.realTime = true;
            sweepClock.timerScale = 1.0;
            sweepClock.pauseScale = 1.0;
            sim.config().identityDelayMs = 300;
            sim.config().parameterDelayMs = 300;
            bool closedInside = false;
            const QByteArray late = checkSync ? QByteArrayLiteral("PARR") : QByteArrayLiteral("5USB");
            const QMetaObject::Connection at = QObject::connect(
                &sim, &cardsim::CardSimulator::frameReceived, &window(), [&](const cardsim::FrameRecord& f) {
                    if (!f.bytes.startsWith(late) || closedInside) return;
                    QMetaObject::invokeMethod(
                        &window(),
                        [&] {
                            closedInside = cardlink::DeviceLinkProbe::workStands(cardlink::deviceLink());
                            if (w) w->close();
                        },
                        Qt::QueuedConnection);
                });
            sim.clearFrames();
            if (checkSync) {
                QTest::mouseClick(child<QPushButton>("cmdSync"), Qt::LeftButton);
            } else {
                cardlink::deviceLink().setIdleTicks(301);
            }
            tick();
            settle();
            QObject::disconnect(at);
            sim.config().identityDelayMs = 0;
            sim.config().parameterDelayMs = 0;
            EXPECT_TRUE(closedInside) << "the window was not closed inside the loop's work";
            EXPECT_EQ(registry.find(name), nullptr) << "the window is open";
            EXPECT_TRUE(w.isNull()) << "the window was not deleted";
            EXPECT_TRUE(cardlink::state().Connected) << "the close lost the card";
            sim.clearFrames();
            cardlink::deviceLink().setIdleTicks(301);
            tick();
            EXPECT_EQ(framesSent(), Frames({"5USB"})) << "no keep-alive came after";
            EXPECT_TRUE(cardlink::state().Connected);
        }
    }
}
