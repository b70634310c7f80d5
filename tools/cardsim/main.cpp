// trivelm-cardsim: plays a Trivelm card on a pseudo-terminal until SIGINT or SIGTERM.

#include "card_simulator.h"
#include "frame_rules.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <utility>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kUsage[] =
    "usage: trivelm-cardsim [--link PATH] [--receiver] [--dvi] [--firmware MAJOR.MINOR] "
    "[--mode WIDTHxHEIGHTxRATE] [--laser BYTE,BYTE,...] [--late-identity MS] [--late-parameters MS] "
    "[--log FILE]";
constexpr char kDefaultMode[] = "1280x1024x60";
constexpr int kBadArguments = 2;
constexpr int kStartFailed = 1;

// Index 1 is written by onSignal, and index 0 is watched by a QSocketNotifier in the event loop,
// so all Qt work runs outside the signal handler.
int g_signalPipe[2] = {-1, -1};

// What a signal asks for, as the byte it writes to the pipe.
constexpr char kStopRequest = 1;
constexpr char kUnplugRequest = 2;
constexpr char kHangUpRequest = 3;
constexpr char kHangUpNowRequest = 4;

// Runs as an asynchronous signal handler, so it only writes one byte with write(2), which is
// async-signal-safe, and restores errno so the interrupted code does not see it changed; SIGINT
// and SIGTERM both become a stop request.
void onSignal(int signal) {
    const int saved = errno;
    const char c = signal == SIGUSR1   ? kUnplugRequest
                   : signal == SIGUSR2 ? kHangUpRequest
                   : signal == SIGHUP  ? kHangUpNowRequest
                                       : kStopRequest;
    // The result is ignored: a byte that cannot be written means the request is lost.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    errno = saved;
}

// Returns the exit code, so callers can write return fail(...) in one step.
int fail(int code, const QString& message, bool withUsage) {
    std::fprintf(stderr, "trivelm-cardsim: %s\n", qPrintable(message));
    if (withUsage) std::fprintf(stderr, "%s\n", kUsage);
    return code;
}

// "MAJOR.MINOR", each a byte value.
bool parseFirmware(const QString& text, cardsim::CardConfig& config) {
    // Each part may have up to three digits, so 999 passes the pattern and is refused by the range
    // check below.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return false;
    const int major = m.captured(1).toInt();
    const int minor = m.captured(2).toInt();
    if (major > 255 || minor > 255) return false;
    config.firmwareMajor = static_cast<std::uint8_t>(major);
    config.firmwareMinor = static_cast<std::uint8_t>(minor);
    return true;
}

// Decimal byte values separated by commas, at most `size` of them.
bool parseBytes(const QString& text, int size, QByteArray& out) {
    const QStringList values = text.split(QLatin1Char(','));
    // Empty text splits into one empty element, which fails the integer check, so at least one
    // value is needed; with size 13, "1,2,3" gives three bytes and fourteen values are refused.
    if (values.size() > size) return false;
    out.clear();
    for (const QString& v : values) {
        bool ok = false;
        const int b = v.trimmed().toInt(&ok);
        if (!ok || b < 0 || b > 255) return false;
        out.append(static_cast<char>(b));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    const QCommandLineOption linkOption("link", "Publish the device as a symbolic link at PATH.", "PATH");
    const QCommandLineOption receiverOption("receiver", "Play a receiver card (default: transmitter).");
    const QCommandLineOption dviOption("dvi", "Report DVI input (default: RGB).");
    const QCommandLineOption firmwareOption("firmware", "Firmware version.", "MAJOR.MINOR");
    const QCommandLineOption modeOption("mode", "Incoming video mode.", "WIDTHxHEIGHTxRATE");
    const QCommandLineOption laserOption("laser", "Laser driver settings from their first byte on.",
                                         "BYTE,BYTE,...");
    const QCommandLineOption lateIdentityOption(
        "late-identity", "Answer every identity request MS milliseconds late (a slow keep-alive).", "MS");
    const QCommandLineOption lateParametersOption(
        "late-parameters", "Answer every parameter read MS milliseconds late (a slow Check Sync).", "MS");
    const QCommandLineOption logOption("log", "Write one line per received frame to FILE.", "FILE");
    parser.setApplicationDescription(
        QStringLiteral("Plays a Trivelm card on a pseudo-terminal until interrupted (Ctrl+C). It prints the\n"
                       "device's path; point the tool's setting StartUp/PortDevice at it, or at the link that\n"
                       "--link publishes. Without options it plays an RGB transmitter with firmware %1.%2\n"
                       "that receives %3.\n"
                       "SIGUSR1 unplugs the card at the next command other than an identity request (the\n"
                       "device vanishes as that frame arrives); the program says \"unplugging\" when it has\n"
                       "taken the signal.\n"
                       "SIGUSR2 hangs the card up at the next frame, whatever its command: the device vanishes as\n"
                       "that frame arrives and comes back at once at the path --link publishes, so that what the\n"
                       "tool sends afterwards reaches the card and the log; the program says \"hanging up\" when\n"
                       "it has taken the signal.\n"
                       "SIGHUP hangs the card up at once, an answer it still owes included, and has it back at\n"
                       "once as SIGUSR2 does; the program says \"hung up\" when it has.")
            .arg(cardsim::CardConfig{}.firmwareMajor)
            .arg(cardsim::CardConfig{}.firmwareMinor)
            .arg(QString::fromLatin1(kDefaultMode)));
    parser.addHelpOption();
    parser.addOptions(
        {linkOption, receiverOption, dviOption, firmwareOption, modeOption, laserOption, lateIdentityOption,
         lateParametersOption, logOption});
    if (!parser.parse(app.arguments())) return fail(kBadArguments, parser.errorText(), true);
    // showHelp prints the help text and ends the process with the given code.
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return fail(kBadArguments,
                    QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()), true);

    cardsim::CardSimulator sim;
    cardsim::CardConfig& config = sim.config();
    config.receiver = parser.isSet(receiverOption);
    config.dvi = parser.isSet(dviOption);
    if (parser.isSet(firmwareOption) && !parseFirmware(parser.value(firmwareOption), config))
        return fail(kBadArguments,
                    QStringLiteral("bad firmware version \"%1\" (expected MAJOR.MINOR, each 0-255)")
                        .arg(parser.value(firmwareOption)),
                    true);
    const QString mode =
        parser.isSet(modeOption) ? parser.value(modeOption) : QString::fromLatin1(kDefaultMode);
    // setMode runs even without --mode, using the default mode, so the sync counts always come
    // from some mode.
    if (!sim.setMode(mode))
        return fail(kBadArguments, QStringLiteral("unknown video mode \"%1\"").arg(mode), true);
    // Both delay options share one check: each pair ties an option to the config field it fills,
    // and any value outside 0 to 60000 ms is refused.
    for (auto [option, delayMs] : {std::pair{&lateIdentityOption, &config.identityDelayMs},
                                   std::pair{&lateParametersOption, &config.parameterDelayMs}}) {
        if (!parser.isSet(*option)) continue;
        bool ok = false;
        *delayMs = parser.value(*option).toInt(&ok);
        if (!ok || *delayMs < 0 || *delayMs > 60000)
            return fail(kBadArguments,
                        QStringLiteral("bad delay \"%1\" (expected milliseconds, 0-60000)").arg(parser.value(*option)),
                        true);
    }
    if (parser.isSet(laserOption)) {
        QByteArray laser;
        // The number of values is capped by the size of the simulator's laser buffer.
        if (!parseBytes(parser.value(laserOption), sim.laserSettings().size(), laser))
            return fail(kBadArguments,
                        QStringLiteral("bad laser settings \"%1\" (expected up to %2 byte values, 0-255)")
                            .arg(parser.value(laserOption))
                            .arg(sim.laserSettings().size()),
                        true);
        // Fewer values than the buffer holds overwrite only its first bytes and leave the rest as
        // they were.
        sim.laserSettings().replace(0, laser.size(), laser);
    }
    // An empty --link value is refused here, because start() takes an empty path to mean no link.
    if (parser.isSet(linkOption) && parser.value(linkOption).isEmpty())
        return fail(kBadArguments, QStringLiteral("--link needs a path"), true);

    QFile log;
    if (parser.isSet(logOption)) {
        log.setFileName(parser.value(logOption));
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return fail(kStartFailed,
                        QStringLiteral("cannot write the log %1: %2").arg(log.fileName(), log.errorString()),
                        false);
        // Each frame becomes one line: its milliseconds, then its bytes in hex separated by
        // spaces. The line is flushed at once, so the log stays current while the simulator runs.
        QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &log,
                         [&log](const cardsim::FrameRecord& f) {
                             log.write(QByteArray::number(f.atMs) + ' ' + f.bytes.toHex(' ') + '\n');
                             log.flush();
                         });
    }

    // SOCK_CLOEXEC keeps both ends out of any program started by exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return fail(kStartFailed, QStringLiteral("cannot set up signal handling"), false);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGUSR1, &action, nullptr);
    ::sigaction(SIGUSR2, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    // Armed by SIGUSR1: the tool's keep-alive (an identity request) may come first and is answered.
    bool unplugArmed = false;
    // Armed by SIGUSR2: the next frame, whatever it is.
    bool hangUpArmed = false;
    // Each one-shot request is disarmed before it sets Vanish with a count of 1, so one signal
    // takes the device away only once.
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &app, [&](const cardsim::FrameRecord& f) {
        if (hangUpArmed) {
            hangUpArmed = false;
            sim.setFault(cardsim::Fault::Vanish, 0, 1);
            // Back once the frame has taken the device away: the tool, holding the old one, sees it hang up.
            QTimer::singleShot(0, &app, [&] {
                // start() is given the --link value again (empty when no link was asked for), so
                // the new device appears at the same link path; a failed restart ends the program
                // with kStartFailed.
                if (!sim.start(parser.value(linkOption))) {
                    std::fprintf(stderr, "trivelm-cardsim: %s\n", qPrintable(sim.errorString()));
                    app.exit(kStartFailed);
                }
            });
            return;
        }
        // With nothing armed, or for an identity frame, nothing happens; the first other frame
        // disarms the request and sets a single Vanish.
        if (!unplugArmed || f.bytes.startsWith(cardsim::command::Identity)) return;
        unplugArmed = false;
        sim.setFault(cardsim::Fault::Vanish, 0, 1);
    });
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char c = kStopRequest;
        // A failed read counts as a stop request, so a broken signal channel ends the program.
        if (::read(g_signalPipe[0], &c, 1) != 1) c = kStopRequest;
        // SIGHUP waits for no frame: vanish closes the device at once and start opens a fresh
        // pair, so the tool's handle to the old one fails.
        if (c == kHangUpNowRequest) {
            sim.vanish();
            if (!sim.start(parser.value(linkOption))) {
                std::fprintf(stderr, "trivelm-cardsim: %s\n", qPrintable(sim.errorString()));
                app.exit(kStartFailed);
                return;
            }
            std::printf("hung up\n");
            std::fflush(stdout);
            return;
        }
        if (c == kUnplugRequest || c == kHangUpRequest) {
            (c == kUnplugRequest ? unplugArmed : hangUpArmed) = true;
            std::printf(c == kUnplugRequest ? "unplugging\n" : "hanging up\n");
            std::fflush(stdout);
            return;
        }
        // Any other byte, which comes from SIGINT or SIGTERM, stops the simulator and leaves the
        // event loop.
        sim.stop();
        app.quit();
    });

    // The simulator starts only once both handlers are connected, so the first frame and the first
    // signal already find them in place.
    if (!sim.start(parser.value(linkOption))) return fail(kStartFailed, sim.errorString(), false);
    // The device path is flushed to stdout at once, so a script reading the output learns it
    // without waiting for a buffer to fill.
    std::printf("%s\n", qPrintable(sim.devicePath()));
    std::fflush(stdout);

    return app.exec();
}
