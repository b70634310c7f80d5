#include "main_window_looks.h"

namespace mainwindow {

namespace {

constexpr LookSetting show(MainItem item) {
    return {item, Attribute::Visible, true};
}
constexpr LookSetting hide(MainItem item) {
    return {item, Attribute::Visible, false};
}
constexpr LookSetting enable(MainItem item) {
    return {item, Attribute::Enabled, true};
}
constexpr LookSetting disable(MainItem item) {
    return {item, Attribute::Enabled, false};
}
constexpr LookSetting label(MainItem item, const char* value) {
    return {item, Attribute::Text, false, value};
}

// clang-format off
// The firmware text itself is written by the window from the parameter block.
constexpr LookSetting kConnectedCommon[] = {
    disable(MainItem::Connect), label(MainItem::Connect, text::Connected),
    enable(MainItem::Disconnect),
    disable(MainItem::PortSpin),
    hide(MainItem::SyncLamp),
    show(MainItem::CardName),
    enable(MainItem::DisplayAdjustment),
    enable(MainItem::CardStatus),
    show(MainItem::FirmwareCaption), show(MainItem::Firmware),
};

// Connect enables the sync button for every look but the DVI one; hidden here, it is ready for a
// transmitter's look.
constexpr LookSetting kReceiver[] = {
    label(MainItem::CardName, text::Receiver),
    hide(MainItem::Sync), enable(MainItem::Sync),
    hide(MainItem::SyncVertical), hide(MainItem::SyncHorizontal),
    show(MainItem::MonitorInfo),
    hide(MainItem::ImportMonitorFile),
    hide(MainItem::DisplayAdjustment),
    disable(MainItem::PresetsMenu),
};

// "&Display Adjustment" is shown again here: a receiver connected earlier in the session hid it,
// and a transmitter's customers reach the console only through it.
constexpr LookSetting kTransmitter[] = {
    label(MainItem::CardName, text::Transmitter),
    show(MainItem::Sync),
    show(MainItem::SyncVertical), show(MainItem::SyncHorizontal),
    hide(MainItem::Hint),
    show(MainItem::MonitorInfo),
    show(MainItem::ImportMonitorFile),
    show(MainItem::DisplayAdjustment), enable(MainItem::DisplayAdjustment),
    enable(MainItem::PresetsMenu),
};

constexpr LookSetting kDvi[] = {
    disable(MainItem::Sync),
    disable(MainItem::SyncVertical), label(MainItem::SyncVertical, text::DviMode),
    disable(MainItem::SyncHorizontal), label(MainItem::SyncHorizontal, text::DviMode),
};

constexpr LookSetting kRgb[] = {
    enable(MainItem::Sync),
    enable(MainItem::SyncVertical), label(MainItem::SyncVertical, ""),
    enable(MainItem::SyncHorizontal), label(MainItem::SyncHorizontal, ""),
};

constexpr LookSetting kStartUpDisconnected[] = {
    enable(MainItem::Connect), label(MainItem::Connect, text::Connect),
    disable(MainItem::Disconnect),
    hide(MainItem::SyncLamp),
    hide(MainItem::Sync),
    hide(MainItem::SyncVertical), hide(MainItem::SyncHorizontal),
    hide(MainItem::FirmwareCaption), hide(MainItem::Firmware), hide(MainItem::CardName),
    disable(MainItem::CardStatus),
    enable(MainItem::DisplayAdjustment),
};

// What every look without a card shares: Connect offered again, the card's controls gone.
constexpr LookSetting kNoCard[] = {
    enable(MainItem::Connect), label(MainItem::Connect, text::Connect),
    disable(MainItem::Disconnect),
    enable(MainItem::PortSpin),
    disable(MainItem::Sync),
    hide(MainItem::FirmwareCaption), hide(MainItem::Firmware), hide(MainItem::CardName),
};

// Connect failed, or the link was lost leaving the card menus: Card Status goes too.
constexpr LookSetting kNoCardStatus[] = {
    disable(MainItem::CardStatus),
};

constexpr LookSetting kLinkLostFull[] = {
    disable(MainItem::DisplayAdjustment), disable(MainItem::Panel), disable(MainItem::Transmitter), disable(MainItem::Laser),
    disable(MainItem::CardStatus),
};

constexpr LookSetting kServiceCode[] = {
    show(MainItem::Laser), show(MainItem::Panel), show(MainItem::Transmitter), show(MainItem::LoadAutoPresets), show(MainItem::ImportMonitorFile),
    enable(MainItem::Laser), enable(MainItem::Panel), enable(MainItem::Transmitter), enable(MainItem::LoadAutoPresets),
    enable(MainItem::ImportMonitorFile),
};

constexpr LookSetting kFullCode[] = {
    show(MainItem::Laser), show(MainItem::Panel), show(MainItem::Transmitter), show(MainItem::LoadAutoPresets), show(MainItem::ImportMonitorFile),
    show(MainItem::ReadAutopresets),
    enable(MainItem::Laser), enable(MainItem::Panel), enable(MainItem::Transmitter), enable(MainItem::LoadAutoPresets),
    enable(MainItem::ImportMonitorFile),
};

// clang-format on

// In the order of Look.
const LookDefinition kDefinitions[] = {
    {kConnectedCommon, true},
    {kReceiver, std::nullopt},
    {kTransmitter, std::nullopt},
    {kDvi, std::nullopt},
    {kRgb, std::nullopt},
    {kStartUpDisconnected, false},   // StartUpNoPort
    {kStartUpDisconnected, false},   // StartUpNoAnswer
    {kNoCardStatus, false, kNoCard}, // ConnectFailed
    {{}, false, kNoCard},            // Disconnected
    {kNoCardStatus, false, kNoCard}, // LinkLostShort
    {kLinkLostFull, false, kNoCard},
    {kServiceCode, std::nullopt},
    {kFullCode, std::nullopt},
};
} // namespace

const LookDefinition& lookDefinition(Look look) {
    return kDefinitions[static_cast<int>(look)];
}

QString lookName(Look look) {
    static const char* const names[] = {
        "ConnectedCommon", "Receiver",        "Transmitter",   "Dvi",          "Rgb",
        "StartUpNoPort",   "StartUpNoAnswer", "ConnectFailed", "Disconnected", "LinkLostShort",
        "LinkLostFull",    "ServiceCode",     "FullCode",
    };
    return QString::fromLatin1(names[static_cast<int>(look)]);
}

} // namespace mainwindow
