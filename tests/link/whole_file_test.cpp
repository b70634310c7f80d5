// Writing a file whole: on a device whose writes fail the old file stays as it was and the reason is
// the system's.

#include "whole_file.h"

#include "failing_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

using testsupport::fileContents;

} // namespace

TEST(WholeFile, writesTheBytesAndReplacesAnOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Monitor.bin");
    // nullopt means success; otherwise the result holds the failure's text.
    EXPECT_EQ(cardlink::writeWholeFile(path, QByteArray(256, 'n')), std::nullopt);
    EXPECT_EQ(fileContents(path), QByteArray(256, 'n'));
    EXPECT_EQ(cardlink::writeWholeFile(path, QByteArray(128, 'm')), std::nullopt);
    EXPECT_EQ(fileContents(path), QByteArray(128, 'm'));
    // Hidden is included so that any temporary file left beside the target would show up in the
    // listing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Monitor.bin"});
}

namespace {

// Replacing an old file and adding a new one in folder while failing() makes the writes fail: both are
// refused with the reason, the old file is as it was, the new one is not there, and nothing half-written
// is left beside them.
void expectRefusedWithTheOldFileKept(const QString& folder,
                                     const std::function<std::shared_ptr<void>()>& failing,
                                     const QString& reason) {
    const QByteArray old(128, 'o');
    const QByteArray fresh(256, 'n');
    const QString path = QDir(folder).filePath("Monitor.bin");
    const QString added = QDir(folder).filePath("new.bin");
    ASSERT_TRUE(testsupport::putFile(path, old));
    std::optional<QString> replacing, adding;
    {
        // The failure's state lasts while this pointer lives and ends at the block's close, before
        // the files are checked. The full-folder case returns a null pointer, so its filling
        // stays.
        const std::shared_ptr<void> failure = failing();
        replacing = cardlink::writeWholeFile(path, fresh);
        adding = cardlink::writeWholeFile(added, fresh);
    }
    // value_or turns a success into "(written)", which never equals a reason, so a success prints
    // as a readable mismatch.
    EXPECT_EQ(replacing.value_or("(written)").toStdString(), reason.toStdString());
    EXPECT_EQ(adding.value_or("(written)").toStdString(), reason.toStdString());
    EXPECT_EQ(fileContents(path), old);
    EXPECT_FALSE(QFile::exists(added));
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // The "filler" file is not the writer's, so it is left out of the comparison.
    files.removeAll("filler");
    EXPECT_EQ(files, QStringList{"Monitor.bin"});
}

} // namespace

TEST(WholeFile, onAFullDiskTheOldFileStaysAndTheReasonIsTold) {
    QTemporaryDir dir;
    testsupport::FullFolder full(dir.filePath("full"));
    // Skips rather than fails when no file system can be mounted for the full-disk case.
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
    // Only a non-empty reason is required here, because its wording comes from the system.
    const std::optional<QString> error = cardlink::writeWholeFile(path, QByteArray(128, 'n'));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(WholeFile, whenTheLastStepsFailTheOldFileStaysAndTheReasonIsTold) {
    // The bytes are all written; then the disk cannot keep them, or the new file cannot take the old
    // one's name.
    cardlink::FinishingCalls syncFails;
    // Setting errno before returning -1 mimics a failing system call, so the reported reason is
    // that errno's system text.
    syncFails.sync = [](int) {
        errno = EIO;
        return -1;
    };
    cardlink::FinishingCalls renameFails;
    renameFails.rename = [](const char*, const char*) {
        errno = EROFS;
        return -1;
    };
    const struct {
        const char* name;
        cardlink::FinishingCalls calls;
        const char* reason;
    } cases[] = {
        {"sync", syncFails, "Input/output error"},
        {"rename", renameFails, "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Monitor.bin");
        ASSERT_TRUE(testsupport::putFile(path, QByteArray(128, 'o')));
        EXPECT_EQ(
            cardlink::writeWholeFile(path, QByteArray(256, 'n'), c.calls).value_or("(written)").toStdString(),
            c.reason);
        EXPECT_EQ(fileContents(path), QByteArray(128, 'o'));
        // The listing shows that the half-finished new file was removed after the final step
        // failed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Monitor.bin"});
    }
}

TEST(WholeFile, aLinkStaysALinkToTheFileWrittenAndWhatIsNotAFileIsLeftAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath("kept/Trivelm.ini");
    const QString link = dir.filePath("Trivelm.ini");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("kept")));
    ASSERT_TRUE(testsupport::putFile(file, "old"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(file, link));
    // Writing through the link replaces the target's contents while the link itself stays a link.
    EXPECT_EQ(cardlink::writeWholeFile(link, "new"), std::nullopt);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileContents(file), "new");
    // Qt adds ReadUser and WriteUser because the test's user owns the file, so the owner-only mode
    // set above is unchanged.
    EXPECT_EQ(QFile::permissions(file),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);

    const QString pipe = dir.filePath("pipe");
    // A FIFO at the path must be refused with that text and left a FIFO, not replaced by a regular
    // file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(cardlink::writeWholeFile(pipe, "new").value_or("(written)").toStdString(), "It is not a file");
    EXPECT_FALSE(QFileInfo(pipe).isFile());
}
