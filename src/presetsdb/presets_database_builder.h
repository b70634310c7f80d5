#pragma once

// Builds a new presets database file: the schema, the resolution tables and the factory presets.
// The build tool makes the shipped default database with it; tests make small databases of their own.

#include "presets_database.h"
#include "presets_result.h"

#include <QList>
#include <QString>

namespace presetsdb {

struct SeedContent {
    struct VValue {
        int valV = 0;   // refresh rate of a group, 0 for a border without a group
        int border = 0; // vertical sync period border
    };
    struct Code {
        int code = 0;
        QString name;
    };
    QList<VValue> vValues;        // tblVValues in stored order
    QList<int> hBorders;          // tblHValues in stored order
    QList<Code> codes;            // tblCodesRez
    QList<SaveAsRequest> presets; // saved to both preset tables, in this order
};

// Creates the encrypted file at path (which must not exist yet) with the given schema and content.
// On failure no file is left behind.
Status buildDatabase(const QString& path, const QString& key, const QString& schemaSql,
                     const SeedContent& seed);

} // namespace presetsdb
