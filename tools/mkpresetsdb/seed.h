#pragma once

// The default content of the presets database, derived from the standard display timings of the
// shared mode table: one factory preset per mode, and the resolution tables chosen so that the sync
// counts a card reports for each mode name that mode's preset.

#include <presets_database_builder.h>
#include <presets_result.h>

#include <vesa_modes.h>

namespace mkpresetsdb {

// The firmware generation whose sync count units the resolution tables are made for.
inline constexpr int kSeedFirmwareMajor = 2;

// The register columns of a mode's preset.
presetsdb::RegisterValues presetRegisters(const cardlink::VesaMode& mode);

// The whole default content; fails when the mode table cannot be told apart by the lookup
// (two modes of one refresh rate and line count, or overlapping sync count ranges).
presetsdb::Result<presetsdb::SeedContent> defaultSeed();

} // namespace mkpresetsdb
