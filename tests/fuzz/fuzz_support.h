#pragma once

// What the fuzz targets share: a reader that cuts one input into the parts a target needs (and a
// writer that builds seeds in the same layout), the check that stops a run when a rule is broken,
// the seed corpus each target makes itself, the Qt application, and a serial transport that answers
// every frame with the next reply of an input.

#include "device_link.h"
#include "operation_runner.h"
#include "serial_transport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Reads an input front to back. Past its end every read gives 0 or nothing.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : m_bytes(
              QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))) {}

    bool atEnd() const { return m_at >= m_bytes.size(); }
    int byte();
    int word(); // two bytes, low first
    // A part: its length as a word, then its bytes (fewer when the input ends first).
    QByteArray chunk();
    // Everything not yet read.
    QByteArray rest();
    // A chunk as text: Latin-1 when the byte before it is even, else UTF-8.
    QString text();

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

// Builds an input for Reader.
class Writer {
public:
    Writer& byte(int value);
    Writer& word(int value);
    Writer& chunk(const QByteArray& bytes);
    Writer& text(const QString& text); // as Latin-1
    Writer& raw(const QByteArray& bytes);
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

[[noreturn]] void fail(const char* condition, const char* file, int line);

// Must hold for every input; a broken rule ends the run as a crash that libFuzzer keeps.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) ::fuzz::fail(#condition, __FILE__, __LINE__);                                      \
    } while (false)

enum class App { Core, Widgets };

// Starts the Qt application once (on the offscreen platform for Widgets, where message boxes then take
// their safe answers), and writes the seeds to the
// folder TRIVELM_FUZZ_SEEDS names and ends the program when it is set. Call from LLVMFuzzerInitialize.
void initialise(int* argc, char*** argv, App app, const QList<QByteArray>& seeds);

// A target's LLVMFuzzerInitialize: the application of that kind and the target's seeds.
#define FUZZ_INITIALISE(app, seeds)                                                                          \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                                           \
        ::fuzz::initialise(argc, argv, ::fuzz::App::app, seeds);                                             \
        return 0;                                                                                            \
    }

// The card's side of the serial port: each frame sent makes the next reply available (none once the
// replies have run out). Never fails.
class ScriptedTransport : public cardlink::SerialTransport {
public:
    explicit ScriptedTransport(QList<QByteArray> replies) : m_replies(std::move(replies)) {}

    void setDevice(const QString& path) override { m_device = path; }
    QString device() const override { return m_device; }
    void open() override {
        m_open = true;
        m_pending.clear(); // stale input is discarded on open
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    void send(const QByteArray& frame) override;
    qint64 bytesAvailable() const override { return m_pending.size(); }
    QByteArray takeAll() override;
    void discardInput() override { m_pending.clear(); }

    const QList<QByteArray>& frames() const { return m_frames; }

private:
    QList<QByteArray> m_replies;
    QList<QByteArray> m_frames;
    QByteArray m_pending;
    QString m_device;
    bool m_open = false;
};

// The replies of an input: chunks until it ends.
QList<QByteArray> replies(Reader& in);

// A read's result: failed, or the bytes of a chunk.
cardlink::ReadReply readReply(Reader& in);

// A reply as the card sends it: the six header bytes the link drops, then the data.
QByteArray cardReply(const QByteArray& data);

using testsupport::runOperation;

} // namespace fuzz
