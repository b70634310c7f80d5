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
    for (int block = 0; block < std::clamp(blocks, 0, kEdidMaxBlocks); ++block)
        for (const EdidChunk& chunk : EdidChunks)
            plan.append({block * kEdidBlockSize + chunk.offset, chunk.length});
    return plan;
}

bool announcesExtensionBlock(const QByteArray& firstBlock) {
    return firstBlock.size() > kEdidExtensionCountIndex && firstBlock.at(kEdidExtensionCountIndex) != 0;
}

Waited<std::optional<QByteArray>> ReadEdidChunk(DeviceLink& link, const EdidChunk& chunk) {
    return link.ReadRegistersWaiting(selector::MonitorData, chunk.offset)
        .map([&chunk](const ReadReply& reply) -> std::optional<QByteArray> {
            if (reply.failed || reply.data.size() < chunk.length) return std::nullopt;
            return reply.data.left(chunk.length);
        });
}

bool isMonitorFileSize(qint64 size) {
    return size == kEdidBlockSize || size == kEdidMaxBlocks * kEdidBlockSize;
}

MonitorFile ReadMonitorFile(const QString& path) {
    MonitorFile result;
    const QFileInfo info(path);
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
    if (!isMonitorFileSize(bytes.size())) {
        result.status = MonitorFile::Status::NotValid;
        return result;
    }
    result.status = MonitorFile::Status::Read;
    result.bytes = bytes;
    return result;
}

Waited<MonitorWriteEnding> WriteMonitorData(DeviceLink& link, const QByteArray& data,
                                            const MonitorWriteSteps& steps) {
    const auto ends = [](MonitorWriteEnding ending) { return [ending] { return ending; }; };
    const QList<EdidChunk> plan = edidChunkPlan(static_cast<int>(data.size() / kEdidBlockSize));
    for (int k = 0; k < plan.size(); ++k) {
        const EdidChunk& chunk = plan.at(k);
        if (steps.beforeChunk && !steps.beforeChunk(k + 1))
            return Waited<MonitorWriteEnding>("no write (stopped before a chunk)",
                                              MonitorWriteEnding::Stopped);
        Waited<void> written = link.WriteMonitorBlockWaiting(chunk.offset, data.mid(chunk.offset, chunk.length));
        if (!written.windowOpen()) return std::move(written).map(ends(MonitorWriteEnding::Stopped));
        if (steps.writeFailed && steps.writeFailed())
            return std::move(written).map(ends(MonitorWriteEnding::WriteFailed));
        if (steps.afterChunk) {
            Waited<void> shown = steps.afterChunk();
            if (!shown.windowOpen()) return std::move(shown).map(ends(MonitorWriteEnding::Stopped));
        }
        Waited<void> paused = link.pauseForWaiting(edidChunkPauseMs(chunk));
        const bool open = paused.windowOpen();
        if (!open || k + 1 == plan.size())
            return std::move(paused).map(
                ends(open ? MonitorWriteEnding::Written : MonitorWriteEnding::Stopped));
    }
    return Waited<MonitorWriteEnding>("no chunk to write", MonitorWriteEnding::Written);
}

} // namespace cardlink
