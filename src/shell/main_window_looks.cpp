/*
 * Holds the control settings for each window look as constant tables and hands them out by look.
 * Each setting names a control and one attribute (visible, enabled or text) with its value.
 * lookDefinition picks a table from kDefinitions by the look's number, and lookName picks a name
 * from its own list by the same number, so both arrays must keep the order of Look.
 */
#include "main_window_looks.h"

namespace shell {

namespace {

// Each helper builds one setting; only label carries a text value, and the others carry the
// attribute's flag.
constexpr LookSetting show(const char* item) {
    return {item, Attribute::Visible, true};
}
constexpr LookSetting hide(const char* item) {
    return {item, Attribute::Visible, false};
}
constexpr LookSetting enable(const char* item) {
    return {item, Attribute::Enabled, true};
}
constexpr LookSetting disable(const char* item) {
    return {item, Attribute::Enabled, false};
}
constexpr LookSetting label(const char* item, const char* value) {
    return {item, Attribute::Text, false, value};
}

// clang-format off
// The firmware text itself is written by the window from the parameter block.
constexpr LookSetting kConnectedCommon[] = {
    disable("cmdConnect"), label("cmdConnect", text::Connected),
    enable("cmdDisconnect"),
    disable("SpinButton1"),
    hide("shp1"),
    show("txtNameCard"),
    enable("mnuDisplayAdj"),
    enable("mnuParams"),
    show("lblFwv"), show("txtFwv"),
};

// Connect enables the sync button for every look but the DVI one; hidden here, it is ready for a
// transmitter's look.
constexpr LookSetting kReceiver[] = {
    label("txtNameCard", text::Receiver),
    hide("cmdSync"), enable("cmdSync"),
    hide("txtPar1"), hide("txtH"),
    show("mnuReadMonInfo"),
    hide("mnuFile2Mem"),
    hide("mnuDisplayAdj"),
    disable("mnuPresets"),
};

// "&Display Adjustment" is shown again here: a receiver connected earlier in the session hid it,
// and a transmitter's customers reach the console only through it.
constexpr LookSetting kTransmitter[] = {
    label("txtNameCard", text::Transmitter),
    show("cmdSync"),
    show("txtPar1"), show("txtH"),
    hide("lblMassage"),
    show("mnuReadMonInfo"),
    show("mnuFile2Mem"),
    show("mnuDisplayAdj"), enable("mnuDisplayAdj"),
    enable("mnuPresets"),
};

// Disables the sync button and both boxes, and writes the DVI mode text into the two boxes.
constexpr LookSetting kDvi[] = {
    disable("cmdSync"),
    disable("txtPar1"), label("txtPar1", text::DviMode),
    disable("txtH"), label("txtH", text::DviMode),
};

// Undoes kDvi: the same three controls are enabled again and the boxes' text is replaced.
constexpr LookSetting kRgb[] = {
    enable("cmdSync"),
    enable("txtPar1"), label("txtPar1", ""),
    enable("txtH"), label("txtH", ""),
};

// Shared by both start-up looks, the one without a port and the one without an answer, as
// kDefinitions shows. Unlike the other unconnected sets, it leaves SpinButton1 as it stands and
// enables Display Adjustment.
constexpr LookSetting kStartUpDisconnected[] = {
    enable("cmdConnect"), label("cmdConnect", text::Connect),
    disable("cmdDisconnect"),
    hide("shp1"),
    hide("cmdSync"),
    hide("txtPar1"), hide("txtH"),
    hide("lblFwv"), hide("txtFwv"), hide("txtNameCard"),
    disable("mnuParams"),
    enable("mnuDisplayAdj"),
};

// Same settings as kLinkLostShort; kDisconnected differs only in leaving the parameters menu as it
// is.
constexpr LookSetting kConnectFailed[] = {
    enable("cmdConnect"), label("cmdConnect", text::Connect),
    disable("cmdDisconnect"),
    enable("SpinButton1"),
    disable("cmdSync"),
    hide("lblFwv"), hide("txtFwv"), hide("txtNameCard"),
    disable("mnuParams"),
};

constexpr LookSetting kDisconnected[] = {
    enable("cmdConnect"), label("cmdConnect", text::Connect),
    disable("cmdDisconnect"),
    enable("SpinButton1"),
    disable("cmdSync"),
    hide("lblFwv"), hide("txtFwv"), hide("txtNameCard"),
};

constexpr LookSetting kLinkLostShort[] = {
    enable("cmdConnect"), label("cmdConnect", text::Connect),
    disable("cmdDisconnect"),
    enable("SpinButton1"),
    disable("cmdSync"),
    hide("lblFwv"), hide("txtFwv"), hide("txtNameCard"),
    disable("mnuParams"),
};

// The short set, plus the display adjustment, panel, transmitter and laser menus disabled.
constexpr LookSetting kLinkLostFull[] = {
    enable("cmdConnect"), label("cmdConnect", text::Connect),
    disable("cmdDisconnect"),
    enable("SpinButton1"),
    disable("cmdSync"),
    hide("lblFwv"), hide("txtFwv"), hide("txtNameCard"),
    disable("mnuDisplayAdj"), disable("mnuPanel"), disable("mnuTransmitter"), disable("mnuLaser"),
    disable("mnuParams"),
};

// Shows and enables five menus; kFullCode below does the same and also shows mnuReadAutopresets,
// without enabling it.
constexpr LookSetting kServiceCode[] = {
    show("mnuLaser"), show("mnuPanel"), show("mnuTransmitter"), show("mnuAutoPresets"), show("mnuFile2Mem"),
    enable("mnuLaser"), enable("mnuPanel"), enable("mnuTransmitter"), enable("mnuAutoPresets"),
    enable("mnuFile2Mem"),
};

constexpr LookSetting kFullCode[] = {
    show("mnuLaser"), show("mnuPanel"), show("mnuTransmitter"), show("mnuAutoPresets"), show("mnuFile2Mem"),
    show("mnuReadAutopresets"),
    enable("mnuLaser"), enable("mnuPanel"), enable("mnuTransmitter"), enable("mnuAutoPresets"),
    enable("mnuFile2Mem"),
};

// clang-format on

const LookDefinition kDefinitions[] = {
    {kConnectedCommon, true},      {kReceiver, std::nullopt}, {kTransmitter, std::nullopt},
    {kDvi, std::nullopt},          {kRgb, std::nullopt},      {kStartUpDisconnected, false},
    {kStartUpDisconnected, false}, {kConnectFailed, false},   {kDisconnected, false},
    {kLinkLostShort, false},       {kLinkLostFull, false},    {kServiceCode, std::nullopt},
    {kFullCode, std::nullopt},
};

} // namespace

// Indexes kDefinitions by the look's number: entry n belongs to the nth Look, so Look must list
// its values in the table's order. The flag is true only for the connected common set, false for
// the unconnected sets and empty for the rest.
const LookDefinition& lookDefinition(Look look) {
    return kDefinitions[static_cast<int>(look)];
}

QString lookName(Look look) {
    static const char* const names[] = {
        "ConnectedCommon", "Receiver",        "Transmitter",   "Dvi",          "Rgb",
        "StartUpNoPort",   "StartUpNoAnswer", "ConnectFailed", "Disconnected", "LinkLostShort",
        "LinkLostFull",    "ServiceCode",     "FullCode",
    };
    // Uses the same number into a list in the same order; the two start-up looks get names of
    // their own, though they share one set.
    return QString::fromLatin1(names[static_cast<int>(look)]);
}

} // namespace shell
