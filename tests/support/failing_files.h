#pragma once

// Places where writing a file fails, as a disk does that is full or a process that may not make files
// longer.

#include <QByteArray>
#include <QString>

#include <sys/resource.h>

namespace testsupport {

// Puts bytes in the file at path, made or replaced: the old file a failing write must leave as it was.
// False when it could not be written whole.
bool putFile(const QString& path, const QByteArray& bytes);
// The bytes of the file at path; "(missing)" when it cannot be read.
QByteArray fileContents(const QString& path);

// A small in-memory file system mounted over a folder. Files put there before fill() stay readable;
// after it, every write that needs room fails with "No space left on device". Mounting needs the right
// to mount: mounted() is false where the test may not, and the folder is left alone. Unmounted when the
// object goes.
class FullFolder {
public:
    explicit FullFolder(const QString& folder);
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool mounted() const { return m_mounted; }
    // Takes up every free byte.
    void fill();

private:
    QString m_folder;
    bool m_mounted = false;
};

// While it lives, this process makes no regular file longer than `bytes`: a write past that point fails
// with "File too large" (a file size limit, which every system allows a process to lower and raise
// back). It works everywhere, with no mounting.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_signalBefore)(int) = nullptr;
};

} // namespace testsupport
