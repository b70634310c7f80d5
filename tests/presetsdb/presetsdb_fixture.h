#pragma once

// Helpers of the presets database tests: temporary copies of the built default database, small
// databases built through the layer, and direct SQL on a test's own copy to stage what the program
// itself never writes (marked rows, failing triggers).

#include <presets_database.h>
#include <presets_database_builder.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace presetsdb_test {

// The database key of the default settings shipped beside the program.
QString defaultKey();
// The default database the build produced (never opened by the tests themselves).
QString shippedDatabasePath();
// The schema the build uses.
QString schemaSql();

// A writable copy of the built default database in a temporary folder.
class DatabaseCopy {
public:
    DatabaseCopy();
    QString path() const;
    // Opens the copy with the default key; null (with a test failure) when that fails.
    std::unique_ptr<presetsdb::Database> open() const;

private:
    QTemporaryDir m_dir;
};

// Builds a database from our schema and the given content into dir; returns its path.
QString buildSmallDatabase(const QTemporaryDir& dir, const presetsdb::SeedContent& seed,
                           const QString& fileName = QStringLiteral("small.MDB"));

// Runs SQL on a database file directly (creating the file when it does not exist). False (with a
// test failure) when it fails.
bool execDirect(const QString& path, const QString& key, const QString& sql);

} // namespace presetsdb_test
