#pragma once

// The register editor of the card's transmitter chip: registers 00h-0Eh and 32h-3Dh on three tabs,
// one row (an element of the bit-field array ucBitsField1) per register or bit field, with the row's
// meaning text, combo, bar or number box beside it. Read fills the rows from the chip, Load writes
// 08h-0Ah and 32h-39h as one block and checks it by reading back, "Load Register On Change" sends
// every edit at once, and Save As keeps the rows as a preset.
//
// The rows are described by kRows (transmitter_rows.h); the image, block and check sum are the
// functions of transmitter_image.h. This window wires controls to them.
//
// Editing leans on the change events of the companions: setting a bar's position or the combo's
// text by program runs that control's handler at once, and only when the value changes; a bar's
// handler, which may write to the card, is awaited where the position is set (setPosition).

#include "register_editor.h"
#include "transmitter_image.h"
#include "window_names.h"

#include <array>

class HScrollBar;
class QLineEdit;
class QTableWidget;
class TextComboBox;

namespace transmitter {

// Status texts shown over the pressed button.
using shell::kStatusFailure;
using shell::kStatusReadOk;
inline constexpr char kStatusLoadOk[] = "Load OK";

// How long the status text stays after Read and after Load, and the pause after decoding (ms).
inline constexpr int kReadStatusMs = 2000;
inline constexpr int kLoadStatusMs = 1500;
inline constexpr int kSettleMs = 100;

class frmTransmitter : public shell::RegisterEditor {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::Transmitter;

    // Loads the window: builds the three tabs with every row at 0, enables Read and Load when a card
    // is connected, restores the stored position and starts with "Load Register On Change" unticked.
    // It talks to the card only in readChipOnOpening().
    explicit frmTransmitter(QWidget* parent = nullptr);
    ~frmTransmitter() override;

    // The opening read (readChipOnOpening) runs once the registry has shown the window
    // (transmitter_windows.cpp) and says nothing either way.

    // Spreads a register image (27 bytes: 00h-0Eh, 32h-3Dh) over the rows, refreshes every row's
    // companions and shows the check sum, without writing to the card. An image shorter than 27
    // bytes changes nothing and gives false. The presets list calls it after loading a preset.
    cardlink::LinkTask<bool> showImage(QByteArray image) override;
    // The row handler: keeps a row's meaning text, companions and whole-register row in line with the
    // row's value and, while "Load Register On Change" is ticked, writes its register. Runs for a click
    // on a bit box of element Index and for the refreshes of showImage.
    shell::Op ucBitsField1_ClickBit(int Index) override;

    shell::Op cmdLoad_Click() override;
    shell::Op cmdSave_Click() override;
    // Also Load off while the box is ticked, and the reserved rows editable.
    void ChkChange_Click() override;

    RowValues rowValues() const;
    // Registers 08h, 09h, 0Ah and 32h-39h as the rows hold them now.
    QByteArray TransmitterLoadBlock() const;

private:
    void LoadFr0();
    void LoadFr1();
    void LoadFr2();
    QTableWidget* buildGrid(int tab);
    void buildRow(QTableWidget* grid, int k);
    HScrollBar* makeBar(const BarDesign& design);
    QLineEdit* makeNumberBox(const char* name);

    void cbo09_Change();
    shell::Op cbo09_Click();
    shell::Op HScrl0A_1_Change();
    shell::Op HScrl0A_2_Change();
    shell::Op HScrl32_Change();
    shell::Op HScrl34_Change();
    shell::Op HScrl36_Change();
    shell::Op HScrl38_Change();

    // The row part of the handler for the rows with companions, each bar it sets awaited.
    cardlink::LinkTask<void> refreshCompanions(int k, int b);
    // Sets the MSEL rows from the value m (0 to 7) of the combo.
    void setMsel(int m);
    // The two registers of a bar that spans a low byte row and the low bits of a high byte row, each
    // written on change.
    cardlink::LinkTask<void> writeWideValue(int lowRow, int highRow);

    void setReservedRowsEditable(bool editable);
    void setControlText(int k, const QString& text);

    std::array<QTableWidget*, 3> m_grids{};

    // The companions in the Control column: the identifiers of tab 1, the MSEL combo, DK and CTL with
    // their bars, and the bars and number boxes of tab 3.
    QLineEdit* txt1 = nullptr;
    QLineEdit* txt3 = nullptr;
    TextComboBox* cbo09 = nullptr;
    QLineEdit* txt0A_1 = nullptr;
    HScrollBar* HScrl0A_1 = nullptr;
    QLineEdit* txt0A_2 = nullptr;
    HScrollBar* HScrl0A_2 = nullptr;
    HScrollBar* HScrl32 = nullptr;
    HScrollBar* HScrl34 = nullptr;
    HScrollBar* HScrl36 = nullptr;
    HScrollBar* HScrl38 = nullptr;
    QLineEdit* txt33 = nullptr;
    QLineEdit* txt37 = nullptr;
    QLineEdit* txt39 = nullptr;
    QLineEdit* txt3B = nullptr;
    QLineEdit* txt3D = nullptr;
};

} // namespace transmitter
