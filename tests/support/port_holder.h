#pragma once

// Another program that holds a port: the helper executable tests/trivelm-hold-port, started as a
// process of its own, takes the port's lock and keeps it for a while.

#include "test_support.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class PortHolder {
public:
    PortHolder() = default;
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    ~PortHolder() { release(); }

    // Holds the port at `path` for ms milliseconds from now; returns once the lock is taken, false when
    // the helper could not take it.
    bool hold(const QString& path, int ms) {
        m_process.start(buildDir() + QStringLiteral("/tests/trivelm-hold-port"), {path, QString::number(ms)});
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(5000)) return false;
        return m_process.readLine().trimmed() == "locked";
    }

    // Lets the port go at once.
    void release() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

} // namespace testsupport
