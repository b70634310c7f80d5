#include "program.h"

#include "accessible_controls.h"
#include "accessible_menu_items.h"
#include "busy_pointer.h"
#include "command_gate.h"
#include "connection.h"
#include "cursor_blink.h"
#include "device_link.h"
#include "dialogs.h"
#include "link_clock.h"
#include "main_loop.h"
#include "module_state.h"
#include "operation.h"
#include "program_window.h"
#include "shell_state.h"
#include "termios_transport.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QCoreApplication>
#include <QEvent>

#include <functional>

namespace shell {

namespace {
constexpr char kAppTitle[] = "Trivelm";

// What start-up found at the stored port.
struct StartUpCard {
    bool answered = false; // a card answered there
    ProgramWindow::CardOutcome outcome = ProgramWindow::CardOutcome::LinkLost;
};

// Sets the link to the port's device and, when the port was stored, asks whether a card answers there;
// one that does is connected, read and shown, and one without parameters told of. A main window closed
// meanwhile leaves found as far as it got.
Op connectAtStartUp(ProgramWindow* window, cardlink::DeviceLink* link, QString device, bool stored,
                    StartUpCard* found) {
    co_await link->setDevice(device);
    if (!stored) co_return;
    const bool answered = co_await link->IsCardConnected();
    if (!answered) co_return;
    found->answered = true;
    cardlink::startConnection();
    window->showCardLook(ProgramWindow::CardLook::Connected);
    found->outcome = co_await window->readAndShowCard();
    if (found->outcome == ProgramWindow::CardOutcome::NoParameters) {
        window->showCardLook(ProgramWindow::CardLook::NoAnswer);
        co_await window->showNoParameters();
    }
}
} // namespace

void connectControlsToLink() {
    connectStartRule();
    keepCloseRequestsDuringOperations();
}

Program::Program(const ProgramOptions& options) : m_options(options), m_settings(options.defaultsDir) {
    cardlink::LinkClock* clock = options.clock;
    if (clock == nullptr) {
        m_ownClock = std::make_unique<cardlink::RealClock>();
        clock = m_ownClock.get();
    }
    m_transport = std::make_unique<cardlink::TermiosTransport>();
    m_link = std::make_unique<cardlink::DeviceLink>(*m_transport, *clock);
    cardlink::setDeviceLink(m_link.get());
    setProgramSettings(&m_settings);
    connectControlsToLink();
    m_busyPointer = std::make_unique<BusyPointer>();
    m_cursorBlink = std::make_unique<CursorBlinkRest>();
    installAccessibleMenuItems();
    controls::installAccessibleControls();
}

Program::~Program() {
    m_busyPointer.reset();
    m_loop.reset();
    m_window.reset();
    cardlink::setDeviceLink(nullptr);
    setProgramSettings(nullptr);
}

void Program::startUp() {
    cardlink::ModuleState& st = cardlink::state();
    shellState().AppTitle = QString::fromLatin1(kAppTitle);
    st.ExitRequested = false;
    st.Connected = false;
    m_settings.removeUnfinishedWrites();
    // Nothing of the main window is on show until start-up's steps have ended, and Program owns it for the
    // program's whole life. The main loop's passes begin once the steps have ended.
    m_window = makeMainWindow(m_settings);
    if (m_window == nullptr) qFatal("No main window: its maker is registered before the program starts up.");
    m_loop = std::make_unique<MainLoop>(*m_window, m_options.serviceIntervalMs);
    Operation::start(m_window.get(), [this] { return startUpSteps(); });
}

Op Program::startUpSteps() {
    const PortSetting port = m_settings.port();
    // Told once, first: without a whole defaults file the access codes or the database key are missing,
    // and nothing else would say why. Without the key it is the reason the main window gives in its one
    // box about the presets database; otherwise it has a box of its own, before the database opens.
    const SettingsStore::DefaultsCheck defaults = m_settings.checkDefaults();
    const QString defaultsProblem = defaultsFileProblem(m_settings.defaultsFilePath(), defaults);
    if (!defaultsProblem.isEmpty() && defaults.databaseKey) {
        // Start-up's own box, over no window: start-up goes on whatever it answers.
        const QString text = defaultsFileMessage(m_settings.defaultsFilePath(), defaults);
        co_await showMessage(text, MsgButtons::Ok, {}, MsgIcon::Warning);
    }

    // The main window loads before anything changes its controls.
    const NoDatabaseKey noDatabaseKey =
        defaults.databaseKey ? NoDatabaseKey{}
                             : NoDatabaseKey{defaultsProblem, QString::fromLatin1(kRestoreDefaultsFile)};
    co_await m_window->Form_Load(m_options.databasePath, noDatabaseKey);
    m_link->setObserver(m_window.get());

    shellState().ComPort = port.port; // 5 when none is stored
    StartUpCard found;
    const QString device = m_settings.devicePath(shellState().ComPort);
    co_await connectAtStartUp(m_window.get(), m_link.get(), device, port.stored, &found);
    if (!port.stored)
        m_window->showCardLook(ProgramWindow::CardLook::NoPort);
    else if (!found.answered || found.outcome == ProgramWindow::CardOutcome::LinkLost)
        // No card answered, or the link has said what happened: the window starts as without an answering
        // card.
        m_window->showCardLook(ProgramWindow::CardLook::NoAnswer);
    m_window->showAtStartUp(shellState().ComPort);
    m_loop->startUpEnded();
}

void Program::runMainLoop() {
    m_loop->run();
    // The end: every window closes (the main window's close handler runs), then the program ends.
    windowRegistry().closeAll();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace shell
