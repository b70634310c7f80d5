#pragma once

// The looks of the main window: which controls and menu items each connection state shows, hides,
// enables, disables or labels, kept as plain tables. The main window applies them in one place
// (frmStart::applyLook), item by item in the order given.

#include <QString>

#include <cstddef>
#include <optional>
#include <span>

namespace mainwindow {

// The main window's controls and menu items that its looks, its handlers and other windows switch,
// by id. Each keeps its design name as object name (itemObjectName), which is how users' tools and
// the tests find it.
enum class MainItem {
    // Controls.
    PortSpin,        // SpinButton1
    Connect,         // cmdConnect
    Disconnect,      // cmdDisconnect
    Hint,            // lblMassage
    SyncVertical,    // txtPar1
    SyncHorizontal,  // txtH
    Sync,            // cmdSync
    SyncLamp,        // shp1
    FirmwareCaption, // lblFwv
    Firmware,        // txtFwv
    CardName,        // txtNameCard
    // Menus.
    FileMenu,     // mnuFile
    SettingsMenu, // mnuSettings
    ViewMenu,     // mnuView
    PresetsMenu,  // mnuPresets
    // Menu items.
    ImportMonitorFile, // mnuFile2Mem
    Exit,              // mnuExit
    DisplayAdjustment, // mnuDisplayAdj
    Panel,             // mnuPanel
    Transmitter,       // mnuTransmitter
    Laser,             // mnuLaser
    MonitorInfo,       // mnuReadMonInfo
    CardStatus,        // mnuParams
    CardMemory,        // mnuCardMemory
    TestBars,          // mnuTests
    ListOfPresets,     // mnuDatabase
    LoadAutoPresets,   // mnuAutoPresets
    ReadAutopresets,   // mnuReadAutopresets
    DbVersion,         // mnuDBversion
};
inline constexpr std::size_t kItemCount = static_cast<std::size_t>(MainItem::DbVersion) + 1;

const char* itemObjectName(MainItem item);

enum class Look {
    // Connected: the common look, then the card type, then for a transmitter its input.
    ConnectedCommon,
    Receiver,
    Transmitter,
    Dvi,
    Rgb,
    // Not connected.
    StartUpNoPort,   // start-up without a stored port
    StartUpNoAnswer, // start-up, the stored port does not answer
    ConnectFailed,   // Connect found no card
    Disconnected,    // Disconnect
    LinkLostShort,   // a write or register read lost the link
    LinkLostFull,    // the parameter read, a memory read, a monitor command or the keep-alive lost it
    // Revealed by the access codes.
    ServiceCode,
    FullCode,
};

enum class Attribute { Visible, Enabled, Text };

// One change: the item and what becomes of it.
struct LookSetting {
    MainItem item;
    Attribute attribute;
    bool flag = false;          // Visible, Enabled
    const char* text = nullptr; // Text
};

struct LookDefinition {
    std::span<const LookSetting> settings;
    std::optional<bool> connected;         // what the look makes of Connected; nothing leaves it
    std::span<const LookSetting> common{}; // settings it shares with its kin, applied first
};

const LookDefinition& lookDefinition(Look look);

// Names of the looks, for messages of tests.
QString lookName(Look look);

// Texts the looks and the window write.
namespace text {
inline constexpr char Connect[] = "C&onnect";
inline constexpr char Connected[] = "Connected";
inline constexpr char Receiver[] = "Receiver";
inline constexpr char Transmitter[] = "Transmitter";
inline constexpr char DviMode[] = "DVI mode";
} // namespace text

} // namespace mainwindow
