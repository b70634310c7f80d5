#pragma once

// A Trivelm card on the far side of a pseudo-terminal. The tool opens the slave side like a real
// serial device; the simulator reads the command frames on the master side, answers them as the
// card's firmware does, records every frame it received and can misbehave on demand.
//
// It runs in the thread that created it (a QSocketNotifier on the master side), so a test that
// drives the tool in the same thread gets answers whenever the tool processes events, as the tool
// does inside every reply wait and pause.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace cardsim {

// Settable content of the 26-byte parameter block ("PARR").
struct CardConfig {
    bool receiver = false;       // card word bit 0
    bool dvi = false;            // byte 9 bit 7 clear = DVI input
    bool shv = true;             // byte 9 bit 6 set = separate H and V sync
    bool oneFibre = false;       // byte 9 bit 2
    std::uint8_t switchBits = 0; // byte 9 bits 5, 4, 3, 1, 0 (the levers not given a meaning above)
    std::uint8_t byte10 = 0;     // levers 9, 10 and LEDs 1 to 3
    std::uint8_t byte11 = 0;     // LEDs 4 to 7
    std::uint8_t temperatureRaw = 67;
    std::uint8_t supply33Raw = 198;
    std::uint8_t supply50Raw = 200;
    std::uint8_t supply33aRaw = 198;
    std::uint8_t firmwareMajor = 2;
    std::uint8_t firmwareMinor = 7;
    std::uint16_t vPeriodCount = 0; // 0 = no incoming video
    std::uint16_t hPeriodCount = 0;
    int identityDelayMs = 0;  // every identity answer comes this late (a slow keep-alive)
    int parameterDelayMs = 0; // every parameter read's answer comes this late (a slow Check Sync)
};

// One command frame as the simulator received it.
struct FrameRecord {
    qint64 atMs = 0;      // milliseconds since the simulator started
    QByteArray bytes;     // the whole frame, command letters included
    bool dropped = false; // bytes that started no command and were thrown away (not a frame)
};

enum class Fault {
    None,
    Silence,     // read the frame, answer nothing
    Short,       // answer only the first `param` bytes of the reply
    Late,        // answer after `param` milliseconds
    Garbage,     // answer `param` bytes of noise (or the reply's length when param is 0)
    WrongPrefix, // identity answer with another prefix
    Vanish,      // the device disappears when the next frame arrives (the tool sees a lost device)
};

class CardSimulator : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kIdentityPrefix = "TRVL";

    explicit CardSimulator(QObject* parent = nullptr);
    ~CardSimulator() override;

    // Opens the pseudo-terminal. With a non-empty linkPath the slave is also published as a
    // symbolic link there (replacing an old link). False, with errorString() set, on failure.
    bool start(const QString& linkPath = {});
    void stop();
    bool isRunning() const;
    QString errorString() const;

    // The path the tool opens: the link when one was published, else the slave's /dev/pts path.
    QString devicePath() const;

    CardConfig& config();
    // Sets the sync counts from a mode named "WIDTHxHEIGHTxRATE" (false when the mode is unknown),
    // in the units of the configured firmware major number.
    bool setMode(const QString& name);

    // Faults: apply to the next `count` replies (or identity answers), or to all with count -1.
    void setFault(Fault fault, int param = 0, int count = -1);
    void clearFault();
    // The device disappears now: the master side and the simulator's own slave handle are closed
    // and the link (if any) removed, so the tool's next read or write fails as with an unplugged card.
    void vanish();

    // Frames received so far, oldest first, with runs of dropped bytes among them (`dropped` set).
    // frameReceived is emitted for frames only.
    QList<FrameRecord> frames() const;
    void clearFrames();
    // Milliseconds since start(), on the same clock as FrameRecord::atMs.
    qint64 elapsedMs() const;
    // Whether everything the tool sent has been taken: nothing waits unread in the pseudo-terminal, and no
    // memory write waits for its input to fall silent. (A frame that lacks bytes ends only with more input:
    // it is not waited for.)
    bool hasTakenAllSent() const;

    // Card-side storage, readable and writable by tests.
    QByteArray& digitiserRegisters();   // selector 32: registers 00H-19H (26 bytes)
    QByteArray& transmitterRegisters(); // selector 96: registers 00h-4Bh (76 bytes)
    QByteArray& laserSettings();        // selector 64: 13 bytes (the old driver uses the first 8)
    QByteArray& laserSerial();          // selector 88: 5 characters
    QByteArray& edid();                 // selector 128: the 256-byte monitor data buffer
    QByteArray& cardMemory();           // selector 166: 64 KiB

    // The 26-byte parameter block the card would send now.
    QByteArray parameterBlock() const;

signals:
    void frameReceived(const cardsim::FrameRecord& frame);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace cardsim
