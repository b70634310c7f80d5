// Measures what the device link's exchanges cost beyond the fixed pauses they ask for, against the card
// simulator in real time, for the program's transport and the former QSerialPort one side by side.
// Both run in the same rounds, taking turns, so that they meet the same machine; each condition runs
// once on a quiet disk and once with a disk writer going (a loop like
// `dd if=/dev/zero of=FILE bs=4k count=256 oflag=dsync`, in a thread of the bench).
//
//   build/tools/linkbench/trivelm-linkbench [--rounds N] [--quiet-only | --busy-only] [--disk-dir DIR]
//
// Beyond = duration - fixed pauses asked for: the reply waits, the program's own work, the port's
// opening and closing, and how late the pauses woke. Outside pauses = duration - the time the pauses
// actually took: the same without their lateness, which comes from a busy machine. The simulator's
// pseudo-terminal carries the bytes without wire time; on a real 115200 8N1 port the wire time
// (86.8 us per byte) comes on top.

#include "card_simulator.h"
#include "device_link.h"
#include "link_clock.h"
#include "link_observer.h"
#include "qserialport_transport.h"
#include "run.h"
#include "termios_transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// Notes any error path of the link: a bench run that met one measures nothing useful.
class FailureObserver : public cardlink::LinkObserver {
public:
    bool failed = false;
    cardlink::LinkTask<void> showLinkMessage(QString) override {
        failed = true;
        co_return;
    }
    void closeAllWindows() override { failed = true; }
    void closeOtherWindows() override { failed = true; }
    void applyLinkLostLook(cardlink::LinkLostLook) override { failed = true; }
};

// Real time, adding up the pauses asked for and the time they actually took: a pause wakes late when
// the machine is busy, and that lateness is the machine's, not the transport's.
class BenchClock : public cardlink::RealClock {
public:
    qint64 askedMs = 0;
    qint64 spentNs = 0;
    int pauseInterval(int ms) override {
        m_pause.start();
        askedMs += ms;
        return RealClock::pauseInterval(ms);
    }
    void pauseEnded() override { spentNs += m_pause.nsecsElapsed(); }

private:
    QElapsedTimer m_pause;
};

template <typename T, typename Make> cardlink::LinkTask<void> keepResult(Make make, std::optional<T>* result) {
    *result = co_await make();
}

template <typename Make> cardlink::LinkTask<bool> throughWrite(Make make) {
    co_await make();
    co_return true;
}

// Runs an exchange as a run of its own, as a window's operation awaits it, until it has ended; answers
// whether it went through (a read that did not fail, a card that answered; a write always).
template <typename Make> bool ran(Make make) {
    using T = decltype(make().await_resume());
    using Kept = std::conditional_t<std::is_void_v<T>, bool, T>;
    cardlink::Run run;
    std::optional<Kept> result;
    cardlink::LinkTask<void> task;
    run.runAsOwn([&] {
        if constexpr (std::is_void_v<T>)
            task = keepResult<bool>([make] { return throughWrite(make); }, &result);
        else
            task = keepResult<T>(make, &result);
    });
    while (!task.done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if constexpr (std::is_same_v<Kept, cardlink::ReadReply>)
        return result && result->ok();
    else
        return result && *result;
}

struct Timing {
    double totalMs;
    qint64 pausesMs;
    double beyondMs;  // beyond the pauses asked for
    double outsideMs; // outside the pauses as they took place
};

enum Kind { Read, Write, Identity, KindCount };
constexpr const char* kKindNames[KindCount] = {"read", "write", "identity"};

struct Side {
    const char* name;
    std::unique_ptr<cardlink::SerialTransport> transport;
    BenchClock clock;
    FailureObserver observer;
    std::unique_ptr<cardlink::DeviceLink> link;
    std::vector<double> beyond[KindCount];
    std::vector<double> outside[KindCount];
    std::vector<double> autopresetRatios;
    qint64 autopresetPausesMs = 0;

    Side(const char* n, std::unique_ptr<cardlink::SerialTransport> t, const QString& device)
        : name(n), transport(std::move(t)) {
        transport->setDevice(device);
        link = std::make_unique<cardlink::DeviceLink>(*transport, clock, &observer);
    }

    // Runs one exchange and times it.
    Timing timed(const std::function<bool(cardlink::DeviceLink&)>& exchange) {
        const qint64 askedBefore = clock.askedMs;
        const qint64 spentBefore = clock.spentNs;
        QElapsedTimer t;
        t.start();
        const bool ok = exchange(*link);
        const double ms = t.nsecsElapsed() / 1e6;
        if (!ok || observer.failed) {
            std::fprintf(stderr, "%s: an exchange failed\n", name);
            std::exit(1);
        }
        const qint64 asked = clock.askedMs - askedBefore;
        return {ms, asked, ms - asked, ms - (clock.spentNs - spentBefore) / 1e6};
    }

    void note(Kind kind, const Timing& t) {
        beyond[kind].push_back(t.beyondMs);
        outside[kind].push_back(t.outsideMs);
    }

    void clear() {
        for (auto& v : beyond)
            v.clear();
        for (auto& v : outside)
            v.clear();
        autopresetRatios.clear();
    }
};

// The reads a window makes, in turn.
bool readExchange(cardlink::DeviceLink& link, int round) {
    switch (round % 4) {
    case 0:
        return ran([&link] { return link.ReadRegisters(32, 62); });
    case 1:
        return ran([&link] { return link.ReadParameters(24); });
    case 2:
        return ran([&link] { return link.ReadDBBlock(166, 32, 0x18, 0xE0); });
    default:
        return ran([&link] { return link.ReadRegisterShort(32, 1); });
    }
}

// "&Read Autopresets": one page of the preset area, 32 rows of two 16-byte reads.
bool readAutopresets(cardlink::DeviceLink& link) {
    constexpr int kPage = 0x20;
    for (int i = 0; i < 64; ++i) {
        const int from = kPage * 256 + i * 16;
        if (!ran([&link, from] { return link.ReadDBBlock(166, 66, from / 256, from % 256); })) return false;
    }
    return true;
}

// Writes 4 KiB blocks with a data sync each, 256 to a file, then starts the file anew, until stopped.
class DiskWriter {
public:
    explicit DiskWriter(const QString& dir)
        : m_path(QDir(dir).filePath(QStringLiteral("trivelm-linkbench-disk.tmp"))) {}
    ~DiskWriter() { stop(); }

    void start() {
        m_stop = false;
        m_writes = 0;
        m_thread = std::thread([this] {
            const QByteArray path = QFile::encodeName(m_path);
            const std::vector<char> block(4096, '\0');
            while (!m_stop) {
                const int fd =
                    ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC, 0600);
                if (fd < 0) {
                    m_failed = true;
                    return;
                }
                for (int i = 0; i < 256 && !m_stop; ++i) {
                    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                        m_failed = true;
                        m_stop = true;
                    }
                    ++m_writes;
                }
                ::close(fd);
            }
        });
        m_clock.start();
    }

    void stop() {
        if (!m_thread.joinable()) return;
        m_stop = true;
        m_thread.join();
        ::unlink(QFile::encodeName(m_path).constData());
    }

    double writesPerSecond() const { return m_writes * 1000.0 / std::max<qint64>(1, m_clock.elapsed()); }
    bool failed() const { return m_failed; }

private:
    QString m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<long> m_writes{0};
    QElapsedTimer m_clock;
};

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct Summary {
    double min, median, p90, max;
};

Summary summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    const size_t p90 = static_cast<size_t>(std::ceil(0.9 * n)) - 1; // nearest rank
    return {v.front(), median, v[p90], v.back()};
}

// One condition: the rounds of each kind for both sides in turn, then Read Autopresets twice each.
void runCondition(std::vector<Side*> sides, int rounds) {
    const int identityRounds = std::max(1, rounds * 2 / 5);
    for (int i = 0; i < rounds; ++i) {
        // Who goes first alternates, so that neither always follows the other.
        std::vector<Side*> order = sides;
        if (i % 2) std::reverse(order.begin(), order.end());
        for (Side* s : order)
            s->note(Read, s->timed([i](cardlink::DeviceLink& l) { return readExchange(l, i); }));
        for (Side* s : order)
            s->note(Write, s->timed([i](cardlink::DeviceLink& l) {
                return ran([&l, i] { return l.WriteRegister(32, 0x16, QByteArray(1, static_cast<char>(i & 0x7F))); });
            }));
        if (i < identityRounds) {
            for (Side* s : order)
                s->note(Identity, s->timed([](cardlink::DeviceLink& l) { return ran([&l] { return l.IsCardConnected(); }); }));
        }
    }
    std::vector<Side*> order = sides;
    for (int run = 0; run < 2; ++run) {
        for (Side* s : order) {
            const Timing t = s->timed(readAutopresets);
            s->autopresetRatios.push_back(t.totalMs / t.pausesMs);
            s->autopresetPausesMs = t.pausesMs;
        }
        std::reverse(order.begin(), order.end());
    }
}

void printCondition(const char* title, const std::vector<Side*>& sides, double loadBefore, double loadAfter) {
    std::printf("\n%s (load average %.1f before, %.1f after)\n", title, loadBefore, loadAfter);
    std::printf("%-28s | %-35s | %s\n", "", "ms beyond the pauses asked for", "ms outside pauses");
    std::printf("%-9s %-12s %5s | %8s %8s %8s %8s | %8s %8s\n", "kind", "transport", "n", "min", "median",
                "p90", "max", "median", "p90");
    for (int k = 0; k < KindCount; ++k) {
        for (const Side* s : sides) {
            const Summary r = summarise(s->beyond[k]);
            const Summary o = summarise(s->outside[k]);
            std::printf("%-9s %-12s %5zu | %8.3f %8.3f %8.3f %8.3f | %8.3f %8.3f\n", kKindNames[k], s->name,
                        s->beyond[k].size(), r.min, r.median, r.p90, r.max, o.median, o.p90);
        }
    }
    std::printf("Read Autopresets (64 reads, %lld ms of pauses), duration / pauses:",
                static_cast<long long>(sides.front()->autopresetPausesMs));
    for (const Side* s : sides) {
        std::printf("  %s", s->name);
        for (double ratio : s->autopresetRatios)
            std::printf(" %.4f", ratio);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 100;
    bool quiet = true, busy = true;
    QString diskDir = QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--quiet-only")) {
            busy = false;
        } else if (args[i] == QLatin1String("--busy-only")) {
            quiet = false;
        } else if (args[i] == QLatin1String("--disk-dir") && i + 1 < args.size()) {
            diskDir = args[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: trivelm-linkbench [--rounds N] [--quiet-only | --busy-only] [--disk-dir DIR]\n");
            return 2;
        }
    }

    cardsim::CardSimulator sim;
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    Side old("QSerialPort", std::make_unique<linkbench::QSerialPortTransport>(), sim.devicePath());
    Side own("termios", std::make_unique<cardlink::TermiosTransport>(), sim.devicePath());
    const std::vector<Side*> sides{&old, &own};

    std::printf("%d reads (registers, parameters, card memory, single register in turn), %d writes "
                "(one register), %d identity exchanges per transport and condition\n",
                rounds, rounds, std::max(1, rounds * 2 / 5));
    if (quiet) {
        const double before = loadAverage();
        runCondition(sides, rounds);
        printCondition("quiet disk", sides, before, loadAverage());
    }
    if (busy) {
        for (Side* s : sides)
            s->clear();
        DiskWriter writer(diskDir);
        writer.start();
        const double before = loadAverage();
        runCondition(sides, rounds);
        const double after = loadAverage();
        writer.stop();
        if (writer.failed()) {
            std::fprintf(stderr, "the disk writer failed in %s\n", qPrintable(diskDir));
            return 1;
        }
        char title[128];
        std::snprintf(title, sizeof title, "disk busy: %.0f synced 4 KiB writes/s in %s",
                      writer.writesPerSecond(), qPrintable(diskDir));
        printCondition(title, sides, before, after);
    }
    return 0;
}
