#pragma once

// The program from start to end: start-up (settings, the stored port, the identity exchange, the
// card's look, showing the main window), the main loop, and closing every window at the end. The main
// window is made by the maker its folder registers (program_window.h).

#include "operation.h"
#include "settings_store.h"

#include <QString>

#include <memory>

namespace cardlink {
class DeviceLink;
class LinkClock;
class SerialTransport;
} // namespace cardlink

namespace shell {

class BusyPointer;
class CursorBlinkRest;
class MainLoop;
class ProgramWindow;

struct ProgramOptions {
    QString defaultsDir;  // folder of the shipped default settings; the program's folder when empty
    QString databasePath; // the presets database; the file beside the program when empty
    int serviceIntervalMs = 33;
    cardlink::LinkClock* clock = nullptr; // the real clock when none
};

// Gives the controls the start rule as their busy probe (connectStartRule), and has the close requests
// that an operation's input hold turns away kept for later (keepCloseRequest).
void connectControlsToLink();

class Program {
public:
    explicit Program(const ProgramOptions& options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up, up to showing the main window: its steps are an operation of the main window's, running
    // from the main loop (the tests wait for its end).
    void startUp();
    // The main loop until Exit; then every window is closed.
    void runMainLoop();
    int exec() {
        startUp();
        runMainLoop();
        return 0;
    }

    SettingsStore& settings() { return m_settings; }
    cardlink::DeviceLink& link() { return *m_link; }
    ProgramWindow& mainWindow() { return *m_window; }
    MainLoop& mainLoop() { return *m_loop; }

private:
    Op startUpSteps();

    ProgramOptions m_options;
    SettingsStore m_settings;
    std::unique_ptr<cardlink::LinkClock> m_ownClock;
    std::unique_ptr<cardlink::SerialTransport> m_transport;
    std::unique_ptr<cardlink::DeviceLink> m_link;
    std::unique_ptr<ProgramWindow> m_window;
    std::unique_ptr<MainLoop> m_loop;
    std::unique_ptr<BusyPointer> m_busyPointer;
    std::unique_ptr<CursorBlinkRest> m_cursorBlink;
};

} // namespace shell
