#include "whole_file.h"

#include <QSaveFile>

namespace cardlink {

std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes) {
    // The bytes go to a new file beside the old one, which replaces the old only once every byte is
    // written. Unbuffered, each write reaches the system here and its failure is seen here: a buffered
    // write can fail only as the file closes, where commit() takes no notice and would put an empty or
    // cut file in the old one's place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    qint64 written = 0;
    while (written < bytes.size()) {
        // A write cut short (a file size limit) tells its reason only at the next attempt.
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return reason;
        }
        written += n;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

} // namespace cardlink
