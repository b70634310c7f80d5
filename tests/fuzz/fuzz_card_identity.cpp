// The card's answer to the identity request, as the link reads it from the port and the main window
// judges it: connected exactly when five or more characters came and the first four are the fixed
// prefix, and only an answer that came is taken for one with the prefix.

#include "device_link.h"
#include "fuzz_support.h"
#include "link_clock.h"
#include "module_state.h"
#include "run.h"
#include "shell_state.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <optional>

namespace {

QList<QByteArray> seeds() {
    QList<QByteArray> list;
    for (const QByteArray& answer : {QByteArray("TRVL 2.06 RGB"), QByteArray("TRVL"), QByteArray("TRVLX"),
                                     QByteArray("trvl 2.06"), QByteArray(), QByteArray("\xFF\x00TRVL", 6)})
        list << fuzz::Writer().chunk(answer).bytes();
    return list;
}

cardlink::LinkTask<void> checkInto(cardlink::DeviceLink* link, std::optional<bool>* connected) {
    *connected = co_await link->IsCardConnected();
}

// The identity check, awaited in a run of its own and run to its end.
bool isCardConnected(cardlink::DeviceLink& link) {
    cardlink::Run run;
    std::optional<bool> connected;
    cardlink::LinkTask<void> task;
    run.runAsOwn([&] { task = checkInto(&link, &connected); });
    while (!task.done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return connected.value();
}

} // namespace

FUZZ_INITIALISE(Core, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const QByteArray answer = in.chunk();
    shell::resetState();

    fuzz::ScriptedTransport transport({answer});
    cardlink::RecordingClock clock;
    clock.timerScale = 0;
    cardlink::DeviceLink link(transport, clock);
    const bool connected = isCardConnected(link);
    FUZZ_CHECK(connected == (answer.size() >= 5 && answer.startsWith(cardlink::kIdentityPrefix)));
    FUZZ_CHECK(!transport.isOpen());

    // Every ending, for the same characters.
    using Status = cardlink::IdentityReply::Status;
    for (Status status : {Status::Answered, Status::TooShort, Status::NoAnswer, Status::Error}) {
        const cardlink::IdentityReply reply{status, answer};
        FUZZ_CHECK(reply.hasIdentityPrefix() == (status == Status::Answered && connected));
    }
    return 0;
}
