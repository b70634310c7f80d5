/*
 * Gives the fuzz targets their shared helpers. Reader cuts one input into bytes, low-first words,
 * length-prefixed chunks and text, and Writer appends the same layout so that seeds parse back.
 * initialise either writes the seeds to a folder and exits, or starts a Qt application that lasts
 * for the whole program. ScriptedTransport releases one scripted reply for each frame sent, and
 * replies() and readReply() build such scripts from a Reader.
 */
#include "fuzz_support.h"

#include "dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

int Reader::byte() {
    // Reads past the end return 0, so word() then gives 0 and chunk() an empty part.
    if (atEnd()) return 0;
    return static_cast<quint8>(m_bytes.at(m_at++));
}

int Reader::word() {
    const int low = byte();
    // Holding low in its own variable fixes the read order; bytes 0x34, 0x12 give 0x1234.
    return low | byte() << 8;
}

QByteArray Reader::chunk() {
    const int length = word();
    // mid clips the length to what remains, and m_at advances only by the bytes actually taken.
    QByteArray part = m_bytes.mid(m_at, length);
    m_at += part.size();
    // Gives the part its own copy, since m_bytes wraps the fuzzer's buffer without copying it.
    part.detach();
    return part;
}

QByteArray Reader::rest() {
    QByteArray part = m_bytes.mid(m_at);
    m_at = m_bytes.size();
    part.detach();
    return part;
}

QString Reader::text() {
    const bool utf8 = byte() % 2 == 1;
    const QByteArray bytes = chunk();
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

Writer& Writer::byte(int value) {
    m_bytes.append(static_cast<char>(value & 0xFF));
    return *this;
}

Writer& Writer::word(int value) {
    // Only the low 16 bits are kept; 0x11234 writes 0x34, 0x12.
    return byte(value).byte(value >> 8);
}

Writer& Writer::chunk(const QByteArray& bytes) {
    word(static_cast<int>(bytes.size()));
    m_bytes.append(bytes);
    return *this;
}

Writer& Writer::text(const QString& text) {
    return byte(0).chunk(text.toLatin1());
}

Writer& Writer::raw(const QByteArray& bytes) {
    m_bytes.append(bytes);
    return *this;
}

void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n  at %s:%d\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

void initialise(int* argc, char*** argv, App app, const QList<QByteArray>& seeds) {
    const QByteArray seedDir = qgetenv("TRIVELM_FUZZ_SEEDS");
    if (!seedDir.isEmpty()) {
        const QDir dir(QString::fromLocal8Bit(seedDir));
        // Exit code 2 means the folder or a seed file could not be written.
        if (!dir.mkpath(QStringLiteral("."))) std::exit(2);
        for (int i = 0; i < seeds.size(); ++i) {
            QFile file(dir.filePath(QStringLiteral("seed-%1").arg(i, 3, 10, QLatin1Char('0'))));
            if (!file.open(QIODevice::WriteOnly) || file.write(seeds.at(i)) != seeds.at(i).size())
                std::exit(2);
        }
        std::printf("%lld seeds written\n", static_cast<long long>(seeds.size()));
        std::exit(0);
    }
    // The application lives as long as the program; libFuzzer never returns to main.
    if (app == App::Widgets) {
        // Set before the QApplication is built, so that it takes effect.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static std::unique_ptr<QApplication> application(new QApplication(*argc, *argv));
        // A message box takes its safe answer instead of waiting for a user.
        shell::dialogs::setUnattended(true);
    } else {
        static std::unique_ptr<QCoreApplication> application(new QCoreApplication(*argc, *argv));
    }
}

void ScriptedTransport::send(const QByteArray& frame) {
    m_frames.append(frame);
    // Each send releases at most one reply; once the replies run out, sends are only recorded.
    if (!m_replies.isEmpty()) m_pending += m_replies.takeFirst();
}

QByteArray ScriptedTransport::takeAll() {
    QByteArray all = m_pending;
    m_pending.clear();
    return all;
}

QList<QByteArray> replies(Reader& in) {
    QList<QByteArray> list;
    while (!in.atEnd())
        list.append(in.chunk());
    return list;
}

QByteArray cardReply(const QByteArray& data) {
    return QByteArray("RDREPL") + data;
}

cardlink::ReadReply readReply(Reader& in) {
    // Selector values 1, 8, 15 and so on mean failure; the chunk is consumed either way.
    const bool failed = in.byte() % 7 == 1;
    const QByteArray bytes = in.chunk();
    return failed ? cardlink::ReadReply::failure() : cardlink::ReadReply::of(bytes);
}

} // namespace fuzz
