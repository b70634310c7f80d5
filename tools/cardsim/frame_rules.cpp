/*
 * Decides, from the bytes received so far, where the command frame at the front of the buffer
 * ends. frameExtent matches the front against the nine command names. It answers NotACommand when
 * none of them can begin there, and NeedMore while the name or a fixed-length frame is still
 * short. Register block writes and monitor writes take their length from their parameter bytes,
 * through registerWrite and monitorWrite; card memory writes have no length and end only when
 * input stops. Nothing is kept between calls, so the caller passes the whole unconsumed buffer
 * each time.
 */
#include "frame_rules.h"

#include "card_contents.h"

#include <array>
#include <cstring>
#include <string_view>

namespace cardsim {

namespace {

// No name here is a prefix of another (the two CMDR names part after four letters), so at most one
// name can match a buffer at least as long as itself.
constexpr std::array<std::string_view, 9> kCommands{
    command::Identity,       command::Parameters,     command::ReadRegisters,
    command::WriteRegisters, command::ReadMemory,     command::WriteMemory,
    command::WriteMonitor,   command::RefreshMonitor, command::SendMonitor,
};

// Letters and parameter bytes before the data of each command.
constexpr int kLetters = 4;
constexpr int kParameterFrame = kLetters + 2;      // "PARR", 0, m and "RDEE", selector, x
constexpr int kRegisterWriteHeader = kLetters + 2; // "WREE", selector, register
constexpr int kMemoryReadFrame = kLetters + 4;     // "RDDB", selector, length, high, low
constexpr int kMonitorWriteHeader = kLetters + 2;  // "WRM2", offset, 77
// Both CMDR commands are eight letters with no parameters, so the frame is the letters alone.
constexpr int kMonitorCommandFrame = 8;

// Monitor data travel in chunks of 24 bytes, except the last two chunks of each 128-byte block.
constexpr int kMonitorBlock = 128;
constexpr int kLastLongChunkEnd = 96;
constexpr int kLongChunk = 24;
constexpr int kShortChunk = 16;

int byteAt(const QByteArray& bytes, int index) {
    return static_cast<unsigned char>(bytes.at(index));
}

FrameExtent complete(int length) {
    return {FrameExtent::Kind::Complete, length};
}
FrameExtent needMore() {
    return {FrameExtent::Kind::NeedMore, 0};
}
FrameExtent untilIdle() {
    return {FrameExtent::Kind::UntilIdle, 0};
}

// Data bytes of a register block write by selector; 0 when the block has no fixed length.
int blockLength(int deviceSelector, int firmwareMajor) {
    switch (deviceSelector) {
    case selector::Digitiser:
        return kDigitiserBlockLength;
    case selector::Transmitter:
        return static_cast<int>(kTransmitterBlockRegisters.size());
    case selector::LaserSettings:
        return laserBlockLength(firmwareMajor);
    default:
        return 0;
    }
}

FrameExtent registerWrite(const QByteArray& received, int firmwareMajor) {
    if (received.size() < kRegisterWriteHeader) return needMore();
    const int deviceSelector = byteAt(received, kLetters);
    const int reg = byteAt(received, kLetters + 1);
    // Any register other than the block marker is a single-register write, made of the header and
    // one data byte.
    if (reg != kBlockMarker)
        return received.size() > kRegisterWriteHeader ? complete(kRegisterWriteHeader + 1) : needMore();
    // The serial number is a code of up to 5 characters; a shorter one ends with the tool's silence.
    if (deviceSelector == selector::LaserSerial) {
        return received.size() >= kRegisterWriteHeader + kLaserSerialSize
                   ? complete(kRegisterWriteHeader + kLaserSerialSize)
                   : untilIdle();
    }
    const int data = blockLength(deviceSelector, firmwareMajor);
    // A selector without a fixed block length sends data that end only when the tool falls silent.
    if (data == 0) return untilIdle();
    return received.size() >= kRegisterWriteHeader + data ? complete(kRegisterWriteHeader + data)
                                                          : needMore();
}

FrameExtent monitorWrite(const QByteArray& received) {
    if (received.size() < kMonitorWriteHeader) return needMore();
    const int offset = byteAt(received, kLetters);
    // Worked example: offset 72 gives 72 % 128 = 72 < 96, so 24 data bytes; offsets 96 and 112
    // give 16, so one 128-byte block fills as 4 × 24 + 2 × 16 = 128.
    const int data = offset % kMonitorBlock < kLastLongChunkEnd ? kLongChunk : kShortChunk;
    return received.size() >= kMonitorWriteHeader + data ? complete(kMonitorWriteHeader + data) : needMore();
}

} // namespace

FrameExtent frameExtent(const QByteArray& received, int firmwareMajor) {
    if (received.isEmpty()) return needMore();
    std::string_view found;
    bool anyPrefix = false;
    for (std::string_view name : kCommands) {
        // Only as many bytes as both have are compared, so a buffer holding just "WR" counts as a
        // prefix of WREE, WRDB and WRM2 and asks for more.
        const auto n = std::min<qsizetype>(received.size(), static_cast<qsizetype>(name.size()));
        if (std::memcmp(received.constData(), name.data(), static_cast<size_t>(n)) != 0) continue;
        anyPrefix = true;
        if (received.size() >= static_cast<qsizetype>(name.size())) found = name;
    }
    // The first byte begins no command name, so the caller drops it and tries again from the next
    // byte.
    if (!anyPrefix) return {FrameExtent::Kind::NotACommand, 0};
    if (found.empty()) return needMore();

    // For example, enough(6) on a 5-byte buffer yields NeedMore, and on 9 bytes it yields Complete
    // with length 6; the other 3 bytes start the next frame.
    const auto enough = [&](int length) { return received.size() >= length ? complete(length) : needMore(); };
    if (found == command::Identity) return complete(kLetters);
    if (found == command::Parameters || found == command::ReadRegisters) return enough(kParameterFrame);
    if (found == command::ReadMemory) return enough(kMemoryReadFrame);
    if (found == command::WriteRegisters) return registerWrite(received, firmwareMajor);
    if (found == command::WriteMonitor) return monitorWrite(received);
    if (found == command::WriteMemory) return untilIdle();
    return complete(kMonitorCommandFrame);
}

} // namespace cardsim
