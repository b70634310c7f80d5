#include "preset_save_as.h"

#include "dialogs.h"
#include "frmInputBox.h"
#include "module_state.h"
#include "presets_database.h"
#include "twips.h"
#include "value_conversions.h"
#include "window_hold.h"

namespace shell {

namespace {

// The last step of a save that did not happen.
cardlink::Waited<void> reportNotSaved(const QString& name, const QString& reason, QWidget* parent) {
    return showMessageWaiting(presetNotSavedMessage(name, reason), MsgButtons::Ok, {}, MsgIcon::Critical, parent)
        .map([](MsgAnswer) {});
}

} // namespace

QString changeSettingsQuestion(const QString& name) {
    return QStringLiteral("Are you sure to change Settings of ") + name + QLatin1Char('?');
}

QString presetNotSavedMessage(const QString& name, const QString& reason) {
    return QStringLiteral("The preset \"%1\" was not saved. %2").arg(name, reason);
}

cardlink::Waited<void> SavePresetAs(QWidget* editor, QWidget* pressedButton,
                                    const std::function<presetsdb::RegisterValues()>& registers) {
    const WindowHold hold(editor);
    const auto nothingMore = [](const auto&) {};
    QPoint corner; // twips
    if (pressedButton != nullptr)
        corner = controls::pixelsToTwips(
            pressedButton->mapToGlobal(QPoint(pressedButton->width(), pressedButton->height())));
    cardlink::Waited<std::optional<NameBoxAnswer>> named = showInputBox(corner);
    if (!named.windowOpen() || !*named || (*named)->name.trimmed().isEmpty())
        return std::move(named).map(nothingMore);
    const QString name = (*named)->name; // kept as typed, blanks and all

    presetsdb::Database* db = cardlink::state().Db;
    if (db == nullptr) return reportNotSaved(name, QString::fromLatin1(kMsgPresetsDbClosed), editor);
    // The answer for the factory table decides for both tables.
    const auto existing = db->findPreset(presetsdb::PresetTable::Defaults, name);
    if (!existing) return reportNotSaved(name, existing.error(), editor);
    const bool found = existing->has_value();
    cardlink::Waited<MsgAnswer> answer = showMessageWaiting(
        found ? changeSettingsQuestion(name) : QString::fromLatin1(kMsgAddSettings), MsgButtons::YesNoCancel,
        QString::fromLatin1(found ? kTitleChangeSettings : kTitleAddSettings), MsgIcon::None, editor);
    if (!answer.windowOpen() || *answer != MsgAnswer::Yes) return std::move(answer).map(nothingMore);

    presetsdb::SaveAsRequest request;
    request.name = name;
    request.nameSort = cardlink::FormatResolution(name);
    request.vertical = cardlink::ParseVertical(name);
    request.description = (*named)->description;
    request.registers = registers();
    if (const presetsdb::Status saved = db->saveAs(request); !saved)
        return reportNotSaved(name, saved.error(), editor);
    return std::move(answer).map(nothingMore);
}

} // namespace shell
