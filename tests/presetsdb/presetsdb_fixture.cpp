/*
 * Finds the test inputs from the build and source folders and wraps them for the presets database
 * tests. The key comes from the INI file beside the build. The shipped database is copied into a
 * temporary folder owned by each DatabaseCopy. Small databases are built from the source schema,
 * and raw SQL runs through SQLite with a key. Failures are reported as non-fatal gtest
 * expectations, so each helper still returns a value (empty text, null pointer or false) and the
 * test goes on.
 */
#include "presetsdb_fixture.h"

#include <test_support.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace presetsdb_test {

QString defaultKey() {
    const QString ini = QDir(testsupport::buildDir()).filePath(QStringLiteral("trivelm-defaults.ini"));
    // The value is read from the Key entry of the Database group.
    return QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Database/Key")).toString();
}

QString shippedDatabasePath() {
    return QDir(testsupport::buildDir()).filePath(QStringLiteral("DBDefaults.MDB"));
}

QString schemaSql() {
    QFile file(QDir(testsupport::sourceDir()).filePath(QStringLiteral("resources/db/schema.sql")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no schema at " << qPrintable(file.fileName());
    return QString::fromUtf8(file.readAll());
}

DatabaseCopy::DatabaseCopy() {
    // QFile::copy does not overwrite an existing file, so this relies on m_dir being a fresh
    // folder for each object.
    EXPECT_TRUE(QFile::copy(shippedDatabasePath(), path()))
        << "no built database at " << qPrintable(shippedDatabasePath());
    // The copy keeps the permissions of the build output; the owner is given read and write so
    // that tests can change the copy.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
}

QString DatabaseCopy::path() const {
    return m_dir.filePath(QStringLiteral("DBDefaults.MDB"));
}

std::unique_ptr<presetsdb::Database> DatabaseCopy::open() const {
    auto opened = presetsdb::Database::open(path(), defaultKey());
    EXPECT_TRUE(opened.ok()) << qPrintable(opened.error());
    // The result is moved out only when it holds a database; otherwise callers get nullptr and
    // stop on their ASSERT_TRUE.
    return opened ? std::move(opened).value() : nullptr;
}

QString buildSmallDatabase(const QTemporaryDir& dir, const presetsdb::SeedContent& seed,
                           const QString& fileName) {
    const QString path = dir.filePath(fileName);
    const presetsdb::Status built = presetsdb::buildDatabase(path, defaultKey(), schemaSql(), seed);
    EXPECT_TRUE(built.ok()) << qPrintable(built.error());
    return path;
}

bool execDirect(const QString& path, const QString& key, const QString& sql) {
    sqlite3* db = nullptr;
    // With CREATE, a path that does not exist yet becomes a new file that is encrypted with the
    // key.
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK;
    if (ok) {
        const QByteArray keyBytes = key.toUtf8();
        // The key must be set before the first statement, or SQLite reads the file without it; the
        // && skips the SQL when keying fails.
        ok = sqlite3_key(db, keyBytes.constData(), static_cast<int>(keyBytes.size())) == SQLITE_OK &&
             sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    EXPECT_TRUE(ok) << sqlite3_errmsg(db) << " in: " << qPrintable(sql);
    // sqlite3_open_v2 can hand back a handle even when it fails, so the close runs on every path.
    sqlite3_close_v2(db);
    return ok;
}

} // namespace presetsdb_test
