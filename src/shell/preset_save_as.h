#pragma once

// "Save As" of the register editors: the registers an editor shows become a named preset in both
// preset tables, tblDefValues and tblCustValues, written together or not at all.

#include "link_task.h"
#include "preset_row.h"

#include <functional>

class QString;
class QWidget;

namespace shell {

// Questions and messages of Save As.
inline constexpr char kMsgAddSettings[] = "Are you sure to add new settings?";
inline constexpr char kTitleAddSettings[] = "Add Settings to Database";
inline constexpr char kTitleChangeSettings[] = "Change Settings to Database";
// "Are you sure to change Settings of <name>?"
QString changeSettingsQuestion(const QString& name);
// A save that did not happen, with the reason.
QString presetNotSavedMessage(const QString& name, const QString& reason);
inline constexpr char kMsgPresetsDbClosed[] = "The presets database is not open.";

// Asks for the name in the name input box (placed at the lower right corner of the pressed button),
// asks before it adds or changes the factory preset, then writes the register columns that
// `registers` gives (taken after the answers) to both tables in one transaction. An empty name or
// any answer but Yes writes nothing; a database that fails leaves both tables as they were and says
// so. Nothing more happens when the editor closed while a box was open. Awaited by an operation of
// the editor's.
cardlink::LinkTask<void> SavePresetAs(QWidget* editor, QWidget* pressedButton,
                                      std::function<presetsdb::RegisterValues()> registers);

} // namespace shell
