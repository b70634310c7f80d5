/*
 * Creates the pseudo-terminal pair that stands in for the card's serial line, and can add a
 * symbolic link to its slave. open commits the descriptors and the slave path only after every
 * step has succeeded, and closes whatever it made when a step fails. publish relies on open having
 * set the slave path first. close removes the link and both descriptors, and runs from the
 * destructor and from each repeated open.
 */
#include "pseudo_terminal.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace cardsim {

namespace {
QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

PseudoTerminal::~PseudoTerminal() {
    close();
}

bool PseudoTerminal::open(QString* error) {
    // A repeated open first drops the previous pair and its link.
    close();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        *error = systemError("posix_openpt");
        return false;
    }
    char name[128];
    // grantpt and unlockpt must both succeed before the slave named by ptsname_r can be opened.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        *error = systemError("pseudo-terminal set-up");
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        *error = systemError("open slave");
        ::close(master);
        return false;
    }
    termios settings{};
    bool ok = ::tcgetattr(slave, &settings) == 0;
    if (ok) {
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B115200);
        ::cfsetospeed(&settings, B115200);
        ok = ::tcsetattr(slave, TCSANOW, &settings) == 0;
    }
    const int flags = ::fcntl(master, F_GETFL);
    // The master is made non-blocking, so a read with nothing waiting returns at once instead of
    // blocking.
    ok = ok && flags >= 0 && ::fcntl(master, F_SETFL, flags | O_NONBLOCK) == 0;
    if (!ok) {
        *error = systemError("pseudo-terminal settings");
        ::close(slave);
        ::close(master);
        return false;
    }
    m_master = master;
    m_slave = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    return true;
}

bool PseudoTerminal::publish(const QString& path, QString* error) {
    const QFileInfo existing(path);
    // An existing symbolic link is replaced; any other file at the path makes publish fail and
    // leaves that file alone.
    if (existing.isSymLink()) {
        if (!QFile::remove(path)) {
            *error = QStringLiteral("cannot replace the link %1").arg(path);
            return false;
        }
    } else if (existing.exists()) {
        *error = QStringLiteral("%1 exists and is not a symbolic link").arg(path);
        return false;
    }
    if (::symlink(m_slavePath.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) {
        *error = systemError("symlink");
        return false;
    }
    m_linkPath = path;
    return true;
}

void PseudoTerminal::removeLink() {
    if (m_linkPath.isEmpty()) return;
    // Only our own link goes; a link that someone has pointed elsewhere meanwhile stays.
    if (QFileInfo(m_linkPath).symLinkTarget() == QFileInfo(m_slavePath).absoluteFilePath())
        QFile::remove(m_linkPath);
    // The path is forgotten whether or not the link was removed, so a later close does not try
    // again.
    m_linkPath.clear();
}

void PseudoTerminal::close() {
    removeLink();
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    m_slave = -1;
    m_master = -1;
}

} // namespace cardsim
