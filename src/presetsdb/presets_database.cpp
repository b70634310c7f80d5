/*
 * Opens the presets SQLite database and answers the program's reads and writes of presets,
 * resolution codes and border lists. Database::open checks the file, applies the key, tries it
 * with a first read and checks the schema before it hands out a Database. Every later call goes
 * through Impl, whose query and exec prepare a statement, bind positional parameters from ?1 and
 * step it, turning any SQLite error into a message that names the file. Writes that touch both
 * preset tables run inside one immediate transaction, so a failure in either table rolls both
 * back.
 */
#include "presets_database.h"

#include "presets_sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <limits>

namespace presetsdb {

using detail::quoted;
using detail::Statement;

namespace {

// The messages a window shows when the database cannot be used. Each names the file.
QString shownPath(const QString& path) {
    // On Windows a path such as "C:/app/presets.db" is shown with backslashes, as the user expects
    // to see it.
    return QDir::toNativeSeparators(path);
}

QString missingFileMessage(const QString& path) {
    return QStringLiteral("The presets database \"%1\" was not found.").arg(shownPath(path));
}

QString notAFileMessage(const QString& path) {
    return QStringLiteral("The presets database \"%1\" is not a database file.").arg(shownPath(path));
}

QString noKeyMessage(const QString& path) {
    return QStringLiteral("The presets database \"%1\" cannot be opened: no database key is set.")
        .arg(shownPath(path));
}

QString wrongKeyMessage(const QString& path) {
    return QStringLiteral(
               "The presets database \"%1\" cannot be opened with the database key from the installation's "
               "defaults file (the key is wrong or the file is not a database).")
        .arg(shownPath(path));
}

QString foreignSchemaMessage(const QString& path, const QString& detail) {
    return QStringLiteral("The file \"%1\" is not a presets database of this program: %2.")
        .arg(shownPath(path), detail);
}

QString failureMessage(const QString& path, const QString& detail) {
    return QStringLiteral("The presets database \"%1\" reported an error: %2").arg(shownPath(path), detail);
}

QString invalidRequestMessage(const QString& path, const QString& detail) {
    return QStringLiteral("Nothing was written to the presets database \"%1\": %2")
        .arg(shownPath(path), detail);
}

struct RequiredObject {
    const char* name;
    const char* type; // "table" or "view"
    QStringList columns;
};

// Column names of a table or view, in ordinal order.
QStringList columnsOf(sqlite3* db, const QString& name) {
    QStringList columns;
    Statement statement(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name)));
    if (!statement.prepared()) return columns;
    while (statement.step() == SQLITE_ROW)
        columns << statement.value(1).toString();
    return columns;
}

bool containsName(const QStringList& names, const QString& name) {
    // Field names are compared without regard to case.
    return names.contains(name, Qt::CaseInsensitive);
}

// What makes a file ours: the tables and views with the fields the program uses, and the register
// columns of both preset tables at their ordinals. Empty when all is there; otherwise what is not.
QString schemaProblem(sqlite3* db) {
    const QStringList presetFields{kNN, kName, kNameSort, kVertical, kDescription, kMark};
    const QList<RequiredObject> required{
        {"tblDefValues", "table", presetFields},
        {"tblCustValues", "table", presetFields},
        {"tblDefValuesQ", "view", {}},
        {"tblDefPresetsQ", "view", {kVertical}},
        {"tblVValues", "table", {"Val_V", "Border"}},
        {"tblHValues", "table", {"Border_H"}},
        {"tblCodesRez", "table", {"CodeRez", "NameRez"}},
    };
    for (const RequiredObject& object : required) {
        const QString name = QString::fromLatin1(object.name);
        // The object is looked up without regard to case. A missing object, or a table standing
        // where a view is required, is reported as "it has no view ..." or "it has no table ...".
        Statement kind(db, QStringLiteral("SELECT type FROM sqlite_master WHERE lower(name) = lower(?1)"));
        if (!kind.prepared() || !kind.bind(1, name)) return detail::lastError(db);
        const int rc = kind.step();
        // Only the first row sqlite_master returns for the name is judged.
        if (rc != SQLITE_ROW || kind.value(0).toString() != QLatin1String(object.type))
            return QStringLiteral("it has no %1 %2").arg(QLatin1String(object.type), name);
        const QStringList columns = columnsOf(db, name);
        for (const QString& column : object.columns)
            if (!containsName(columns, column)) return QStringLiteral("%1 has no field %2").arg(name, column);
    }
    for (const char* table : {"tblDefValues", "tblCustValues"}) {
        const QStringList columns = columnsOf(db, QString::fromLatin1(table));
        for (int ordinal = kFirstRegisterOrdinal; ordinal <= kLastRegisterOrdinal; ++ordinal) {
            // The column list is zero-based, so ordinal 4 means the fifth column and four columns
            // must precede the registers. A table of only 30 columns fails at ordinal 30 and
            // reports no register column "32H" at position 30. compare() returns non-zero when the
            // names differ.
            if (ordinal >= columns.size() ||
                columns[ordinal].compare(registerColumn(ordinal), Qt::CaseInsensitive))
                return QStringLiteral("%1 has no register column \"%2\" at position %3")
                    .arg(QLatin1String(table), registerColumn(ordinal))
                    .arg(ordinal);
        }
    }
    // Ordinals 2 to 31 of tblDefPresetsQ are the 30 bytes of a card-memory record.
    if (columnsOf(db, QStringLiteral("tblDefPresetsQ")).size() != 32)
        return QStringLiteral("tblDefPresetsQ does not have 32 fields");
    return {};
}

// A register value list fit for writing; an empty text when it is.
QString registersProblem(const RegisterValues& registers) {
    // A column cast from an integer outside 4 to 37 is caught here, before any statement is built
    // from its name.
    for (const auto& [column, value] : registers) {
        if (!registerColumnAt(ordinalOf(column)))
            return QStringLiteral("position %1 holds no register").arg(ordinalOf(column));
        if (value < 0 || value > 255)
            return QStringLiteral("register %1 value %2 is not within 0 to 255")
                .arg(columnName(column))
                .arg(value);
    }
    return {};
}

QString numberText(const QVariant& value) {
    // Doubles keep up to 15 significant digits, so 600.0 shows as "600" and 1.5 as "1.5"; other
    // values, such as integers, go through a 64-bit integer.
    if (value.typeId() == QMetaType::Double) return QString::number(value.toDouble(), 'g', 15);
    if (value.typeId() == QMetaType::QString) return value.toString();
    return QString::number(value.toLongLong());
}

// A resolution list's entries: the non-zero values of one column in stored order.
QStringList nonZeroTexts(const RowSet& rows) {
    QStringList texts;
    for (const QVariantList& row : rows.rows) {
        const QVariant value = row.value(0);
        // Null and zero entries are dropped: a column holding 0, 480, Null and 600 gives "480" and
        // "600". Text that does not convert also reads as 0 and is dropped.
        if (value.isNull() || value.toDouble() == 0.0) continue;
        texts << numberText(value);
    }
    return texts;
}

} // namespace

QString defaultFilePath() {
    // The file is looked for next to the program's executable, whatever the working folder.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kFileName));
}

struct Database::Impl {
    sqlite3* db = nullptr;
    QString path;

    ~Impl() {
        if (db) sqlite3_close_v2(db);
    }

    // The message takes the connection's last error, so it must be built right after the failing
    // call.
    QString error() const { return failureMessage(path, detail::lastError(db)); }

    // Parameters bind in list order to ?1, ?2 and so on; the first bind that fails stops the rest.
    bool bindAll(Statement& statement, const QVariantList& params) const {
        for (int i = 0; i < params.size(); ++i)
            if (!statement.bind(i + 1, params[i])) return false;
        return true;
    }

    Result<RowSet> query(const QString& sql, const QVariantList& params = {}) const {
        Statement statement(db, sql);
        if (!statement.prepared() || !bindAll(statement, params)) return Result<RowSet>::failure(error());
        RowSet rows;
        // Column names are taken before stepping, so a query with no rows still returns its
        // columns.
        for (int c = 0; c < statement.columnCount(); ++c)
            rows.columns << statement.columnName(c);
        int rc;
        while ((rc = statement.step()) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(rows.columns.size());
            for (int c = 0; c < rows.columns.size(); ++c)
                row << statement.value(c);
            rows.rows << row;
        }
        // Only SQLITE_DONE ends the read cleanly. Any other code, such as an error part-way
        // through or a lock held past the busy timeout, fails the whole query instead of returning
        // the rows read so far.
        if (rc != SQLITE_DONE) return Result<RowSet>::failure(error());
        return rows;
    }

    Status exec(const QString& sql, const QVariantList& params = {}) {
        Statement statement(db, sql);
        if (!statement.prepared() || !bindAll(statement, params)) return Status::failure(error());
        int rc;
        // Any rows a statement returns are stepped through and discarded; only the final code
        // counts.
        while ((rc = statement.step()) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) return Status::failure(error());
        return {};
    }

    // Seek "=" on the index Name: the first row of that name.
    Result<std::optional<qint64>> seekRowId(PresetTable table, const QString& name) const {
        // When several rows share a name, the one with the lowest rowid is taken, which matches
        // findPreset.
        const auto rows = query(QStringLiteral("SELECT rowid FROM %1 WHERE Name = ?1 ORDER BY rowid LIMIT 1")
                                    .arg(tableName(table)),
                                {name});
        if (!rows) return Result<std::optional<qint64>>::failure(rows.error());
        if (rows->rows.isEmpty()) return std::optional<qint64>();
        return std::optional<qint64>(rows->rows.first().value(0).toLongLong());
    }

    Status writePreset(PresetTable table, const SaveAsRequest& request) {
        const QString tableText = tableName(table);
        const auto found = seekRowId(table, request.name);
        if (!found) return Status::failure(found.error());

        QStringList columns;
        QVariantList values;
        // Only a new row gets NN, Name, NameSort and Vertical; an existing row keeps its own.
        if (!found->has_value()) {
            // One above the highest number in use: never a number that is taken, and the row
            // count + 1 on a table without gaps.
            const auto next = query(QStringLiteral("SELECT COALESCE(MAX(NN), 0) + 1 FROM %1").arg(tableText));
            if (!next) return Status::failure(next.error());
            columns << kNN << kName << kNameSort << kVertical;
            values << next->rows.first().value(0) << request.name << request.nameSort << request.vertical;
        }
        // An empty description is left out: on insert the column keeps its default, and on update
        // the stored text stays.
        if (!request.description.isEmpty()) {
            columns << kDescription;
            values << request.description;
        }
        columns << kMark;
        // Mark is set to empty text, which isMarked reads as listed, so saving a preset over a
        // marked row lists it again.
        values << QStringLiteral("");
        // Registers follow in map order, which is ordinal order.
        for (const auto& [column, value] : request.registers) {
            columns << columnName(column);
            values << value;
        }

        if (!found->has_value()) {
            QStringList names, placeholders;
            for (int i = 0; i < columns.size(); ++i) {
                names << quoted(columns[i]);
                // The placeholders ?1 to ?n line up with values in the order the columns were
                // added.
                placeholders << QStringLiteral("?%1").arg(i + 1);
            }
            return exec(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(tableText, names.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))),
                values);
        }
        QStringList assignments;
        for (int i = 0; i < columns.size(); ++i)
            assignments << QStringLiteral("%1 = ?%2").arg(quoted(columns[i])).arg(i + 1);
        // The rowid goes last and binds to the final placeholder. For example, with no
        // description, Mark plus 34 registers make 35 assignments and the rowid binds to ?36.
        values << QVariant::fromValue<qlonglong>(**found);
        return exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                        .arg(tableText, assignments.join(QLatin1Char(',')))
                        .arg(values.size()),
                    values);
    }

    // One transaction around a group of writes: committed when the work succeeds, rolled back
    // otherwise, so the tables never stay half-written.
    template <typename T, typename Work> Result<T> inTransaction(Work work) {
        // BEGIN IMMEDIATE takes the write lock at once, so a file held by another writer fails
        // here, after the busy wait, before anything is written.
        if (Status begun = exec(QStringLiteral("BEGIN IMMEDIATE")); !begun)
            return Result<T>::failure(begun.error());
        Result<T> result = work();
        if (result) {
            if (Status committed = exec(QStringLiteral("COMMIT")); committed)
                return result;
            else
                result = Result<T>::failure(committed.error());
        }
        // Reached after failed work or a failed commit. The rollback's own outcome is not checked,
        // and the returned result keeps the first error.
        exec(QStringLiteral("ROLLBACK"));
        return result;
    }
};

Database::Database(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Database::~Database() = default;

Result<std::unique_ptr<Database>> Database::open(const QString& path, const QString& key, bool* keyRefused) {
    using OpenResult = Result<std::unique_ptr<Database>>;
    // The flag starts false, so every failure other than a refused key leaves it false.
    if (keyRefused != nullptr) *keyRefused = false;
    const QFileInfo file(path);
    // An empty path, or one that names nothing, is reported as not found before SQLite is called.
    if (path.isEmpty() || !file.exists()) return OpenResult::failure(missingFileMessage(path));
    // A folder, a pipe or a device of that name.
    if (!file.isFile()) return OpenResult::failure(notAFileMessage(path));
    // An empty key is refused before the file is opened.
    if (key.isEmpty()) return OpenResult::failure(noKeyMessage(path));

    auto impl = std::make_unique<Impl>();
    // The absolute path is kept so that every later message names the full file.
    impl->path = file.absoluteFilePath();
    // SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE does not create a file; a read-only file
    // fails here.
    if (sqlite3_open_v2(impl->path.toUtf8().constData(), &impl->db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return OpenResult::failure(impl->error());
    // Another program may hold the file locked for a moment: wait for it a while before giving up.
    sqlite3_busy_timeout(impl->db, kBusyWaitMs);
    // A non-zero result from applying the key ends the open with the connection's error.
    if (detail::applyKey(impl->db, key) != SQLITE_OK) return OpenResult::failure(impl->error());

    // The key is only tried by the first read.
    const int rc = sqlite3_exec(impl->db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // Only SQLITE_NOTADB is reported as a refused key; any other failure of this read gets the
    // general message.
    if (rc == SQLITE_NOTADB) {
        if (keyRefused != nullptr) *keyRefused = true;
        return OpenResult::failure(wrongKeyMessage(impl->path));
    }
    if (rc != SQLITE_OK) return OpenResult::failure(impl->error());

    if (const QString problem = schemaProblem(impl->db); !problem.isEmpty())
        return OpenResult::failure(foreignSchemaMessage(impl->path, problem));
    // From here the Database owns the connection, and Impl's destructor closes it.
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

QString Database::filePath() const {
    return d->path;
}

Result<QStringList> Database::listPresetNames() const {
    // The names come from printRows, so they follow NameSort order; marked rows are left out.
    const auto rows = printRows(PresetTable::Defaults);
    if (!rows) return Result<QStringList>::failure(rows.error());
    QStringList names;
    for (const PresetRow& row : *rows)
        if (!row.isMarked()) names << row.name();
    return names;
}

Result<std::optional<PresetRow>> Database::findPreset(PresetTable table, const QString& name) const {
    using FindResult = Result<std::optional<PresetRow>>;
    // Marked rows are found too; of rows with the same name, the lowest rowid is returned.
    const auto rows = d->query(
        QStringLiteral("SELECT * FROM %1 WHERE Name = ?1 ORDER BY rowid LIMIT 1").arg(tableName(table)),
        {name});
    if (!rows) return FindResult::failure(rows.error());
    if (rows->rows.isEmpty()) return std::optional<PresetRow>();
    return std::optional<PresetRow>(PresetRow(rows->columns, rows->rows.first()));
}

Status Database::saveAs(const SaveAsRequest& request) {
    // A name of blanks only is refused, and register values are checked before any transaction
    // begins.
    if (request.name.trimmed().isEmpty())
        return Status::failure(invalidRequestMessage(d->path, QStringLiteral("the preset has no name.")));
    if (const QString problem = registersProblem(request.registers); !problem.isEmpty())
        return Status::failure(invalidRequestMessage(d->path, problem + QLatin1Char('.')));
    // tblDefValues is written before tblCustValues; if the second write fails, the first is rolled
    // back with it.
    const auto result = d->inTransaction<bool>([&]() -> Result<bool> {
        for (PresetTable table : {PresetTable::Defaults, PresetTable::Customer})
            if (Status written = d->writePreset(table, request); !written)
                return Result<bool>::failure(written.error());
        return true;
    });
    return result ? Status() : Status::failure(result.error());
}

Result<bool> Database::updateCustomerValues(const QString& name, const RegisterValues& registers) {
    if (const QString problem = registersProblem(registers); !problem.isEmpty())
        return Result<bool>::failure(invalidRequestMessage(d->path, problem + QLatin1Char('.')));
    // The result is false when tblCustValues has no row of that name, and then nothing changes. An
    // empty register list returns true without any UPDATE.
    return d->inTransaction<bool>([&]() -> Result<bool> {
        const auto found = d->seekRowId(PresetTable::Customer, name);
        if (!found) return Result<bool>::failure(found.error());
        if (!found->has_value()) return false;
        if (registers.empty()) return true;
        QStringList assignments;
        QVariantList values;
        for (const auto& [column, value] : registers) {
            values << value;
            // Each placeholder number is the running count of values, so the first register binds
            // to ?1 and the rowid to the last number.
            assignments << QStringLiteral("%1 = ?%2").arg(quoted(columnName(column))).arg(values.size());
        }
        values << QVariant::fromValue<qlonglong>(**found);
        const Status updated = d->exec(QStringLiteral("UPDATE tblCustValues SET %1 WHERE rowid = ?%2")
                                           .arg(assignments.join(QLatin1Char(',')))
                                           .arg(values.size()),
                                       values);
        if (!updated) return Result<bool>::failure(updated.error());
        return true;
    });
}

Result<RemoveOutcome> Database::removePreset(const QString& name) {
    // The outcomes are NotFound when tblDefValues has no such row, with nothing deleted.
    // RemovedDefaultsOnly means the tblDefValues row was deleted and committed while tblCustValues
    // had none. Removed means both rows went.
    return d->inTransaction<RemoveOutcome>([&]() -> Result<RemoveOutcome> {
        RemoveOutcome outcome = RemoveOutcome::NotFound;
        for (PresetTable table : {PresetTable::Defaults, PresetTable::Customer}) {
            const auto found = d->seekRowId(table, name);
            if (!found) return Result<RemoveOutcome>::failure(found.error());
            if (!found->has_value()) {
                // Not in tblDefValues: nothing at all is removed.
                if (table == PresetTable::Defaults) return RemoveOutcome::NotFound;
                // A success as well, so the deletion already made in tblDefValues is committed.
                return RemoveOutcome::RemovedDefaultsOnly;
            }
            const Status removed =
                d->exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(tableName(table)),
                        {QVariant::fromValue<qlonglong>(**found)});
            if (!removed) return Result<RemoveOutcome>::failure(removed.error());
            outcome = RemoveOutcome::Removed;
        }
        return outcome;
    });
}

Result<QList<PresetRow>> Database::printRows(PresetTable table) const {
    // Every column is read, and the rows follow NameSort order.
    const auto rows = d->query(QStringLiteral("SELECT * from %1 ORDER BY NameSort").arg(tableName(table)));
    if (!rows) return Result<QList<PresetRow>>::failure(rows.error());
    QList<PresetRow> presets;
    presets.reserve(rows->rows.size());
    for (const QVariantList& values : rows->rows)
        presets << PresetRow(rows->columns, values);
    return presets;
}

Result<std::optional<QString>> Database::resolutionName(int code) const {
    // If a code appears more than once, the name from its lowest rowid is returned.
    const auto rows = d->query(
        QStringLiteral("SELECT NameRez FROM tblCodesRez WHERE CodeRez = ?1 ORDER BY rowid LIMIT 1"), {code});
    if (!rows) return Result<std::optional<QString>>::failure(rows.error());
    if (rows->rows.isEmpty()) return std::optional<QString>();
    return std::optional<QString>(rows->rows.first().value(0).toString());
}

Result<QHash<int, QString>> Database::resolutionNames() const {
    // The rows a whole-number code finds, as the single lookup compares them.
    const auto rows =
        d->query(QStringLiteral(
                     "SELECT CAST(CodeRez AS INTEGER), NameRez FROM tblCodesRez "
                     "WHERE CodeRez = CAST(CodeRez AS INTEGER) AND CodeRez BETWEEN ?1 AND ?2 ORDER BY rowid"),
                 {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()});
    if (!rows) return Result<QHash<int, QString>>::failure(rows.error());
    QHash<int, QString> names;
    for (const QVariantList& row : rows->rows) {
        const int code = row.value(0).toInt();
        // The WHERE clause keeps only whole codes within int range: a stored 3.0 is read as 3,
        // while 3.5 or text is skipped. The first row by rowid wins for a repeated code, as in
        // resolutionName.
        if (!names.contains(code)) names.insert(code, row.value(1).toString()); // the first row of a code
    }
    return names;
}

Result<std::optional<int>> Database::resolutionCode(const QString& name) const {
    const auto rows = d->query(
        QStringLiteral("SELECT CodeRez FROM tblCodesRez WHERE NameRez = ?1 ORDER BY rowid LIMIT 1"), {name});
    if (!rows) return Result<std::optional<int>>::failure(rows.error());
    if (rows->rows.isEmpty()) return std::optional<int>();
    return std::optional<int>(rows->rows.first().value(0).toInt());
}

Result<RowSet> Database::presetsOfRate(int rate) const {
    // The rate is bound as a parameter and compared with the view's Vertical field.
    return d->query(QStringLiteral("SELECT * from tblDefPresetsQ WHERE tblDefPresetsQ.Vertical = ?1"),
                    {rate});
}

Result<RowSet> Database::defValuesQuery() const {
    return d->query(QStringLiteral("SELECT * FROM tblDefValuesQ"));
}

Result<BorderLists> Database::readBorderLists() const {
    // Each of the three lists is read by its own query in rowid order; nonZeroTexts then drops the
    // Null and zero entries from each.
    const auto groups = d->query(QStringLiteral("SELECT Val_V FROM tblVValues ORDER BY rowid"));
    if (!groups) return Result<BorderLists>::failure(groups.error());
    const auto vBorders = d->query(QStringLiteral("SELECT Border FROM tblVValues ORDER BY rowid"));
    if (!vBorders) return Result<BorderLists>::failure(vBorders.error());
    const auto hBorders = d->query(QStringLiteral("SELECT Border_H FROM tblHValues ORDER BY rowid"));
    if (!hBorders) return Result<BorderLists>::failure(hBorders.error());
    return BorderLists{nonZeroTexts(*groups), nonZeroTexts(*vBorders), nonZeroTexts(*hBorders)};
}

} // namespace presetsdb
