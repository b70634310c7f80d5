#pragma once

#include "preset_row.h"

#include <QString>

#include <optional>

namespace testsupport {

// A register value of a preset row found by the column's name as the database stores it: what a test
// states from the table itself rather than from the program's own column names.
inline std::optional<int> storedRegister(const presetsdb::PresetRow& row, const QString& column) {
    return presetsdb::registerByte(row.field(column));
}

} // namespace testsupport
