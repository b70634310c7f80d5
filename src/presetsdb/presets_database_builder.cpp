/*
 * Builds a new encrypted presets database in three stages. buildDatabase first refuses an existing
 * path or an empty key. createFile then creates and keys the file, and createTables runs the
 * schema and inserts the resolution rows in one transaction that is rolled back on any failure.
 * Finally the file is reopened through Database::open, and each seed preset goes through saveAs in
 * order, stopping at the first failure. After any failure at a later stage the file is removed, so
 * the caller gets either a complete database or no file, with one message naming the path.
 */
#include "presets_database_builder.h"

#include "presets_sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace presetsdb {

using detail::Statement;

namespace {

QString buildFailure(const QString& path, const QString& detail) {
    return QStringLiteral("The presets database \"%1\" could not be built: %2")
        .arg(QDir::toNativeSeparators(path), detail);
}

// Values bind to ?1, ?2 and so on in list order; a value of a type Statement::bind refuses fails
// the insert. An insert gives no rows, so anything but SQLITE_DONE is an error. The statement is
// finalized when it leaves scope.
Status insertRow(sqlite3* db, const QString& sql, const QVariantList& values) {
    Statement statement(db, sql);
    if (!statement.prepared()) return Status::failure(detail::lastError(db));
    for (int i = 0; i < values.size(); ++i)
        if (!statement.bind(i + 1, values[i])) return Status::failure(detail::lastError(db));
    if (statement.step() != SQLITE_DONE) return Status::failure(detail::lastError(db));
    return {};
}

// The schema and the resolution tables, in one transaction.
Status createTables(sqlite3* db, const QString& schemaSql, const SeedContent& seed) {
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Status::failure(detail::lastError(db));
    // Each failure after BEGIN rolls back first, so neither a partial schema nor half of the seed
    // rows stays in the file.
    auto fail = [db](const QString& error) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return Status::failure(error);
    };
    // sqlite3_exec runs every statement in the schema text in turn, stopping at the first one that
    // fails.
    if (sqlite3_exec(db, schemaSql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(detail::lastError(db));
    for (const SeedContent::VValue& row : seed.vValues)
        if (Status s = insertRow(db, QStringLiteral("INSERT INTO tblVValues (Val_V, Border) VALUES (?1, ?2)"),
                                 {row.valV, row.border});
            !s)
            return fail(s.error());
    for (int border : seed.hBorders)
        if (Status s =
                insertRow(db, QStringLiteral("INSERT INTO tblHValues (Border_H) VALUES (?1)"), {border});
            !s)
            return fail(s.error());
    for (const SeedContent::Code& code : seed.codes)
        if (Status s =
                insertRow(db, QStringLiteral("INSERT INTO tblCodesRez (CodeRez, NameRez) VALUES (?1, ?2)"),
                          {code.code, code.name});
            !s)
            return fail(s.error());
    // A failed COMMIT also goes through fail, so the transaction is not left open on the
    // connection.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(detail::lastError(db));
    return {};
}

Status createFile(const QString& path, const QString& key, const QString& schemaSql,
                  const SeedContent& seed) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Status status;
    if (rc != SQLITE_OK)
        status = Status::failure(detail::lastError(db));
    else if (detail::applyKey(db, key) != SQLITE_OK)
        status = Status::failure(detail::lastError(db));
    else
        status = createTables(db, schemaSql, seed);
    // The connection is closed on every path before the status is returned, so the file can
    // afterwards be reopened or removed.
    sqlite3_close_v2(db);
    return status;
}

} // namespace

Status buildDatabase(const QString& path, const QString& key, const QString& schemaSql,
                     const SeedContent& seed) {
    // This returns before the cleanup at the end, so an existing file is left untouched.
    if (QFileInfo::exists(path))
        return Status::failure(buildFailure(path, QStringLiteral("the file exists.")));
    if (key.isEmpty()) return Status::failure(buildFailure(path, QStringLiteral("no database key is set.")));

    Status status = createFile(path, key, schemaSql, seed);
    if (!status) {
        status = Status::failure(buildFailure(path, status.error()));
    } else {
        // The presets go in through Save As, so the shipped rows follow the same rules as the
        // program's own; opening the file also proves the key and the schema. These messages
        // name the file already.
        auto database = Database::open(path, key);
        if (!database) {
            status = Status::failure(database.error());
        } else {
            for (const SaveAsRequest& preset : seed.presets) {
                status = (*database)->saveAs(preset);
                if (!status) break;
            }
        }
    }
    // Covers failures both of creation and of the presets stage; a file already holding the schema
    // is deleted too.
    if (!status) QFile::remove(path);
    return status;
}

} // namespace presetsdb
