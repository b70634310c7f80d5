#include "termios_transport.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace cardlink {

namespace {

// How long a write may wait for room in the output queue, as the port's own write did.
constexpr int kWriteRoomWaitMs = 1000;

QString systemError(const char* what, int error) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// Errors with which a terminal reports that its device has gone (unplugged, or a hung-up line).
bool meansDeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

LinkError failure(LinkError::Kind kind, const char* what, int error) {
    return LinkError{kind, systemError(what, error), error};
}

// Raw 115200 8N1, no flow control; a read returns what has arrived. HUPCL is kept as it is, so that
// closing treats the modem lines as a plain close does.
void makeRaw(termios& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // Blocking semantics stay off through O_NONBLOCK; with VMIN 1 a read of nothing is EAGAIN, so
    // that a read of 0 bytes means the line hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
}

} // namespace

TermiosTransport::TermiosTransport(QObject* parent) : SerialTransport(parent) {
    connect(&m_notifier, &QSocketNotifier::activated, this, &TermiosTransport::readArrived);
}

TermiosTransport::~TermiosTransport() {
    close();
}

void TermiosTransport::setDevice(const QString& path) {
    m_device = path;
}

QString TermiosTransport::device() const {
    return m_device;
}

void TermiosTransport::open() {
    if (m_fd >= 0) throw LinkError{LinkError::Kind::Busy, QStringLiteral("port already open")};
    m_lost.reset();
    m_input.clear();

    const QByteArray path = QFile::encodeName(m_device);
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // EBUSY: another program opened the terminal exclusively.
        throw failure(error == EBUSY ? LinkError::Kind::Busy : LinkError::Kind::Other, "open", error);
    }

    bool exclusive = false;
    auto giveUp = [&](LinkError::Kind kind, const char* what) {
        const int error = errno;
        if (exclusive) ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return failure(kind, what, error);
    };
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
        throw giveUp(errno == EWOULDBLOCK ? LinkError::Kind::Busy : LinkError::Kind::Other, "flock");
    if (::ioctl(fd, TIOCEXCL) != 0) throw giveUp(LinkError::Kind::Other, "TIOCEXCL");
    exclusive = true;

    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) throw giveUp(LinkError::Kind::Other, "tcgetattr");
    makeRaw(settings);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) throw giveUp(LinkError::Kind::Other, "tcsetattr");
    if (::tcflush(fd, TCIFLUSH) != 0) throw giveUp(LinkError::Kind::Other, "tcflush");

    m_fd = fd;
    m_notifier.setSocket(fd);
    m_notifier.setEnabled(true);
}

void TermiosTransport::close() {
    if (m_fd < 0) return;
    m_notifier.setEnabled(false);
    // The exclusive flag outlives this descriptor while someone else keeps the terminal open.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd); // releases the flock
    m_fd = -1;
    m_input.clear();
    m_lost.reset();
}

bool TermiosTransport::isOpen() const {
    return m_fd >= 0;
}

void TermiosTransport::markLost(const LinkError& error) {
    m_notifier.setEnabled(false);
    const bool first = !m_lost;
    m_lost = error;
    if (first) emit activity();
}

void TermiosTransport::throwIfLost() const {
    if (m_lost) throw *m_lost;
}

void TermiosTransport::readArrived() {
    if (m_fd < 0 || m_lost) return;
    bool received = false;
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            m_input.append(chunk, n);
            received = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n == 0) {
            markLost({LinkError::Kind::Gone, QStringLiteral("the line hung up")});
        } else {
            const int error = errno;
            markLost(failure(meansDeviceGone(error) ? LinkError::Kind::Gone : LinkError::Kind::Other, "read",
                             error));
        }
        return;
    }
    if (received) emit activity();
}

void TermiosTransport::send(const QByteArray& frame) {
    throwIfLost();
    if (m_fd < 0) throw LinkError{LinkError::Kind::Other, QStringLiteral("port not open")};
    qsizetype written = 0;
    while (written < frame.size()) {
        const ssize_t n =
            ::write(m_fd, frame.constData() + written, static_cast<size_t>(frame.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // The output queue is full: wait for room.
            pollfd p{m_fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, kWriteRoomWaitMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) throw failure(LinkError::Kind::Other, "poll", errno);
            if (ready == 0) throw LinkError{LinkError::Kind::Other, QStringLiteral("write timed out")};
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                markLost({LinkError::Kind::Gone, QStringLiteral("the line hung up")});
                throwIfLost();
            }
            continue;
        }
        if (meansDeviceGone(error)) {
            markLost(failure(LinkError::Kind::Gone, "write", error));
            throwIfLost();
        }
        throw failure(LinkError::Kind::Other, "write", error);
    }
}

qint64 TermiosTransport::bytesAvailable() const {
    throwIfLost();
    return m_input.size();
}

QByteArray TermiosTransport::takeAll() {
    throwIfLost();
    return std::exchange(m_input, QByteArray());
}

void TermiosTransport::discardInput() {
    if (m_fd < 0) return;
    ::tcflush(m_fd, TCIFLUSH);
    m_input.clear();
}

} // namespace cardlink
