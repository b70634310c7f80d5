#pragma once

// The presets database "DBDefaults.MDB" in the program's folder: an encrypted SQLite file holding
// the resolution presets (tblDefValues), the customers' copies (tblCustValues), the resolution
// tables (tblVValues, tblHValues, tblCodesRez) and the views tblDefValuesQ and tblDefPresetsQ.
//
// Windows never build SQL: every operation they need is a function here, with plain values in and
// out. Values always travel as bound parameters. Writes that belong together run in one
// transaction, so a failure leaves the tables as they were.

#include "preset_row.h"
#include "presets_result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace presetsdb {

// How long a database locked by another program is waited for before an operation gives up.
inline constexpr int kBusyWaitMs = 5000;

inline constexpr char kFileName[] = "DBDefaults.MDB";

// The database file beside the program.
QString defaultFilePath();

// Rows of a query with its column names; values by ordinal.
struct RowSet {
    QStringList columns;
    QList<QVariantList> rows;
};

// The texts of the resolution lists, each in the table's stored order without zeros:
// the refresh-rate groups (tblVValues.Val_V), the vertical borders (tblVValues.Border) and the
// horizontal borders (tblHValues.Border_H).
struct BorderLists {
    QStringList vGroups;
    QStringList vBorders;
    QStringList hBorders;
};

// A preset as Save As writes it. The caller computes nameSort and vertical from the name
// (cardlink::FormatResolution and cardlink::ParseVertical).
struct SaveAsRequest {
    QString name;             // as typed, blanks kept
    QString nameSort;         // written to a new row only
    int vertical = 0;         // written to a new row only
    QString description;      // written only when not empty
    RegisterValues registers; // only these columns are written
};

enum class RemoveOutcome {
    NotFound,            // no row of that name in tblDefValues: nothing removed
    Removed,             // removed from both tables
    RemovedDefaultsOnly, // removed from tblDefValues; tblCustValues had no row of that name
};

class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing database file with its key. A missing file, a key that does not open it
    // and a file whose tables are not ours each give one message naming the file. keyRefused, when
    // given, tells whether the key did not open it (or the file is no database).
    static Result<std::unique_ptr<Database>> open(const QString& path, const QString& key,
                                                  bool* keyRefused = nullptr);

    QString filePath() const;

    // Names of the listed factory presets (Mark Null or empty), ordered by NameSort.
    Result<QStringList> listPresetNames() const;

    // The first row of that name (compared without regard to case), or nothing.
    Result<std::optional<PresetRow>> findPreset(PresetTable table, const QString& name) const;

    // Save As: writes the preset to tblDefValues and tblCustValues in one transaction. In each
    // table a new name adds a row (NN one above the table's highest, so never a number in use),
    // an existing one is changed in place keeping NN, Name, NameSort and Vertical. Description is
    // replaced only when one is given; Mark becomes empty; only the given register columns change.
    Status saveAs(const SaveAsRequest& request);

    // Changes register columns of the customer row of that name. False when there is no such row.
    Result<bool> updateCustomerValues(const QString& name, const RegisterValues& registers);

    // Removes the preset from tblDefValues and then tblCustValues in one transaction. When
    // tblDefValues has no such row, nothing is removed from either table.
    Result<RemoveOutcome> removePreset(const QString& name);

    // Every row of a preset table, marked ones included, ordered by NameSort (the printed tables).
    Result<QList<PresetRow>> printRows(PresetTable table) const;

    // tblCodesRez: the NameRez of the first row with that code (a Null name reads as empty), or
    // nothing when no row has the code.
    Result<std::optional<QString>> resolutionName(int code) const;
    // tblCodesRez at once: for each code that has a row, what resolutionName gives for it.
    Result<QHash<int, QString>> resolutionNames() const;
    // tblCodesRez: the CodeRez of the first row with that name, or nothing.
    Result<std::optional<int>> resolutionCode(const QString& name) const;

    // tblDefPresetsQ rows of one refresh rate, ordinals 2 to 31 being the card-memory record bytes.
    Result<RowSet> presetsOfRate(int rate) const;

    // tblDefValuesQ, the presets list's grid source.
    Result<RowSet> defValuesQuery() const;

    // The resolution lists, read as the main window opens the database.
    Result<BorderLists> readBorderLists() const;

private:
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace presetsdb
