/*
 * Plans, reads and writes a monitor's EDID data in chunks over the card link, and checks EDID
 * files. edidChunkPlan turns a block count into absolute chunk offsets built from EdidChunks, and
 * WriteMonitorData walks that plan, asking its steps before each chunk and after each write, then
 * pausing per chunk. ReadEdidChunk reads one chunk's registers, and ReadMonitorFile accepts only
 * files one or two blocks long.
 */
#include "monitor_data.h"

#include "device_link.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace cardlink {

namespace {
constexpr int kEdidMaxBlocks = 2;
} // namespace

QList<EdidChunk> edidChunkPlan(int blocks) {
    QList<EdidChunk> plan;
    // Blocks are clamped to 0..2, so a negative count gives an empty plan and 3 gives two blocks;
    // each chunk's offset is shifted by block * kEdidBlockSize.
    for (int block = 0; block < std::clamp(blocks, 0, kEdidMaxBlocks); ++block)
        for (const EdidChunk& chunk : EdidChunks)
            plan.append({block * kEdidBlockSize + chunk.offset, chunk.length});
    return plan;
}

bool announcesExtensionBlock(const QByteArray& firstBlock) {
    // The size check keeps at() inside the array; a block too short to hold the count announces no
    // extension.
    return firstBlock.size() > kEdidExtensionCountIndex && firstBlock.at(kEdidExtensionCountIndex) != 0;
}

LinkTask<std::optional<QByteArray>> ReadEdidChunk(DeviceLink& link, EdidChunk chunk) {
    const ReadReply reply = co_await link.ReadRegisters(selector::MonitorData, chunk.offset);
    // A failed reply or one shorter than the chunk gives nullopt; longer data is cut to the
    // chunk's length.
    if (reply.failed || reply.data.size() < chunk.length) co_return std::nullopt;
    co_return reply.data.left(chunk.length);
}

bool isMonitorFileSize(qint64 size) {
    return size == kEdidBlockSize || size == kEdidMaxBlocks * kEdidBlockSize;
}

MonitorFile ReadMonitorFile(const QString& path) {
    MonitorFile result;
    const QFileInfo info(path);
    // A missing path goes on to open, whose failure fills error and leaves status as built.
    if (info.exists() && (!info.isFile() || !isMonitorFileSize(info.size()))) {
        result.status = MonitorFile::Status::NotValid;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // Never more than the largest file: a file that grew meanwhile is not taken.
    const QByteArray bytes = file.read(kEdidMaxBlocks * kEdidBlockSize + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    // The size is checked again on the bytes read, since the file may have changed after QFileInfo
    // looked at it.
    if (!isMonitorFileSize(bytes.size())) {
        result.status = MonitorFile::Status::NotValid;
        return result;
    }
    result.status = MonitorFile::Status::Read;
    result.bytes = bytes;
    return result;
}

LinkTask<MonitorWriteEnding> WriteMonitorData(DeviceLink& link, QByteArray data, MonitorWriteSteps steps) {
    // Integer division drops a trailing partial block, which is never written.
    const QList<EdidChunk> plan = edidChunkPlan(static_cast<int>(data.size() / kEdidBlockSize));
    for (int k = 0; k < plan.size(); ++k) {
        const EdidChunk chunk = plan.at(k);
        // beforeChunk gets the 1-based chunk number; false stops before that chunk is written.
        if (steps.beforeChunk && !steps.beforeChunk(k + 1)) co_return MonitorWriteEnding::Stopped;
        co_await link.WriteMonitorBlock(chunk.offset, data.mid(chunk.offset, chunk.length));
        if (steps.writeFailed && steps.writeFailed()) co_return MonitorWriteEnding::WriteFailed;
        if (steps.afterChunk) co_await steps.afterChunk();
        // Each chunk's pause follows its write and its afterChunk step, the last chunk's included.
        co_await link.pauseFor(edidChunkPauseMs(chunk));
    }
    co_return MonitorWriteEnding::Written;
}

} // namespace cardlink
