#include "whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cardlink {

namespace {

constexpr char kUnfinished[] = ".trivelm-unfinished-";

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString unfinishedName(const QString& fileName) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = fileName + QLatin1String(kUnfinished);
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return name;
}

qint64 milliseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void newerThan(int fd, const timespec& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || milliseconds(now.st_mtim) > milliseconds(old)) return;
    const qint64 later = milliseconds(old) + 1;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000), long(later % 1000) * 1000000}};
    // A time that cannot be set leaves only the reader's cache behind: the bytes are written all the same.
    if (::futimens(fd, times) != 0) return;
}

} // namespace

bool isUnfinishedWriteOf(const QString& name, const QString& fileName) {
    const QString form = QStringLiteral("^%1%2[A-Za-z0-9]{6}$")
                             .arg(QRegularExpression::escape(fileName),
                                  QRegularExpression::escape(QLatin1String(kUnfinished)));
    return QRegularExpression(form).match(name).hasMatch();
}

std::optional<QString> linkedFile(const QString& path, QString* file) {
    // Each link is read as the system reads it: a relative one from its own folder.
    QString at = QFileInfo(path).absoluteFilePath();
    for (int links = 0;; ++links) {
        const QByteArray name = QFile::encodeName(at);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (links == 40) return systemReason(ELOOP);
        QByteArray named(PATH_MAX, '\0');
        const ssize_t size = ::readlink(name.constData(), named.data(), size_t(named.size()));
        if (size < 0) return systemReason(errno);
        named.truncate(size);
        const QString next = QFile::decodeName(named);
        at = next.startsWith(QLatin1Char('/')) ? next : at.left(at.lastIndexOf(QLatin1Char('/')) + 1) + next;
    }
    *file = at;
    return std::nullopt;
}

std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes,
                                      const FinishingCalls& finishing) {
    // A link is followed to the file it names, which is replaced, or made where it is missing; the link
    // stays a link.
    QString target;
    if (std::optional<QString> error = linkedFile(path, &target)) return error;
    const QByteArray targetName = QFile::encodeName(target);
    struct stat old {};
    const bool replacing = ::stat(targetName.constData(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) return QStringLiteral("Filename refers to a directory");
    if (replacing && !S_ISREG(old.st_mode)) return QStringLiteral("It is not a file");
    if (replacing && ::access(targetName.constData(), W_OK) != 0)
        return QStringLiteral("Existing file %1 is not writable").arg(target);

    // The bytes go to a new file beside the old one, of a name no other file has, which takes the old
    // one's place only once every byte is written and on the disk. Each write's failure is seen as it is
    // made; a failure at any step removes the new file and leaves the old one as it was.
    const QFileInfo info(target);
    QByteArray newName;
    int fd = -1;
    while (fd < 0) {
        newName = QFile::encodeName(QDir(info.absolutePath()).filePath(unfinishedName(info.fileName())));
        // Until it is whole the new file is the user's only; then it has the old one's permissions.
        fd = ::open(newName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return systemReason(errno);
    }
    const auto failed = [&](int error, bool open) {
        if (open) ::close(fd);
        ::unlink(newName.constData());
        return systemReason(error);
    };
    if (replacing) {
        // The old file's owner and group, as far as the program may give them (root may give any; a user
        // only a group of their own): a store made through sudo leaves the user's file the user's.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            // Neither may be given: the new file is its writer's, as every file it makes.
        }
        // Then its permissions (a change of owner drops the set-user and set-group bits).
        if (::fchmod(fd, old.st_mode & 07777) != 0) return failed(errno, true);
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        // A write cut short (a file size limit) tells its reason at the next attempt.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? errno : EIO, true);
        written += n;
    }
    // A reader that keeps what it read of a file until its size or time changes (QSettings, to the
    // millisecond) must see the new file even where it has the old one's size and its time would be the
    // same or earlier: the new file's time is always later than the old one's.
    if (replacing) newerThan(fd, old.st_mtim);
    const auto sync = finishing.sync != nullptr ? finishing.sync : ::fsync;
    const auto rename = finishing.rename != nullptr ? finishing.rename : ::rename;
    if (sync(fd) != 0) return failed(errno, true);
    if (::close(fd) != 0) return failed(errno, false);
    if (rename(newName.constData(), targetName.constData()) != 0) return failed(errno, false);
    return std::nullopt;
}

} // namespace cardlink
