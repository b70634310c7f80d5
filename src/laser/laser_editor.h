#pragma once

// What the two laser driver editors share: their status texts and pauses, the size of their
// settings read, and File Load and Read while the card buttons are disabled.

#include <functional>

class QPushButton;
class QWidget;

namespace laser {

// Status texts shown over the pressed button.
inline constexpr char kStatusReadOk[] = "Read OK";
inline constexpr char kStatusLoadOk[] = "Load OK";
inline constexpr char kStatusFailure[] = "Failure";
// The File menu's Load and Read while their buttons are disabled.
inline constexpr char kMsgNoUsbConnection[] = "No USB connection";

// How long the statuses stay, and the pauses after the rows took a read (ms).
inline constexpr int kLoadStatusMs = 1500;
inline constexpr int kReadStatusMs = 2000;
inline constexpr int kReadSettleMs = 500;
inline constexpr int kLoadSettleMs = 100;
// The settings read asks for this many bytes (only the selector goes out).
inline constexpr int kSettingsReadCount = 28;

// A File menu item: runs command while its button is enabled, else says "No USB connection".
void runOrRefuse(QWidget* window, const QPushButton* button, const std::function<void()>& command);

} // namespace laser
