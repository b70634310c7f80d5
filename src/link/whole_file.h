#pragma once

// Writing a file the program makes (monitor data, settings, printouts to PDF) in one piece.

#include <QByteArray>
#include <QString>

#include <optional>

namespace cardlink {

// Makes bytes the whole new contents of the file at path. Either the file holds exactly these bytes
// afterwards, or it is left as it was (or absent, when it was absent) and the answer is the system's
// reason. Nothing when the file was written.
std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes);

} // namespace cardlink
