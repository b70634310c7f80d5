// The card memory's preset area as "Read Memory" dumps it (1024 bytes from the page typed at the
// "&Read Autopresets" prompt) and the version stamp the presets loading reads below it: the typed
// page starts at 0x00 to 0x7C00 or nothing is read, every cell shows the byte the card sent there or "--",
// and the version is the stamp's characters 9 to 14 when they came, each control character shown as "?".

#include "card_preset_area.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmReadEEPresets.h"
#include "fuzz_support.h"
#include "link_clock.h"
#include "module_state.h"
#include "operation.h"
#include "shell_state.h"
#include "window_hold.h"

#include <QTableWidget>
#include <QWidget>

namespace {

constexpr int kReads = presets::kDumpRows * 2;
constexpr int kReadBytes = presets::kDumpColumns / 2;

QList<QByteArray> seeds() {
    QList<QByteArray> list;
    for (const QString& page : {QStringLiteral("&H20"), QStringLiteral(" 0x3e "), QStringLiteral("32"),
                                QStringLiteral("&H7C"), QStringLiteral("2.5"), QStringLiteral("&H7D")}) {
        fuzz::Writer w;
        w.text(page);
        for (int i = 0; i < kReads; ++i) {
            QByteArray bytes;
            for (int b = 0; b < kReadBytes + 2; ++b)
                bytes.append(static_cast<char>(i * 7 + b));
            w.chunk(fuzz::cardReply(i % 9 == 4 ? bytes.left(5) : bytes));
        }
        w.chunk(fuzz::cardReply(QByteArray(cardlink::presetarea::kStamp)));
        list << w.bytes();
    }
    list << fuzz::Writer().text(QStringLiteral("0")).chunk(QByteArray("RDRE")).chunk({}).bytes();
    return list;
}

shell::Op readVersion(std::optional<QString>* version, cardlink::DeviceLink* link) {
    *version = co_await cardlink::readPresetDbVersion(*link);
}

} // namespace

FUZZ_INITIALISE(Widgets, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const QString typed = in.text();
    const QList<QByteArray> replies = fuzz::replies(in);

    const std::optional<int> base = cardlink::autoPresetBaseAddress(typed);
    if (base) {
        FUZZ_CHECK(*base >= 0 && *base <= cardlink::presetarea::kLastDumpBase);
        // A whole page reads the same typed in hexadecimal or in decimal.
        if (*base % 256 == 0) {
            const int page = *base / 256;
            FUZZ_CHECK(cardlink::autoPresetBaseAddress(QStringLiteral("&H") + QString::number(page, 16)) ==
                       base);
            FUZZ_CHECK(cardlink::autoPresetBaseAddress(QString::number(page)) == base);
        }
    }

    shell::resetState();
    shell::dialogs::clear();
    cardlink::ModuleState& st = cardlink::state();
    st.Connected = true;
    shell::shellState().AutoPresetPage = typed;
    fuzz::ScriptedTransport transport(replies);
    cardlink::RecordingClock clock;
    clock.timerScale = 0;
    cardlink::DeviceLink link(transport, clock);
    cardlink::setDeviceLink(&link);

    int used = 0;
    {
        presets::frmReadEEPresets window;
        {
            // The table is read as the window's opening reads it: an operation of the window's.
            fuzz::runOperation(&window, [&window] { return window.readTable(); });
        }
        const QTableWidget* table = window.grTable();
        if (!base) {
            FUZZ_CHECK(transport.frames().isEmpty());
        } else {
            used = kReads;
            FUZZ_CHECK(transport.frames().size() == kReads);
            FUZZ_CHECK(table->rowCount() == presets::kDumpRows);
            for (int r = 0; r < presets::kDumpRows; ++r) {
                for (int c = 0; c < presets::kDumpColumns; ++c) {
                    const QByteArray reply = replies.value(r * 2 + c / kReadBytes);
                    const int i = c % kReadBytes;
                    const bool got = reply.size() > 6 && i < reply.size() - 6;
                    const QString expected =
                        got ? QString::number(static_cast<quint8>(reply.at(6 + i))) : QStringLiteral("--");
                    const QTableWidgetItem* item = table->item(r, 1 + c);
                    FUZZ_CHECK(item != nullptr && item->text() == expected);
                }
            }
        }
    }

    // The version stamp, read with the reply after the dump's.
    const QByteArray stampReply = replies.value(used);
    std::optional<QString> version;
    {
        // Read as the main window's operation reads it.
        QWidget window;
        fuzz::runOperation(&window, [&version, &link] { return readVersion(&version, &link); });
    }
    const QByteArray stamp = stampReply.mid(6);
    FUZZ_CHECK(version.has_value() == (stampReply.size() > 6 && stamp.size() >= 14));
    if (version) {
        QString shown;
        for (const char byte : stamp.mid(8, 6)) {
            const auto code = static_cast<quint8>(byte);
            shown += code < 32 || (code >= 127 && code < 160) ? QChar(u'?') : QChar(code);
        }
        FUZZ_CHECK(*version == shown);
    }
    cardlink::setDeviceLink(nullptr);
    return 0;
}
