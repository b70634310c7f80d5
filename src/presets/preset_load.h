#pragma once

// What loading a preset into the card sends: the two chips' load blocks built from a preset row. How
// the chips are read back and the load judged is the link's (register_chips.h).

#include "preset_row.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace presets {

struct LoadBlocks {
    QByteArray digitiser;
    QByteArray transmitter;
};

// The blocks of a row, or the name of the first register column that holds no whole number from 0
// to 255 (a Null field included).
struct LoadBlocksOfRow {
    std::optional<LoadBlocks> blocks;
    QString badColumn;
};
LoadBlocksOfRow loadBlocksOf(const presetsdb::PresetRow& row);

} // namespace presets
