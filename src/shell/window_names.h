#pragma once

// Every window's name, written once: the registry's key, the window's object name and the section of its
// stored position (the digitiser editor's position alone is stored under a section of its own,
// frmAD9888::kLayoutSection). Each window class takes its kName from here and the shell opens, closes and finds
// windows by the same constants, so a window the shell names and a window that is registered cannot
// drift apart.

namespace shell::windows {

// The main window.
inline constexpr char Start[] = "frmStart";

// The shell's own windows.
inline constexpr char Wait[] = "frmWait";
inline constexpr char InputBox[] = "frmInputBox";
inline constexpr char TestBar[] = "frmTest";
inline constexpr char ColourBars[] = "frmTestC";
inline constexpr char GreyBars[] = "frmTestG";

// The areas' windows.
inline constexpr char Console[] = "frmConsole";
inline constexpr char Digitiser[] = "frmAD9888";
inline constexpr char RegisterDialog[] = "frmRLReg";
inline constexpr char Transmitter[] = "frmTransmitter";
inline constexpr char Laser[] = "frmLaser";
inline constexpr char LaserOmron[] = "frmLaserOmron";
inline constexpr char Presets[] = "frmSettings";
inline constexpr char PresetDump[] = "frmReadEEPresets";
inline constexpr char Status[] = "frmStatus";
inline constexpr char CardPinout[] = "imCardPinout";
inline constexpr char CardMemory[] = "frmMem_card";
inline constexpr char MonitorInfo[] = "frmReadEEMon";

} // namespace shell::windows
