#pragma once

// The looks of the main window: which controls and menu items each connection state shows, hides,
// enables, disables or labels, kept as plain tables. The main window applies them in one place
// (frmStart::applyLook), item by item in the order given.

#include "main_window_items.h"

#include <QString>

#include <optional>
#include <span>

namespace mainwindow {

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
