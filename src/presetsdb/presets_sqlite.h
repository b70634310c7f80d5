#pragma once

// Internal to the presets database layer: thin wrappers over the SQLCipher C API. Nothing outside
// src/presetsdb includes this header.

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace presetsdb::detail {

// One prepared statement. Values are bound by position (1 = the first parameter).
class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const;
    // False when a value has a type that cannot be stored.
    bool bind(int index, const QVariant& value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();

    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_prepared = false;
};

// The last error of the connection as text.
QString lastError(sqlite3* db);

// Gives the connection its key. The key's bytes are wiped from the temporary copy afterwards.
int applyKey(sqlite3* db, const QString& key);

// An identifier in double quotes, for the fixed table and column names of this layer.
QString quoted(const QString& identifier);

} // namespace presetsdb::detail
