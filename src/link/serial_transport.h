#pragma once

// The serial port under the device link: open, close, write a frame, count and take what arrived.
// Failures are thrown as LinkError in three classes that the link's error policy tells apart. The
// program's transport is TermiosTransport (termios_transport.h).

#include <QByteArray>
#include <QObject>
#include <QString>

namespace cardlink {

struct LinkError {
    enum class Kind {
        Busy,  // the port is already open, here or in another program
        Gone,  // the device vanished while in use
        Other, // anything else, including a port that does not exist
    };
    Kind kind;
    QString detail;      // the call and the system's reason
    int systemError = 0; // errno of the call that failed, 0 when none
};

class SerialTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The device path of the port (the port number mapped by the settings).
    virtual void setDevice(const QString& path) = 0;
    virtual QString device() const = 0;

    // 115200 baud, 8 data bits, no parity, 1 stop bit; stale input is discarded on open.
    virtual void open() = 0; // throws LinkError (Busy when the port is already open)
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Writes the whole frame and returns once every byte has left the program.
    virtual void send(const QByteArray& frame) = 0; // throws LinkError
    // Bytes received and not yet taken.
    virtual qint64 bytesAvailable() const = 0; // throws LinkError (Gone)
    // Takes every received byte.
    virtual QByteArray takeAll() = 0; // throws LinkError (Gone)
    // Drops every received byte.
    virtual void discardInput() = 0;

signals:
    // New bytes were received, or the device was lost.
    void activity();
};

} // namespace cardlink
