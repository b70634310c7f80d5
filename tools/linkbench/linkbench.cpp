// Runs each read exchange of the device link against the card simulator, in real time, and prints
// how long it took beyond the fixed pauses it asked for.
//
//   build/tools/linkbench/trivelm-linkbench [rounds]

#include "card_simulator.h"
#include "device_link.h"
#include "measuring_clock.h"
#include "module_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kByteMicroseconds = 1e6 * 10 / 115200; // start bit, 8 data bits, stop bit

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    cardsim::CardSimulator sim;
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    cardlink::QSerialPortTransport transport;
    transport.setDevice(sim.devicePath());
    cardlink::MeasuringClock clock;
    cardlink::DeviceLink link(transport, clock);

    struct Exchange {
        const char* name;
        int frameBytes;
        int replyBytes;
        std::function<bool()> run;
    };
    const std::vector<Exchange> exchanges{
        {"IsCardConnected", 4, 5, [&] { return link.IsCardConnected(); }},
        {"ReadParameters", 6, 32, [&] { return link.ReadParameters(24).ok(); }},
        {"ReadRegisters", 6, 32, [&] { return link.ReadRegisters(32, 62).ok(); }},
        {"ReadRegisterShort", 6, 32, [&] { return link.ReadRegisterShort(32, 1).ok(); }},
        {"ReadDBBlock", 8, 38, [&] { return link.ReadDBBlock(166, 32, 0x18, 0xE0).ok(); }},
        {"SendMonitorCommand", 8, 8, [&] { return link.SendMonitorCommand("CMDRTMIN").ok(); }},
    };

    std::printf("%-20s %8s %10s %10s %10s %12s %12s\n", "exchange", "rounds", "mean ms", "pauses ms", "wire ms",
                "beyond ms", "max beyond");
    for (const Exchange& e : exchanges) {
        double sumBeyond = 0, maxBeyond = 0, sumTotal = 0;
        qint64 pauses = 0;
        for (int i = 0; i < rounds; ++i) {
            clock.pausedMs = 0;
            QElapsedTimer t;
            t.start();
            if (!e.run()) {
                std::fprintf(stderr, "%s failed\n", e.name);
                return 1;
            }
            const double total = t.nsecsElapsed() / 1e6;
            // The pseudo-terminal spends no wire time, so all of this is the program's own overhead.
            const double beyond = total - clock.pausedMs;
            sumTotal += total;
            sumBeyond += beyond;
            maxBeyond = std::max(maxBeyond, beyond);
            pauses = clock.pausedMs;
        }
        const double wire = (e.frameBytes + e.replyBytes) * kByteMicroseconds / 1000;
        std::printf("%-20s %8d %10.2f %10lld %10.2f %12.3f %12.3f\n", e.name, rounds, sumTotal / rounds,
                    static_cast<long long>(pauses), wire, sumBeyond / rounds, maxBeyond);
    }
    std::printf("(beyond = duration - fixed pauses. The simulator's pseudo-terminal carries the bytes without\n"
                " wire time; on a real 115200 8N1 port the wire time column comes on top.)\n");
    return 0;
}
