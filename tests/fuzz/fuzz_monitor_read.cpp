// The card's monitor data as the monitor window reads it chunk by chunk and shows it: a reading is
// whole exactly when every chunk came back whole (and the second block only when the first announces
// it), a window shows only whole readings, and its table shows every byte read.

#include "device_link.h"
#include "dialogs.h"
#include "frmReadEEMon.h"
#include "fuzz_support.h"
#include "link_clock.h"
#include "module_state.h"
#include "monitor_data.h"
#include "monitor_edid.h"
#include "operation.h"
#include "shell_state.h"
#include "window_hold.h"

#include <QLabel>
#include <QTableWidget>
#include <QWidget>

namespace {

// Turns monitor data into the card replies a reading expects: one reply per chunk that
// edidChunkPlan lists for the number of whole blocks in data, each carrying that chunk's bytes
// plus four zero bytes. The integer division drops any part of a trailing block.
QList<QByteArray> chunkReplies(const QByteArray& data) {
    QList<QByteArray> list;
    const int blocks = static_cast<int>(data.size() / cardlink::kEdidBlockSize);
    for (const cardlink::EdidChunk& chunk : cardlink::edidChunkPlan(blocks))
        list << fuzz::cardReply(data.mid(chunk.offset, chunk.length) + QByteArray(4, '\0'));
    return list;
}

QList<QByteArray> seeds() {
    QByteArray one(cardlink::kEdidBlockSize, '\x11'), two(2 * cardlink::kEdidBlockSize, '\x22');
    // The extension count makes the first block of two announce a second block, while one
    // announces none. The seeds are one whole block, two whole blocks, and the first 8 or first 3
    // replies, so readings that stop partway are reached.
    two[cardlink::kEdidExtensionCountIndex] = 1;
    one[cardlink::kEdidExtensionCountIndex] = 0;
    QList<QByteArray> list;
    for (const QList<QByteArray>& replies :
         {chunkReplies(one), chunkReplies(two), chunkReplies(two).mid(0, 8), chunkReplies(one).mid(0, 3)}) {
        fuzz::Writer w;
        for (const QByteArray& r : replies)
            w.chunk(r);
        list << w.bytes();
    }
    return list;
}

// The reading as a window's operation awaits it.
shell::Op readInto(cardlink::DeviceLink* link, service::MonitorDataRead* read) {
    *read = co_await service::ReadMonitorData(*link);
}

} // namespace

FUZZ_INITIALISE(Widgets, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    // These replies are scripted twice below, once for the reading alone and once for the window,
    // so both meet the same card answers.
    const QList<QByteArray> replies = fuzz::replies(in);
    shell::resetState();
    shell::dialogs::clear();
    cardlink::state().Connected = true;
    cardlink::RecordingClock clock;
    clock.timerScale = 0;

    // The reading alone.
    fuzz::ScriptedTransport transport(replies);
    cardlink::DeviceLink link(transport, clock);
    service::MonitorDataRead read;
    {
        QWidget reader;
        // The reader widget exists only inside this scope, so the reading is awaited as that
        // widget's operation and is finished before the checks.
        fuzz::runOperation(&reader, [&link, &read] { return readInto(&link, &read); });
    }
    if (read.complete) {
        FUZZ_CHECK(read.data.size() == 128 || read.data.size() == 256);
        FUZZ_CHECK((read.data.size() == 256) == cardlink::announcesExtensionBlock(read.data.left(128)));
        // A one-block reading sends 6 frames and a two-block reading sends 12. The loop takes
        // every chunk from edidChunkPlan(2), so for a one-block reading the first six chunks of
        // the two-block plan must equal the one-block plan.
        FUZZ_CHECK(transport.frames().size() == (read.data.size() == 256 ? 12 : 6));
        for (int k = 0; k < transport.frames().size(); ++k) {
            const cardlink::EdidChunk chunk = cardlink::edidChunkPlan(2).at(k);
            // Skipping six bytes reaches the reply's data, and taking chunk.length bytes ignores
            // the four padding bytes.
            FUZZ_CHECK(read.data.mid(chunk.offset, chunk.length) == replies.at(k).mid(6, chunk.length));
        }
    } else {
        // An incomplete reading keeps only what arrived, which is always less than two blocks.
        FUZZ_CHECK(read.data.size() < 256);
    }

    // The window, reading the same replies.
    fuzz::ScriptedTransport windowTransport(replies);
    cardlink::DeviceLink windowLink(windowTransport, clock);
    // The window finds its link through setDeviceLink, which is cleared after the window's scope
    // ends and before windowLink goes away.
    cardlink::setDeviceLink(&windowLink);
    {
        service::frmReadEEMon window;
        fuzz::runOperation(&window, [&window] { return window.readOnOpening(); });
        const QByteArray& shown = window.EdidRaw();
        FUZZ_CHECK(shown == (read.complete ? read.data : QByteArray()));
        const auto* table = window.findChild<QTableWidget*>();
        // Only full 16-byte rows are compared, and only columns 1 to 16; column 0 is not checked.
        FUZZ_CHECK(table != nullptr && table->rowCount() == service::edidDataRows(shown));
        for (int r = 0; r < shown.size() / 16; ++r)
            for (int c = 1; c <= 16; ++c) {
                const QTableWidgetItem* item = table->item(r, c);
                FUZZ_CHECK(item && item->text() ==
                                       service::edidByteText(static_cast<quint8>(shown.at(r * 16 + c - 1))));
            }
    }
    cardlink::setDeviceLink(nullptr);
    return 0;
}
