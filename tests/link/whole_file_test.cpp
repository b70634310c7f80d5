// Writing a file whole: on a device whose writes fail the old file stays as it was and the reason is
// the system's.

#include "whole_file.h"

#include "failing_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::fileContents;

} // namespace

TEST(WholeFile, writesTheBytesAndReplacesAnOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Monitor.bin");
    EXPECT_EQ(cardlink::writeWholeFile(path, QByteArray(256, 'n')), std::nullopt);
    EXPECT_EQ(fileContents(path), QByteArray(256, 'n'));
    EXPECT_EQ(cardlink::writeWholeFile(path, QByteArray(128, 'm')), std::nullopt);
    EXPECT_EQ(fileContents(path), QByteArray(128, 'm'));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Monitor.bin"});
}

namespace {

// Replacing an old file and adding a new one in folder while failing() makes the writes fail: both are
// refused with the reason, the old file is as it was, the new one is not there, and nothing half-written
// is left beside them.
void expectRefusedWithTheOldFileKept(const QString& folder, const std::function<std::shared_ptr<void>()>& failing,
                                     const QString& reason) {
    const QByteArray old(128, 'o');
    const QByteArray fresh(256, 'n');
    const QString path = QDir(folder).filePath("Monitor.bin");
    const QString added = QDir(folder).filePath("new.bin");
    ASSERT_TRUE(testsupport::putFile(path, old));
    std::optional<QString> replacing, adding;
    {
        const std::shared_ptr<void> failure = failing();
        replacing = cardlink::writeWholeFile(path, fresh);
        adding = cardlink::writeWholeFile(added, fresh);
    }
    EXPECT_EQ(replacing.value_or("(written)").toStdString(), reason.toStdString());
    EXPECT_EQ(adding.value_or("(written)").toStdString(), reason.toStdString());
    EXPECT_EQ(fileContents(path), old);
    EXPECT_FALSE(QFile::exists(added));
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.removeAll("filler");
    EXPECT_EQ(files, QStringList{"Monitor.bin"});
}

} // namespace

TEST(WholeFile, onAFullDiskTheOldFileStaysAndTheReasonIsTold) {
    QTemporaryDir dir;
    testsupport::FullFolder full(dir.filePath("full"));
    if (!full.mounted()) GTEST_SKIP() << "this test may not mount a file system here";
    expectRefusedWithTheOldFileKept(
        dir.filePath("full"),
        [&] {
            full.fill();
            return std::shared_ptr<void>();
        },
        "No space left on device");
}

TEST(WholeFile, pastAFileSizeLimitTheOldFileStaysAndTheReasonIsTold) {
    QTemporaryDir dir;
    expectRefusedWithTheOldFileKept(
        dir.path(), [] { return std::make_shared<testsupport::FileSizeLimit>(64); }, "File too large");
}

TEST(WholeFile, aFolderThatIsNotThereIsTold) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/Monitor.bin");
    const std::optional<QString> error = cardlink::writeWholeFile(path, QByteArray(128, 'n'));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}
