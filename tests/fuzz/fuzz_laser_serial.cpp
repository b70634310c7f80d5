// The laser serial number as both laser editors read it from the card into txtSerial and confirm a
// save by reading it back: the box only ever holds what its rules allow (at most five one-byte
// characters, no NUL), a box left as it was read goes back as the bytes the card gave up to the first
// zero byte, a save is confirmed exactly when the card gives back what was written, and the box then
// shows the code or "00000". The card gives back five characters: the code, then the blanks or zero
// bytes of a shorter one. The field is awaited as the editors' handlers await it, in an operation of
// their window's, so a wait that nothing answers for is a fault of the field.

#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "fuzz_support.h"
#include "laser_serial.h"
#include "link_clock.h"
#include "module_state.h"
#include "operation.h"
#include "shell_state.h"
#include "window_hold.h"

#include <QLineEdit>

#include <algorithm>

namespace {

QList<QByteArray> seeds() {
    QList<QByteArray> list;
    list << fuzz::Writer()
                .chunk(fuzz::cardReply("AB12C\0\0\0"))
                .chunk({})
                .chunk(fuzz::cardReply("AB12C"))
                .bytes();
    list << fuzz::Writer()
                .chunk(fuzz::cardReply(QByteArray(5, '\0')))
                .chunk({})
                .chunk(fuzz::cardReply("X"))
                .bytes();
    list << fuzz::Writer()
                .chunk(fuzz::cardReply(QByteArray(8, '\xFF')))
                .chunk({})
                .chunk(fuzz::cardReply(QByteArray(8, '\xFF')))
                .bytes();
    list << fuzz::Writer().chunk(QByteArray("RDRE")).chunk({}).chunk({}).bytes();
    list << fuzz::Writer().chunk(fuzz::cardReply("ZZ")).chunk({}).chunk(fuzz::cardReply("ZZ9")).bytes();
    return list;
}

bool boxRulesHold(const QString& text) {
    if (text.size() > laser::kSerialLength || text.contains(QChar(0))) return false;
    return laser::serialTextAcceptable(text);
}

shell::Op readInto(laser::LaserSerial* serial, bool* read) {
    *read = co_await serial->readAtOpening();
}
shell::Op saveInto(laser::LaserSerial* serial, bool* saved) {
    *saved = co_await serial->save();
}

} // namespace

FUZZ_INITIALISE(Widgets, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const QList<QByteArray> replies = fuzz::replies(in);
    shell::resetState();
    shell::dialogs::clear();
    fuzz::ScriptedTransport transport(replies);
    cardlink::RecordingClock clock;
    clock.timerScale = 0;
    cardlink::DeviceLink link(transport, clock);
    cardlink::setDeviceLink(&link);

    {
        QWidget window;
        QLineEdit& box = *new QLineEdit(&window);
        auto* serial = new laser::LaserSerial(&box, {});
        bool read = false;
        fuzz::runOperation(&window, [serial, &read] { return readInto(serial, &read); });
        const QString shown = box.text();
        FUZZ_CHECK(boxRulesHold(shown));
        if (!read) FUZZ_CHECK(shown.isEmpty());
        FUZZ_CHECK(boxRulesHold(serial->LastSerialText()));

        // Nothing was typed: what goes back is what the card gave, control bytes and all.
        QByteArray written = read ? replies.at(0).mid(6).left(5) : QByteArray();
        if (const qsizetype nul = written.indexOf('\0'); nul >= 0) written.truncate(nul);
        bool saved = false;
        fuzz::runOperation(&window, [serial, &saved] { return saveInto(serial, &saved); });
        const QByteArray readBack = replies.size() >= 3 ? replies.at(2).mid(6) : QByteArray();
        // Saved only when the card's five characters are the code, then the blanks or zero bytes of a
        // shorter code.
        const QByteArray back = readBack.left(5);
        const bool confirmed = !written.isEmpty() && back.size() == 5 && back.startsWith(written) &&
                               std::all_of(back.cbegin() + written.size(), back.cend(),
                                           [](char c) { return c == ' ' || c == '\0'; });
        FUZZ_CHECK(saved == confirmed);
        FUZZ_CHECK(box.text() == (saved ? shown : QStringLiteral("00000")));
        FUZZ_CHECK(transport.frames().size() >= 2 && transport.frames().at(1).mid(6) == written);
    }
    cardlink::setDeviceLink(nullptr);
    return 0;
}
