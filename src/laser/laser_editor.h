#pragma once

// What the two laser driver editors share: their status texts and pauses and the size of their
// settings read.

namespace laser {

// Status texts shown over the pressed button.
inline constexpr char kStatusReadOk[] = "Read OK";
inline constexpr char kStatusLoadOk[] = "Load OK";
inline constexpr char kStatusFailure[] = "Failure";

// How long the statuses stay, and the pauses after the rows took a read (ms).
inline constexpr int kLoadStatusMs = 1500;
inline constexpr int kReadStatusMs = 2000;
inline constexpr int kReadSettleMs = 500;
inline constexpr int kLoadSettleMs = 100;
// The settings read asks for this many bytes (only the selector goes out).
inline constexpr int kSettingsReadCount = 28;

} // namespace laser
