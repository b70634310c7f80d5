#pragma once

// Captions, prompts and messages of the presets list and of the card-memory dump.

namespace presets {

inline constexpr char kListCaption[] = "List of Resolutions";
inline constexpr char kDumpCaption[] = "Read Memory";

// Load.
inline constexpr char kTitleLoad[] = "Load Settings to the Card";
inline constexpr char kAskLoad[] = "Are you sure to load Settings of %1?";
inline constexpr char kStatusLoadOk[] = "Load OK";
inline constexpr char kStatusLoadFailed[] = "Load Failed";
inline constexpr char kMsgNoPresetChosen[] = "Choose a preset from the list first. Nothing is written.";
inline constexpr char kMsgNoSuchPreset[] = "There is no preset \"%1\" in the database. Nothing is written.";
inline constexpr char kMsgBadPresetValue[] =
    "Preset %1 has no whole number from 0 to 255 in column %2. Nothing is written.";
inline constexpr char kMsgDatabaseError[] = "The presets database cannot be read.\n%1";

// Remove.
inline constexpr char kMsgCantDelete[] = "It can't be deleted";
inline constexpr char kMsgNoRowSelected[] = "There is no row selected";
inline constexpr char kAskDelete[] = "Are you sure to delete '%1'?";
// A removal the database refused: the preset's name, then the database's reason.
inline constexpr char kMsgNotRemoved[] = "The preset \"%1\" was not removed. %2";

// The access code.
inline constexpr char kPasswordPrompt[] = "Enter your password :";

// Printing.
inline constexpr char kTitleDefaults[] = "    TABLE OF RESOLUTIONS   ";
inline constexpr char kTitleCustomer[] = "    TABLE OF CUSTOMER RESOLUTIONS   ";
inline constexpr char kMsgPrinterUnabled[] = "Printer is unabled";
inline constexpr char kMsgPrintError[] = "Error number %1 occurred %2";

// The dump: a cell whose byte the card did not send.
inline constexpr char kCellNotRead[] = "--";

} // namespace presets
