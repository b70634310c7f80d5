#pragma once

// Where a command frame ends, decided from the bytes the card has received so far.

#include <QByteArray>

namespace cardsim {

// Command letters as they open a frame.
namespace command {
inline constexpr char Identity[] = "5USB";
inline constexpr char Parameters[] = "PARR";
inline constexpr char ReadRegisters[] = "RDEE";
inline constexpr char WriteRegisters[] = "WREE";
inline constexpr char ReadMemory[] = "RDDB";
inline constexpr char WriteMemory[] = "WRDB";
inline constexpr char WriteMonitor[] = "WRM2";
inline constexpr char RefreshMonitor[] = "CMDRRMON";
inline constexpr char SendMonitor[] = "CMDRTMIN";
} // namespace command

// Device selectors: the first parameter byte of the register and memory commands.
namespace selector {
inline constexpr int Digitiser = 32;
inline constexpr int Transmitter = 96;
inline constexpr int LaserSettings = 64;
inline constexpr int LaserSerial = 88;
inline constexpr int MonitorData = 128;
inline constexpr int CardMemory = 166;
} // namespace selector

// The register byte of "WREE" that announces a block instead of a single register.
inline constexpr int kBlockMarker = 255;

struct FrameExtent {
    enum class Kind {
        NotACommand, // the first byte starts no command: drop it
        NeedMore,    // the bytes so far begin a command whose frame is not complete yet
        Complete,    // the first `length` bytes are one frame
        UntilIdle,   // a frame without a length of its own: it ends when the tool stops sending
    };
    Kind kind = Kind::NeedMore;
    int length = 0;
};

// The extent of the frame at the start of `received`. The laser block's length depends on the
// card's firmware major number. Bytes after the extent belong to the next frame.
FrameExtent frameExtent(const QByteArray& received, int firmwareMajor);

} // namespace cardsim
