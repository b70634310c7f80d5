#pragma once

// The digitiser editor's "Save As": the registers 01H-17H the editor shows (14H, the read-only
// status, left out) become a named preset in both preset tables, tblDefValues and tblCustValues,
// written together or not at all.

#include "link_task.h"
#include "preset_row.h"
#include "register_image.h"

class QWidget;

namespace digitiser {

class frmAD9888;

// The register columns Save As writes, by ordinal (4 + register - 01H), from the rows that carry the
// whole registers.
presetsdb::RegisterValues presetRegisters(const RowValues& rows);

// cmdSave_Click of the editor: asks for the name in the name input box (placed at the lower right
// corner of the pressed button), asks before it adds or changes the factory preset, then writes both
// tables in one transaction. An empty name or any answer but Yes writes nothing; a database that
// fails leaves both tables as they were and says so. Awaited by an operation of the editor's.
cardlink::LinkTask<void> SaveAsFromEditor(frmAD9888& editor, QWidget* pressedButton);

} // namespace digitiser
