#pragma once

// Monitor data (EDID): the fixed chunks in which a 128-byte block travels between the card, files
// and defaults, the monitor data file, and writing a whole file's bytes into the card.

#include "link_task.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace cardlink {

class DeviceLink;

struct EdidChunk {
    int offset; // from the start of the monitor data
    int length;
    bool operator==(const EdidChunk&) const = default;
};

inline constexpr int kEdidBlockSize = 128;
// The chunks of one block; a second block uses the same plan at kEdidBlockSize + each offset.
inline constexpr std::array<EdidChunk, 6> EdidChunks{
    {{0, 24}, {24, 24}, {48, 24}, {72, 24}, {96, 16}, {112, 16}}};
// Byte 127 of the first block (the extension count): a reader takes the second block when it is not 0.
inline constexpr int kEdidExtensionCountIndex = 126;

// The caller's pause after writing a chunk: 500 ms after 24 bytes, 300 ms after 16.
constexpr int edidChunkPauseMs(const EdidChunk& chunk) {
    return chunk.length == 24 ? 500 : 300;
}

// The chunks of 1 or 2 blocks, in the order they are moved.
QList<EdidChunk> edidChunkPlan(int blocks);

// Whether a first block announces a second one.
bool announcesExtensionBlock(const QByteArray& firstBlock);

// Reads one chunk from the card's monitor data buffer: its bytes, or nothing when fewer arrived. Awaited
// by an operation.
LinkTask<std::optional<QByteArray>> ReadEdidChunk(DeviceLink& link, EdidChunk chunk);

// Monitor data files: the raw bytes of one or two blocks, nothing else.
inline constexpr char kMonitorFileName[] = "Monitor.bin";
inline constexpr char kMonitorFilePattern[] = "*.bin";
bool isMonitorFileSize(qint64 size);

struct MonitorFile {
    enum class Status {
        Read,       // bytes hold the file
        NotValid,   // not a regular file, or not 128 or 256 bytes long
        Unreadable, // it could not be opened or read; error says why
    };
    Status status = Status::Unreadable;
    QByteArray bytes;
    QString error;
};
MonitorFile ReadMonitorFile(const QString& path);

// Writing monitor data into the card, chunk by chunk in plan order: for chunk k (from 1) beforeChunk
// runs, the chunk is written at its offset, afterChunk runs, and the chunk's pause follows. A write that
// failed (as writeFailed tells) stops the writing at once. Awaited by an operation, which ends at any of
// its steps when its window closes meanwhile.
struct MonitorWriteSteps {
    std::function<bool(int chunkNumber)> beforeChunk; // false stops
    std::function<LinkTask<void>()> afterChunk;       // a step of the window's (its work shows)
    std::function<bool()> writeFailed;                // whether the write just made failed
};

enum class MonitorWriteEnding { Written, WriteFailed, Stopped };

// data holds 128 or 256 bytes (one or two blocks).
LinkTask<MonitorWriteEnding> WriteMonitorData(DeviceLink& link, QByteArray data, MonitorWriteSteps steps);

} // namespace cardlink
