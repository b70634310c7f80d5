#pragma once

// A pseudo-terminal pair whose slave side stands in for the card's serial device.

#include <QByteArray>
#include <QString>

namespace cardsim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    // Opens the pair: the master non-blocking, the slave in raw mode at 115200 baud. The slave stays
    // open on this side too, so the master's reads do not fail while no one else has the slave open.
    bool open(QString* error);
    // Publishes the slave as a symbolic link at `path`, replacing an older link (never another file).
    bool publish(const QString& path, QString* error);
    // Closes both sides and removes the published link.
    void close();

    bool isOpen() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }
    QString linkPath() const { return m_linkPath; }

private:
    void removeLink();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_linkPath;
};

} // namespace cardsim
