#pragma once

// Writing a file the program makes (monitor data, settings, printouts to PDF) in one piece.

#include <QByteArray>
#include <QString>

#include <optional>

namespace cardlink {

// The two calls that end a whole-file write, as the system makes them: the new file's bytes are put
// on the disk, then the new file takes the old one's name. A test gives calls that fail, as a failing
// disk or file system makes them fail.
struct FinishingCalls {
    int (*sync)(int fd) = nullptr;                             // the system's fsync when null
    int (*rename)(const char* from, const char* to) = nullptr; // the system's rename when null
};

// The file a write of path writes, into *file: path itself, or the file that the link at path names
// (through each link of a chain), which may not exist yet. Nothing when it is found; else the system's
// reason (a chain of links that does not end).
std::optional<QString> linkedFile(const QString& path, QString* file);

// Makes bytes the whole new contents of the file at path (of the file a link at path names, made where
// it is missing: the link stays). A file replaced keeps its owner, group and permissions, as far as the
// program may give them, and the new file's time is later than the old one's. Either the file holds
// exactly these bytes afterwards, or it is left as it was (or absent, when it was absent) and the answer
// is the system's reason. Nothing when the file was written. Something in path's place that is not a
// file (a folder, a pipe, a device) is left alone and told.
std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes,
                                      const FinishingCalls& finishing = {});

// Whether name is the name of the new file a write of the file fileName makes beside it until it takes
// the old one's place: fileName, ".trivelm-unfinished-" and six letters or digits. Such a file is left
// behind only when the program is killed as it writes.
bool isUnfinishedWriteOf(const QString& name, const QString& fileName);

} // namespace cardlink
