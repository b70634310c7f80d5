/*
 * Emulates the card on a pseudo-terminal: the read notifier drains the master side into a buffer,
 * parse cuts that buffer into frames with frameExtent, and handleFrame records each frame and runs
 * it against in-memory storages for the digitiser, transmitter, laser settings, laser serial,
 * monitor data and card memory. Replies go through deliver, which can delay them or apply an
 * injected fault, then through send and flushOut, which queue what the master side cannot take
 * yet. A session counter is bumped whenever the device closes, so timed replies from an earlier
 * session are dropped. start opens the device; stop and vanish close it.
 */
#include "card_simulator.h"

#include "card_contents.h"
#include "frame_rules.h"
#include "pseudo_terminal.h"
#include "vesa_modes.h"

#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cardsim {

namespace {

// A frame without a length of its own ends when no byte has come for this long.
constexpr int kIdleGapMs = 30;

// Every reply but the identity answer: 6 header bytes, then the data.
constexpr int kReplyHeader = 6;
// Register and parameter replies carry exactly this many data bytes after the header; card memory
// reads carry their own count instead.
constexpr int kReplyData = 26;
// A card memory read brings as many bytes as its length byte asks for, at most this many.
constexpr int kMemoryReplyMax = 32;

// The identity answer: the prefix and one more character.
constexpr char kIdentityTail[] = "1";
// What an identity answer with the wrong prefix starts with.
constexpr char kWrongPrefix[] = "XXXX";

// Answers to the monitor commands. A receiver refreshes its copy of the monitor's data and can send it
// through the fibre; a transmitter has neither a monitor of its own nor anything to send, so it says no.
constexpr char kMonitorYes[] = "OK";
constexpr char kMonitorNo[] = "NO";

// Parameter block layout (byte numbers counted from 1, as the card documents them).
namespace param {
// Two-byte values are stored high byte first: parameterBlock writes the high byte at the listed
// number and the low byte at the next one.
constexpr int Temperature = 1;
constexpr int Supply33 = 3;
constexpr int Supply50 = 4;
constexpr int Supply33a = 5;
constexpr int ModeSwitches = 9;
constexpr int SwitchesLeds = 10;
constexpr int Leds = 11;
constexpr int VPeriodHigh = 15;
constexpr int HPeriodHigh = 17;
constexpr int CardWordHigh = 21;
constexpr int FirmwareMajor = 23;
constexpr int FirmwareMinor = 24;
constexpr std::uint8_t RgbBit = 0x80;
constexpr std::uint8_t ShvBit = 0x40;
constexpr std::uint8_t OneFibreBit = 0x04;
constexpr std::uint8_t FreeSwitchBits = 0x3B; // bits 5, 4, 3, 1, 0
constexpr std::uint16_t ReceiverBit = 0x0001;
} // namespace param

// Bytes past the end read as 0, so a short frame behaves as if padded with zeros.
int byteAt(const QByteArray& bytes, int index) {
    return index < bytes.size() ? static_cast<std::uint8_t>(bytes.at(index)) : 0;
}

// kReplyData bytes of a storage from `start` on; bytes past its end read as 0.
QByteArray window(const QByteArray& storage, int start) {
    // Example: the 26-byte digitiser storage read from 18H gives its last 2 bytes followed by 24
    // zeros; a start past the end gives 26 zeros.
    QByteArray data = start < storage.size() ? storage.mid(start, kReplyData) : QByteArray();
    return data + QByteArray(kReplyData - data.size(), '\0');
}

// The reply header: the frame's first bytes.
QByteArray header(const QByteArray& frame) {
    // A frame shorter than the header is padded with zeros, so every reply starts with exactly six
    // bytes.
    QByteArray h = frame.left(kReplyHeader);
    return h + QByteArray(kReplyHeader - h.size(), '\0');
}

// Addresses wrap at the end of memory: with 65536 bytes, 4 bytes at FFFEh land at FFFEh, FFFFh,
// 0000h and 0001h. Empty memory is skipped because the modulo would divide by zero.
void storeWrapped(QByteArray& memory, int address, const QByteArray& data) {
    if (memory.isEmpty()) return;
    for (int i = 0; i < data.size(); ++i)
        memory[(address + i) % memory.size()] = data.at(i);
}

} // namespace

// Shared state of one simulator; q is the public object, used to emit frameReceived and to own the
// notifiers and single-shot timers.
struct CardSimulator::Impl {
    explicit Impl(CardSimulator* owner) : q(owner) {}

    CardSimulator* q;
    CardConfig config;
    PseudoTerminal pty;
    // Created by start with the public object as parent, and released by closeDevice through
    // deleteLater.
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    QTimer idleTimer;
    QString error;
    QString devicePath;
    QElapsedTimer clock;
    QList<FrameRecord> frames;
    QByteArray received;   // bytes not yet taken as a frame
    QByteArray dropped;    // the current run of bytes that started no command
    QByteArray pendingOut; // reply bytes the pseudo-terminal did not take yet
    quint64 session = 0;   // bumped whenever the device goes away; late replies of an old session are dropped

    // The fault hits the next faultCount occasions that consume it; a negative count is never
    // decremented, so such a fault stays until cleared.
    Fault fault = Fault::None;
    int faultParam = 0;
    int faultCount = 0;

    // Each storage starts with its power-up contents and keeps whatever the tool writes for the
    // life of the simulator, across stop and start.
    QByteArray digitiser = powerUpDigitiserRegisters();
    QByteArray transmitter = powerUpTransmitterRegisters();
    QByteArray laser = powerUpLaserSettings();
    QByteArray serial = powerUpLaserSerial();
    QByteArray edid = powerUpMonitorData();
    QByteArray memory = powerUpCardMemory();

    void closeDevice();
    void onReadable();
    void onWritable();
    void parse();
    void takeIdleFrame();
    void flushDropped();
    void record(const QByteArray& bytes, bool isDropped);
    void handleFrame(const QByteArray& frame);
    QByteArray execute(const QByteArray& frame, bool* identity);
    QByteArray readRegisters(int deviceSelector, int x) const;
    void writeRegisters(const QByteArray& frame);
    // delayMs: the answer comes this late (a slow card), unless a fault is set.
    void deliver(QByteArray reply, bool identity, int delayMs);
    void consumeFault();
    void send(const QByteArray& bytes);
    void flushOut();
    QByteArray parameterBlock() const;
};

// The session is bumped first so any reply already waiting on a timer finds a different session
// and is not sent. A partial dropped run is still recorded before the buffers go.
void CardSimulator::Impl::closeDevice() {
    ++session;
    idleTimer.stop();
    // The notifiers may be the ones whose signal is running right now.
    for (QSocketNotifier* n : {readNotifier, writeNotifier}) {
        if (!n) continue;
        n->setEnabled(false);
        n->deleteLater();
    }
    readNotifier = nullptr;
    writeNotifier = nullptr;
    pty.close();
    received.clear();
    pendingOut.clear();
    flushDropped();
}

// Reads until read reports nothing more; a zero return also ends the loop. Whatever arrived is
// parsed at once.
void CardSimulator::Impl::onReadable() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pty.masterFd(), buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Not expected while our own slave handle is open; stop listening rather than spin.
            error = QStringLiteral("reading the pseudo-terminal failed: %1").arg(qt_error_string(errno));
            readNotifier->setEnabled(false);
        }
        break;
    }
    parse();
}

// Junk bytes are moved one at a time into the dropped run, which becomes a single record when a
// command starts or the input runs out. UntilIdle restarts the idle timer on every read, so the
// frame ends only after kIdleGapMs of silence. The loop also stops if a frame closed the device.
void CardSimulator::Impl::parse() {
    while (pty.isOpen() && !received.isEmpty()) {
        const FrameExtent extent = frameExtent(received, config.firmwareMajor);
        switch (extent.kind) {
        case FrameExtent::Kind::NotACommand:
            dropped += received.front();
            received.remove(0, 1);
            continue;
        case FrameExtent::Kind::Complete: {
            flushDropped();
            const QByteArray frame = received.left(extent.length);
            received.remove(0, extent.length);
            idleTimer.stop();
            handleFrame(frame);
            continue;
        }
        case FrameExtent::Kind::UntilIdle:
            flushDropped();
            idleTimer.start(kIdleGapMs);
            return;
        case FrameExtent::Kind::NeedMore:
            flushDropped();
            return;
        }
    }
    flushDropped();
}

// Runs when the idle gap expires; the whole buffer is taken as one frame only if it still needs
// the idle end.
void CardSimulator::Impl::takeIdleFrame() {
    if (received.isEmpty()) return;
    if (frameExtent(received, config.firmwareMajor).kind != FrameExtent::Kind::UntilIdle) return;
    const QByteArray frame = received;
    received.clear();
    handleFrame(frame);
}

void CardSimulator::Impl::flushDropped() {
    if (dropped.isEmpty()) return;
    record(dropped, true);
    dropped.clear();
}

// Times count from the first start and are 0 before it; dropped runs are kept in the list but
// raise no signal.
void CardSimulator::Impl::record(const QByteArray& bytes, bool isDropped) {
    FrameRecord r;
    r.atMs = clock.isValid() ? clock.elapsed() : 0;
    r.bytes = bytes;
    r.dropped = isDropped;
    frames.append(r);
    if (!isDropped) emit q->frameReceived(r);
}

// The frame is recorded before the Vanish fault is checked, so the vanishing frame still appears
// in the list. Identity answers wait identityDelayMs, "PARR" frames parameterDelayMs, all others
// none; writes return no reply and send nothing.
void CardSimulator::Impl::handleFrame(const QByteArray& frame) {
    record(frame, false);
    if (fault == Fault::Vanish) {
        consumeFault();
        q->vanish();
        return;
    }
    bool identity = false;
    const QByteArray reply = execute(frame, &identity);
    const int delayMs = identity                 ? config.identityDelayMs
                        : frame.startsWith("PARR") ? config.parameterDelayMs
                                                   : 0;
    if (!reply.isEmpty()) deliver(reply, identity, delayMs);
}

// Dispatches on the first four bytes; any frame not matched by an earlier branch gets the monitor
// answer.
QByteArray CardSimulator::Impl::execute(const QByteArray& frame, bool* identity) {
    const QByteArray letters = frame.left(4);
    if (letters == command::Identity) {
        *identity = true;
        return QByteArray(kIdentityPrefix) + kIdentityTail;
    }
    if (letters == command::Parameters) return header(frame) + parameterBlock();
    if (letters == command::ReadRegisters)
        return header(frame) + readRegisters(byteAt(frame, 4), byteAt(frame, 5));
    if (letters == command::ReadMemory) {
        // The address is big-endian from bytes 6 and 7: 05h, 20h gives 0520h. A length byte of 40
        // yields 32 bytes, and a read past the end wraps to address 0.
        const int address = byteAt(frame, 6) * 256 + byteAt(frame, 7);
        const int count = std::min(byteAt(frame, 5), kMemoryReplyMax);
        QByteArray data(count, '\0');
        if (!memory.isEmpty())
            for (int i = 0; i < count; ++i)
                data[i] = memory.at((address + i) % memory.size());
        return header(frame) + data;
    }
    if (letters == command::WriteRegisters) {
        writeRegisters(frame);
        return {};
    }
    if (letters == command::WriteMemory) {
        constexpr int dataStart = 8; // "WRDB", 166, 66, high, low
        if (frame.size() > dataStart)
            storeWrapped(memory, byteAt(frame, 6) * 256 + byteAt(frame, 7), frame.mid(dataStart));
        return {};
    }
    if (letters == command::WriteMonitor) {
        constexpr int dataStart = 6; // "WRM2", offset, 77
        const int offset = byteAt(frame, 4);
        // Data is clipped at the end of the monitor block: offset 250 with 10 data bytes writes
        // only 6. An offset at or past the end writes nothing.
        if (offset < edid.size()) {
            const QByteArray data = frame.mid(dataStart, edid.size() - offset);
            edid.replace(offset, data.size(), data);
        }
        return {};
    }
    // "CMDRRMON" and "CMDRTMIN"
    return header(frame) + (config.receiver ? kMonitorYes : kMonitorNo);
}

// For the digitiser and transmitter, 255 starts at register 0, 254 at the second bank and any
// other value at that register. Laser settings and serial ignore x; an unknown selector yields 26
// zeros.
QByteArray CardSimulator::Impl::readRegisters(int deviceSelector, int x) const {
    switch (deviceSelector) {
    case selector::Digitiser:
        return window(digitiser, x == kFirstBank ? 0 : x == kSecondBank ? kDigitiserSecondBank : x);
    case selector::Transmitter:
        return window(transmitter, x == kFirstBank ? 0 : x == kSecondBank ? kTransmitterSecondBank : x);
    case selector::LaserSettings:
        return window(laser, 0);
    case selector::LaserSerial:
        return window(serial, 0);
    case selector::MonitorData:
        return window(edid, x);
    default:
        return window({}, 0);
    }
}

// A frame whose register byte is not kBlockMarker writes one value. A block writes the digitiser
// from 01H for at most 23 bytes and the transmitter to its 11 listed registers in order. Laser
// settings are replaced from byte 0 with no read-only bits. Block writes to the monitor data or an
// unknown selector are ignored.
void CardSimulator::Impl::writeRegisters(const QByteArray& frame) {
    const int deviceSelector = byteAt(frame, 4);
    const int reg = byteAt(frame, 5);
    if (reg != kBlockMarker) {
        const auto value = static_cast<std::uint8_t>(byteAt(frame, 6));
        switch (deviceSelector) {
        case selector::Digitiser:
            storeRegister(digitiser, reg, value, digitiserReadOnlyBits);
            break;
        case selector::Transmitter:
            storeRegister(transmitter, reg, value, transmitterReadOnlyBits);
            break;
        case selector::LaserSettings:
            storeRegister(laser, reg, value, nullptr);
            break;
        case selector::LaserSerial:
            storeRegister(serial, reg, value, nullptr);
            break;
        case selector::MonitorData:
            storeRegister(edid, reg, value, nullptr);
            break;
        default:
            break;
        }
        return;
    }
    const QByteArray data = frame.mid(6);
    const auto at = [&](int i) { return static_cast<std::uint8_t>(data.at(i)); };
    switch (deviceSelector) {
    case selector::Digitiser:
        for (int i = 0; i < data.size() && i < kDigitiserBlockLength; ++i)
            storeRegister(digitiser, kDigitiserBlockFirst + i, at(i), digitiserReadOnlyBits);
        break;
    case selector::Transmitter:
        for (int i = 0; i < data.size() && i < static_cast<int>(kTransmitterBlockRegisters.size()); ++i)
            storeRegister(transmitter, kTransmitterBlockRegisters[static_cast<size_t>(i)], at(i),
                          transmitterReadOnlyBits);
        break;
    case selector::LaserSettings: {
        const QByteArray part = data.left(laser.size());
        laser.replace(0, part.size(), part);
        break;
    }
    case selector::LaserSerial:
        // A shorter code fills up with blanks.
        serial = data.left(kLaserSerialSize).leftJustified(kLaserSerialSize, ' ');
        break;
    default:
        break;
    }
}

// Clears the fault when its last counted use is spent.
void CardSimulator::Impl::consumeFault() {
    if (faultCount > 0 && --faultCount == 0) fault = Fault::None;
}

// A set fault overrides the slow-card delay, so faulty replies never wait delayMs. WrongPrefix
// changes and consumes only identity replies. Short truncates to faultParam bytes; Garbage fills
// faultParam bytes, or the reply's length when faultParam is 0 or less, with random values. Late
// sends after faultParam milliseconds if the device is still the same session.
void CardSimulator::Impl::deliver(QByteArray reply, bool identity, int delayMs) {
    if (fault == Fault::None && delayMs > 0) {
        QTimer::singleShot(delayMs, q, [this, reply, mine = session] {
            if (session == mine) send(reply);
        });
        return;
    }
    switch (fault) {
    case Fault::None:
    case Fault::Vanish:
        break;
    case Fault::WrongPrefix:
        if (!identity) break;
        consumeFault();
        reply.replace(0, 4, kWrongPrefix);
        break;
    case Fault::Silence:
        consumeFault();
        return;
    case Fault::Short:
        consumeFault();
        reply.truncate(faultParam);
        break;
    case Fault::Garbage: {
        consumeFault();
        const int n = faultParam > 0 ? faultParam : static_cast<int>(reply.size());
        reply.resize(n);
        for (char& c : reply)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        break;
    }
    case Fault::Late: {
        consumeFault();
        QTimer::singleShot(faultParam, q, [this, reply, mine = session] {
            if (session == mine) send(reply);
        });
        return;
    }
    }
    send(reply);
}

// Replies for a closed device are dropped; otherwise they queue behind any bytes not yet written.
void CardSimulator::Impl::send(const QByteArray& bytes) {
    if (!pty.isOpen() || bytes.isEmpty()) return;
    pendingOut += bytes;
    flushOut();
}

// Writes as much as the master side takes. On EAGAIN the rest stays queued and the write notifier
// is enabled to finish later; any other failure discards the queue. The notifier is off whenever
// nothing is pending.
void CardSimulator::Impl::flushOut() {
    while (!pendingOut.isEmpty()) {
        const ssize_t n =
            ::write(pty.masterFd(), pendingOut.constData(), static_cast<size_t>(pendingOut.size()));
        if (n > 0) {
            pendingOut.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        pendingOut.clear(); // the device is gone; nothing more can reach the tool
    }
    if (writeNotifier) writeNotifier->setEnabled(!pendingOut.isEmpty());
}

void CardSimulator::Impl::onWritable() {
    flushOut();
}

// Example: dvi off, shv on, oneFibre off and switchBits FFh give byte 9 as 80h | 40h | 3Bh = FBh.
// A vPeriodCount of 1234h puts 12h in byte 15 and 34h in byte 16.
QByteArray CardSimulator::Impl::parameterBlock() const {
    QByteArray b(kReplyData, '\0');
    const auto put = [&b](int byteNumber, int value) { b[byteNumber - 1] = static_cast<char>(value & 0xFF); };
    put(param::Temperature, config.temperatureRaw);
    put(param::Supply33, config.supply33Raw);
    put(param::Supply50, config.supply50Raw);
    put(param::Supply33a, config.supply33aRaw);
    put(param::ModeSwitches, (config.dvi ? 0 : param::RgbBit) | (config.shv ? param::ShvBit : 0) |
                                 (config.oneFibre ? param::OneFibreBit : 0) |
                                 (config.switchBits & param::FreeSwitchBits));
    put(param::SwitchesLeds, config.byte10);
    put(param::Leds, config.byte11);
    put(param::VPeriodHigh, config.vPeriodCount >> 8);
    put(param::VPeriodHigh + 1, config.vPeriodCount);
    put(param::HPeriodHigh, config.hPeriodCount >> 8);
    put(param::HPeriodHigh + 1, config.hPeriodCount);
    const int cardWord = config.receiver ? param::ReceiverBit : 0;
    put(param::CardWordHigh, cardWord >> 8);
    put(param::CardWordHigh + 1, cardWord);
    put(param::FirmwareMajor, config.firmwareMajor);
    put(param::FirmwareMinor, config.firmwareMinor);
    return b;
}

// Single-shot, so one silent gap ends exactly one idle-terminated frame.
CardSimulator::CardSimulator(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {
    d->idleTimer.setSingleShot(true);
    connect(&d->idleTimer, &QTimer::timeout, this, [this] { d->takeIdleFrame(); });
}

CardSimulator::~CardSimulator() {
    stop();
}

// Any earlier device is closed first. The clock starts only once, so frame times keep counting
// across restarts. The write notifier stays off until flushOut has bytes waiting.
bool CardSimulator::start(const QString& linkPath) {
    stop();
    d->error.clear();
    if (!d->pty.open(&d->error)) return false;
    if (!linkPath.isEmpty() && !d->pty.publish(linkPath, &d->error)) {
        d->pty.close();
        return false;
    }
    if (!d->clock.isValid()) d->clock.start();
    d->devicePath = linkPath.isEmpty() ? d->pty.slavePath() : linkPath;
    d->readNotifier = new QSocketNotifier(d->pty.masterFd(), QSocketNotifier::Read, this);
    connect(d->readNotifier, &QSocketNotifier::activated, this, [this] { d->onReadable(); });
    d->writeNotifier = new QSocketNotifier(d->pty.masterFd(), QSocketNotifier::Write, this);
    d->writeNotifier->setEnabled(false);
    connect(d->writeNotifier, &QSocketNotifier::activated, this, [this] { d->onWritable(); });
    return true;
}

void CardSimulator::stop() {
    d->closeDevice();
}

bool CardSimulator::isRunning() const {
    return d->pty.isOpen();
}

QString CardSimulator::errorString() const {
    return d->error;
}

QString CardSimulator::devicePath() const {
    return d->devicePath;
}

CardConfig& CardSimulator::config() {
    return d->config;
}

// The period counts depend on firmwareMajor, so the firmware number must be set before the mode.
bool CardSimulator::setMode(const QString& name) {
    const auto mode = cardlink::findVesaMode(name.toStdString());
    if (!mode) return false;
    d->config.vPeriodCount = cardlink::vPeriodCount(*mode, d->config.firmwareMajor);
    d->config.hPeriodCount = cardlink::hPeriodCount(*mode, d->config.firmwareMajor);
    return true;
}

// A count of 0 clears the fault whatever kind is passed.
void CardSimulator::setFault(Fault fault, int param, int count) {
    d->fault = count == 0 ? Fault::None : fault;
    d->faultParam = param;
    d->faultCount = count;
}

void CardSimulator::clearFault() {
    setFault(Fault::None);
}

void CardSimulator::vanish() {
    d->closeDevice();
}

QList<FrameRecord> CardSimulator::frames() const {
    return d->frames;
}

void CardSimulator::clearFrames() {
    d->frames.clear();
}

qint64 CardSimulator::elapsedMs() const {
    return d->clock.isValid() ? d->clock.elapsed() : 0;
}

// True once the device is closed. Otherwise false while the master side still holds bytes the
// simulator has not read, or while a frame waits for its idle gap; a failing ioctl counts as no
// unread bytes.
bool CardSimulator::hasTakenAllSent() const {
    if (!d->pty.isOpen()) return true;
    int unread = 0;
    if (::ioctl(d->pty.masterFd(), FIONREAD, &unread) == 0 && unread > 0) return false;
    return !d->idleTimer.isActive();
}

// These return the live storages, so changes made through them take effect on the next frame the
// tool sends.
QByteArray& CardSimulator::digitiserRegisters() {
    return d->digitiser;
}
QByteArray& CardSimulator::transmitterRegisters() {
    return d->transmitter;
}
QByteArray& CardSimulator::laserSettings() {
    return d->laser;
}
QByteArray& CardSimulator::laserSerial() {
    return d->serial;
}
QByteArray& CardSimulator::edid() {
    return d->edid;
}
QByteArray& CardSimulator::cardMemory() {
    return d->memory;
}

QByteArray CardSimulator::parameterBlock() const {
    return d->parameterBlock();
}

} // namespace cardsim
