#pragma once

// The link's former transport, on QSerialPort, kept here only so that the bench can measure it beside
// the program's own (TermiosTransport). QSerialPort creates a lock file with a disk sync at every open;
// the program does not use it.

#include "serial_transport.h"

class QSerialPort;

namespace linkbench {

class QSerialPortTransport : public cardlink::SerialTransport {
    Q_OBJECT
public:
    explicit QSerialPortTransport(QObject* parent = nullptr);
    ~QSerialPortTransport() override;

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
    void throwIfGone() const;
    QSerialPort* m_port;
    bool m_gone = false;
};

} // namespace linkbench
