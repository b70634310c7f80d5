#include "qserialport_transport.h"

#include <QSerialPort>

namespace linkbench {

using cardlink::LinkError;

QSerialPortTransport::QSerialPortTransport(QObject* parent)
    : SerialTransport(parent), m_port(new QSerialPort(this)) {
    connect(m_port, &QSerialPort::readyRead, this, &SerialTransport::activity);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // An unplugged device hangs up: writes fail with a resource error, and reads see end of file,
        // which the port reports as a read error (or a resource error, depending on the last errno).
        if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && m_port->isOpen() &&
            !m_gone) {
            m_gone = true;
            emit activity();
        }
    });
}

QSerialPortTransport::~QSerialPortTransport() = default;

void QSerialPortTransport::setDevice(const QString& path) {
    m_port->setPortName(path);
}

QString QSerialPortTransport::device() const {
    return m_port->portName();
}

void QSerialPortTransport::open() {
    if (m_port->isOpen()) throw LinkError{LinkError::Kind::Busy, QStringLiteral("port already open")};
    m_gone = false;
    // Set before opening, so that opening applies them in one step.
    m_port->setBaudRate(QSerialPort::Baud115200);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) throw LinkError{LinkError::Kind::Other, m_port->errorString()};
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
}

void QSerialPortTransport::close() {
    if (m_port->isOpen()) m_port->close();
    m_gone = false;
}

bool QSerialPortTransport::isOpen() const {
    return m_port->isOpen();
}

void QSerialPortTransport::throwIfGone() const {
    if (m_gone) throw LinkError{LinkError::Kind::Gone, QStringLiteral("device lost")};
}

void QSerialPortTransport::send(const QByteArray& frame) {
    throwIfGone();
    if (m_port->write(frame) != frame.size()) {
        throwIfGone();
        if (m_port->error() == QSerialPort::ResourceError)
            throw LinkError{LinkError::Kind::Gone, m_port->errorString()};
        throw LinkError{LinkError::Kind::Other, m_port->errorString()};
    }
    // Every byte leaves the program before the caller pauses or closes the port.
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(1000)) {
            throwIfGone();
            if (m_port->error() == QSerialPort::ResourceError)
                throw LinkError{LinkError::Kind::Gone, m_port->errorString()};
            throw LinkError{LinkError::Kind::Other, m_port->errorString()};
        }
    }
    throwIfGone();
}

qint64 QSerialPortTransport::bytesAvailable() const {
    throwIfGone();
    return m_port->bytesAvailable();
}

QByteArray QSerialPortTransport::takeAll() {
    throwIfGone();
    return m_port->readAll();
}

void QSerialPortTransport::discardInput() {
    if (!m_port->isOpen()) return;
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
}

} // namespace linkbench
