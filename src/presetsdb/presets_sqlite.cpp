/*
 * Wraps the SQLCipher calls the presets layer uses. A Statement owns one prepared statement from
 * construction to destruction: callers check prepared(), bind values by position, then step until
 * SQLITE_DONE. Values go in by their QVariant type and come back by the type SQLite stored. The
 * free helpers turn a connection's error into text, apply the key and quote identifiers.
 */
#include "presets_sqlite.h"

#include <sqlite3.h>

namespace presetsdb::detail {

Statement::Statement(sqlite3* db, const QString& sql) {
    const QByteArray text = sql.toUtf8();
    // SQLite reports success with a null statement for text that holds no statement, so that case
    // counts as not prepared.
    m_prepared = sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &m_stmt, nullptr) ==
                     SQLITE_OK &&
                 m_stmt != nullptr;
}

Statement::~Statement() {
    // Finalizing a null statement does nothing, so a failed prepare is destroyed the same way.
    sqlite3_finalize(m_stmt);
}

bool Statement::prepared() const {
    return m_prepared;
}

bool Statement::bind(int index, const QVariant& value) {
    // A null QVariant stores SQL Null whatever its type.
    if (value.isNull()) return sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(m_stmt, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(m_stmt, index, value.toDouble()) == SQLITE_OK;
    case QMetaType::QString: {
        const QByteArray text = value.toString().toUtf8();
        // An empty text stays an empty text (a null pointer would store Null).
        return sqlite3_bind_text(m_stmt, index, text.isEmpty() ? "" : text.constData(),
                                 static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // Other types, QByteArray and date types among them, are refused rather than converted.
    default:
        return false;
    }
}

int Statement::step() {
    return sqlite3_step(m_stmt);
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QVariant Statement::value(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_TEXT:
        // The text is fetched before its byte count, as SQLite requires, and its length is passed
        // explicitly.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                          sqlite3_column_bytes(m_stmt, column));
    // SQL Null reads back as an invalid QVariant.
    default:
        return {};
    }
}

QString lastError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

int applyKey(sqlite3* db, const QString& key) {
    QByteArray bytes = key.toUtf8();
    const int rc = sqlite3_key(db, bytes.constData(), static_cast<int>(bytes.size()));
    // Only the temporary UTF-8 copy is wiped; the caller's QString keeps the key.
    bytes.fill('\0');
    return rc;
}

QString quoted(const QString& identifier) {
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace presetsdb::detail
