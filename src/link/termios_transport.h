#pragma once

// The transport is our own POSIX termios one because QSerialPort creates a UUCP lock file, with a
// disk sync, at every open, and the link opens the port for every exchange.
//
// It opens the device as current Linux terminal tools do: O_RDWR | O_NOCTTY | O_NONBLOCK, an
// exclusive flock on the descriptor (another program holding the port makes it busy) and TIOCEXCL,
// raw 115200 8N1 without flow control set in one tcsetattr, stale input flushed. No lock file, no
// disk write. Received bytes are read as a socket notifier reports them. The modem lines are left
// as a plain open and close leave them.

#include "serial_transport.h"

#include <QSocketNotifier>

#include <optional>

namespace cardlink {

class TermiosTransport : public SerialTransport {
    Q_OBJECT
public:
    explicit TermiosTransport(QObject* parent = nullptr);
    ~TermiosTransport() override;

    void setDevice(const QString& path) override;
    QString device() const override;
    void open() override;
    void close() override;
    bool isOpen() const override;
    void send(const QByteArray& frame) override;
    qint64 bytesAvailable() const override;
    QByteArray takeAll() override;
    void discardInput() override;

private:
    void readArrived();
    // The device failed while in use: stop watching it (a hung-up descriptor stays readable for
    // ever), keep reporting the failure until close(), and wake a reply wait once.
    void markLost(const LinkError& error);
    void throwIfLost() const;

    QString m_device;
    int m_fd = -1;
    QSocketNotifier m_notifier{QSocketNotifier::Read};
    QByteArray m_input;
    std::optional<LinkError> m_lost;
};

} // namespace cardlink
