#include "digitiser_save_as.h"

#include "frmAD9888.h"
#include "preset_save_as.h"

namespace digitiser {

namespace {

// The registers a preset keeps of the digitiser: 01H-17H without the read-only status 14H.
constexpr int kFirstPresetRegister = 0x01;
constexpr int kLastPresetRegister = 0x17;
constexpr int kStatusRegister = 0x14;

} // namespace

presetsdb::RegisterValues presetRegisters(const RowValues& rows) {
    presetsdb::RegisterValues registers;
    for (int reg = kFirstPresetRegister; reg <= kLastPresetRegister; ++reg)
        if (reg != kStatusRegister) registers[presetsdb::digitiserColumn(reg)] = rows[wholeRegisterRow(reg)];
    return registers;
}

cardlink::LinkTask<void> SaveAsFromEditor(frmAD9888& editor, QWidget* pressedButton) {
    // Taken only once the last box was answered.
    frmAD9888* const shown = &editor;
    co_await shell::SavePresetAs(shown, pressedButton,
                                 [shown] { return presetRegisters(shown->rowValues()); });
}

} // namespace digitiser
