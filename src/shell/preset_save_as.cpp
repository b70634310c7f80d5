/*
 * Runs Save As as one coroutine: first the name box, then a yes/no/cancel question worded by
 * whether the factory table holds the name, then one saveAs call with the editor's registers. Each
 * failure (a closed database, a failed lookup or a failed save) ends in a critical message box
 * through reportNotSaved, and then the coroutine returns.
 */
#include "preset_save_as.h"

#include "dialogs.h"
#include "frmInputBox.h"
#include "module_state.h"
#include "presets_database.h"
#include "twips.h"
#include "value_conversions.h"

namespace shell {

namespace {

// The last step of a save that did not happen.
cardlink::LinkTask<void> reportNotSaved(QString name, QString reason, QWidget* parent) {
    const QString text = presetNotSavedMessage(name, reason);
    co_await showMessage(text, MsgButtons::Ok, QString(), MsgIcon::Critical, parent);
}

} // namespace

QString changeSettingsQuestion(const QString& name) {
    return QStringLiteral("Are you sure to change Settings of ") + name + QLatin1Char('?');
}

QString presetNotSavedMessage(const QString& name, const QString& reason) {
    return QStringLiteral("The preset \"%1\" was not saved. %2").arg(name, reason);
}

cardlink::LinkTask<void> SavePresetAs(QWidget* editor, QWidget* pressedButton,
                                      std::function<presetsdb::RegisterValues()> registers) {
    // Stays at (0, 0) without a button; otherwise it is the button's lower right corner in screen
    // pixels, converted to twips.
    QPoint corner; // twips
    if (pressedButton != nullptr)
        corner = controls::pixelsToTwips(
            pressedButton->mapToGlobal(QPoint(pressedButton->width(), pressedButton->height())));
    const std::optional<NameBoxAnswer> named = co_await showInputBox(corner);
    // A cancelled box or a name of blanks only ends quietly, with no message.
    if (!named || named->name.trimmed().isEmpty()) co_return;
    const QString name = named->name; // kept as typed, blanks and all

    presetsdb::Database* db = cardlink::state().Db;
    if (db == nullptr) {
        co_await reportNotSaved(name, QString::fromLatin1(kMsgPresetsDbClosed), editor);
        co_return;
    }
    // The answer for the factory table decides for both tables.
    const auto existing = db->findPreset(presetsdb::PresetTable::Defaults, name);
    if (!existing) {
        co_await reportNotSaved(name, existing.error(), editor);
        co_return;
    }
    // The lookup succeeded; the inner optional tells whether a row exists.
    const bool found = existing->has_value();
    const QString question = found ? changeSettingsQuestion(name) : QString::fromLatin1(kMsgAddSettings);
    const QString title = QString::fromLatin1(found ? kTitleChangeSettings : kTitleAddSettings);
    const MsgAnswer answer = co_await showMessage(question, MsgButtons::YesNoCancel, title, MsgIcon::None, editor);
    if (answer != MsgAnswer::Yes) co_return;

    presetsdb::SaveAsRequest request;
    request.name = name;
    request.nameSort = cardlink::FormatResolution(name);
    request.vertical = cardlink::ParseVertical(name);
    request.description = named->description;
    // The registers are read only now, after both boxes, so they are the editor's values at the
    // moment of saving.
    request.registers = registers();
    if (const presetsdb::Status saved = db->saveAs(request); !saved)
        co_await reportNotSaved(name, saved.error(), editor);
}

} // namespace shell
