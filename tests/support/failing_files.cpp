/*
 * Test helpers that make file writes fail. putFile and fileContents write and read whole files,
 * FullFolder mounts a 64k tmpfs over a folder that fill() then exhausts, and FileSizeLimit lowers
 * RLIMIT_FSIZE for its lifetime, putting back both the limit and the SIGXFSZ handler in its
 * destructor.
 */
#include "failing_files.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/mount.h>

namespace testsupport {

bool putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray fileContents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

FullFolder::FullFolder(const QString& folder) : m_folder(folder) {
    QDir().mkpath(folder);
    // A refused mount leaves m_mounted false, so the destructor unmounts nothing and files go to
    // the real folder.
    m_mounted = ::mount("none", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
}

FullFolder::~FullFolder() {
    if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void FullFolder::fill() {
    QFile filler(QDir(m_folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const QByteArray page(4096, 'f');
    // Whole pages first, then single bytes, so the room left below one page is taken too;
    // Unbuffered makes each write reach the file system at once, where it fails.
    while (filler.write(page) == page.size()) {
    }
    while (filler.write("f", 1) == 1) {
    }
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // Past the limit the system sends a signal that would end the process; ignored, the write fails.
    m_signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_before);
    rlimit lower = m_before;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    std::signal(SIGXFSZ, m_signalBefore);
}

} // namespace testsupport
