#pragma once

// The main window's controls, menus and menu items, one row each. Their ids (MainItem), their object
// names, the menu bar with each item's first state, and what each menu item runs are all made from
// these rows: a menu item is added by adding its row, and, when it does more than open a window, the
// handler it names. Each keeps its design name as object name, which is how users' tools and the
// tests find it.
//
// Each list is expanded with a macro that takes a row's columns:
//
// MAIN_WINDOW_CONTROLS(CONTROL)  CONTROL(id, object name): the controls the looks and handlers switch.
// MAIN_WINDOW_MENUS(MENU)        MENU(id, object name, caption), in the order of the menu bar.
// MAIN_WINDOW_MENU_ITEMS(ITEM)   ITEM(id, object name, menu, caption, state, start, command), in the
//                                order of their menus:
//   state    how the item is when the window is made (MenuItemState);
//   start    how choosing it starts (shell::Command): Runs, or Closes for an item that ends the program,
//            which is kept as a close request when it is chosen while nothing may start;
//   command  what it runs: runs(&frmStart::handler), opens(window), or opensAlone(window), which
//            closes every window but the main window and the presets list first.

#include <cstddef>

namespace cardlink {
template <typename T> class LinkTask;
}

namespace mainwindow {

class frmStart;

// clang-format off
#define MAIN_WINDOW_CONTROLS(CONTROL)                                                                    \
    CONTROL(PortSpin, "SpinButton1")                                                                     \
    CONTROL(Connect, "cmdConnect")                                                                       \
    CONTROL(Disconnect, "cmdDisconnect")                                                                 \
    CONTROL(Hint, "lblMassage")                                                                          \
    CONTROL(SyncVertical, "txtPar1")                                                                     \
    CONTROL(SyncHorizontal, "txtH")                                                                      \
    CONTROL(Sync, "cmdSync")                                                                             \
    CONTROL(SyncLamp, "shp1")                                                                            \
    CONTROL(FirmwareCaption, "lblFwv")                                                                   \
    CONTROL(Firmware, "txtFwv")                                                                          \
    CONTROL(CardName, "txtNameCard")

#define MAIN_WINDOW_MENUS(MENU)                                                                          \
    MENU(FileMenu, "mnuFile", "&File")                                                                   \
    MENU(SettingsMenu, "mnuSettings", "&Settings")                                                       \
    MENU(ViewMenu, "mnuView", "&View")                                                                   \
    MENU(PresetsMenu, "mnuPresets", "&Presets")

#define MAIN_WINDOW_MENU_ITEMS(ITEM)                                                                     \
    ITEM(ImportMonitorFile, "mnuFile2Mem", FileMenu, "Import &Monitor File",                             \
         Shown, Runs, runs(&frmStart::mnuFile2Mem_Click))                                                \
    ITEM(Exit, "mnuExit", FileMenu, "E&xit",                                                             \
         Shown, Closes, runs(&frmStart::mnuExit_Click))                                                  \
    ITEM(DisplayAdjustment, "mnuDisplayAdj", SettingsMenu, "&Display Adjustment",                        \
         Shown, Runs, runs(&frmStart::mnuDisplayAdj_Click))                                              \
    ITEM(Panel, "mnuPanel", SettingsMenu, "Flat &Panel Interface",                                       \
         HiddenDisabled, Runs, opensAlone(windows::Digitiser))                                           \
    ITEM(Transmitter, "mnuTransmitter", SettingsMenu, " PanelLink &Transmitter",                         \
         HiddenDisabled, Runs, opensAlone(windows::Transmitter))                                         \
    ITEM(Laser, "mnuLaser", SettingsMenu, " VCSE&L Driver",                                              \
         Hidden, Runs, runs(&frmStart::mnuLaser_Click))                                                  \
    ITEM(MonitorInfo, "mnuReadMonInfo", SettingsMenu, "&Monitor Info",                                   \
         Hidden, Runs, runs(&frmStart::mnuReadMonInfo_Click))                                            \
    ITEM(CardStatus, "mnuParams", ViewMenu, "Card &Status",                                              \
         Shown, Runs, opens(windows::Status))                                                            \
    ITEM(CardMemory, "mnuCardMemory", ViewMenu, "Card &Memory",                                          \
         Shown, Runs, opens(windows::CardMemory))                                                        \
    ITEM(TestBars, "mnuTests", ViewMenu, "&Test Bars",                                                   \
         Checkable, Runs, runs(&frmStart::mnuTests_Click))                                               \
    ITEM(ListOfPresets, "mnuDatabase", PresetsMenu, "&List of Presets",                                  \
         Shown, Runs, runs(&frmStart::mnuDatabase_Click))                                                \
    ITEM(LoadAutoPresets, "mnuAutoPresets", PresetsMenu, "Load &Auto Presets",                           \
         HiddenDisabled, Runs, runs(&frmStart::mnuAutoPresets_Click))                                    \
    ITEM(ReadAutopresets, "mnuReadAutopresets", PresetsMenu, "&Read Autopresets",                        \
         Hidden, Runs, runs(&frmStart::mnuReadAutopresets_Click))                                        \
    ITEM(DbVersion, "mnuDBversion", PresetsMenu, "Autopresets DB &version",                              \
         Shown, Runs, runs(&frmStart::mnuDBversion_Click))
// clang-format on

// The controls, menus and menu items by id, in the order of the rows.
enum class MainItem {
#define MAIN_WINDOW_ID(id, ...) id,
    MAIN_WINDOW_CONTROLS(MAIN_WINDOW_ID) MAIN_WINDOW_MENUS(MAIN_WINDOW_ID)
        MAIN_WINDOW_MENU_ITEMS(MAIN_WINDOW_ID)
#undef MAIN_WINDOW_ID
};
#define MAIN_WINDOW_ONE(...) +1
inline constexpr std::size_t kItemCount = 0 MAIN_WINDOW_CONTROLS(MAIN_WINDOW_ONE)
    MAIN_WINDOW_MENUS(MAIN_WINDOW_ONE) MAIN_WINDOW_MENU_ITEMS(MAIN_WINDOW_ONE);
#undef MAIN_WINDOW_ONE

// The design name of a control, menu or menu item.
const char* itemObjectName(MainItem item);

// How a menu item is when the window is made.
enum class MenuItemState {
    Shown,
    Hidden,         // until a card's look or an access code shows it
    HiddenDisabled, // the same, and disabled until then
    Checkable,      // shown, with a check mark the item sets
};

// What choosing a menu item runs: a handler of the main window (one that waits is an operation), or
// opening a window.
struct MenuCommand {
    using Handler = void (frmStart::*)();
    using Operation = cardlink::LinkTask<void> (frmStart::*)();
    Handler handler = nullptr;
    Operation operation = nullptr;
    const char* window = nullptr; // opened when there is no handler
    bool alone = false;           // every window but the main window and the presets list closes first
};
constexpr MenuCommand runs(MenuCommand::Handler handler) {
    return {handler, nullptr, nullptr, false};
}
constexpr MenuCommand runs(MenuCommand::Operation operation) {
    return {nullptr, operation, nullptr, false};
}
constexpr MenuCommand opens(const char* window) {
    return {nullptr, nullptr, window, false};
}
constexpr MenuCommand opensAlone(const char* window) {
    return {nullptr, nullptr, window, true};
}

} // namespace mainwindow
