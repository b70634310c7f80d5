#include "frmTransmitter.h"

#include "device_link.h"
#include "h_scroll_bar.h"
#include "preset_save_as.h"
#include "register_grid.h"
#include "text_combo_box.h"
#include "twips.h"
#include "ucBitsField.h"
#include "value_conversions.h"
#include "window_hold.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace transmitter {

namespace {

using controls::twipsToPixels;
constexpr int kSelector = cardlink::selector::Transmitter;

// The window's frame: the controls outside the grids (in twips) and how it reads the chip.
constexpr shell::RegisterEditorDesign kDesign{
    .name = frmTransmitter::kName,
    .caption = "PanelLink Transmitter",
    .layoutSection = frmTransmitter::kName,
    .chip = cardlink::kTransmitterChip,
    .topRow = {kDevAddrText, QRect(120, 120, 855, 495), QRect(960, 240, 1215, 285),
               QRect(2280, 120, 735, 495), QRect(3000, 240, 615, 285), QRect(3720, 120, 1095, 375),
               QRect(5040, 120, 975, 375), QRect(6120, 120, 855, 375), QPoint(7200, 120),
               QRect(5040, 360, 975, 330), QRect(240, 720, 8205, 7095)},
    .tabToolTip = "Addresses (Hex)",
    .readStatusMs = kReadStatusMs,
    .readSettleMs = kSettleMs,
    // Edits that arrive while Read or Load talks to the card stay in the window.
    .readAndLoadHoldWrites = true,
    .openingReadReportsFailure = false,
    .loadDisablesFileMenu = true,
};

// Rows the handlers address by their register.
constexpr int kRow09 = 15;
constexpr int kRowMsel = 16;
constexpr int kRow0A = 21;
constexpr int kRowCtl = 23;
constexpr int kRow32 = 28;
constexpr int kRowDeDly8 = 29;
constexpr int kRow33 = 32;
constexpr int kRow34 = 33;
constexpr int kRow36 = 35;
constexpr int kRow37 = 36;
constexpr int kRow38 = 37;
constexpr int kRow39 = 38;
constexpr int kRow3A = 39;
constexpr int kRow3C = 41;

// The rows a decoding refreshes through the row handler, in this order.
constexpr std::pair<int, int> kRefreshedRanges[] = {{8, 23}, {28, 33}, {35, 42}};

QString hexDigits(int b) {
    return QString::number(b, 16).toUpper();
}

} // namespace

frmTransmitter::frmTransmitter(QWidget* parent) : RegisterEditor(kDesign, parent) {
    LoadFr0();
    LoadFr1();
    LoadFr2();
    // The page's margin on the right as on the left.
    finishLayout(twipsToPixels(2 * shell::kCellMargin));
}

frmTransmitter::~frmTransmitter() = default;

RowValues frmTransmitter::rowValues() const {
    return rowValuesOf<kRowCount>();
}

QByteArray frmTransmitter::TransmitterLoadBlock() const {
    return loadBlock(rowValues());
}

// Reading and loading.

shell::Op frmTransmitter::cmdLoad_Click() {
    const bool loadOnChange = beginLoad();

    const QByteArray block = TransmitterLoadBlock();
    co_await cardlink::deviceLink().WriteEEBlock(kSelector, block);
    // Both banks are read back, also when the first reply is lost.
    const std::optional<QByteArray> back = co_await readRegisterImage(true);
    const bool good = back && cardlink::kTransmitterChip.loadReadBackMatches(*back, block);
    if (back) {
        // The window shows what the chip holds, also after a mismatch (nothing is written).
        co_await showImage(*back);
        co_await cardlink::pause(kSettleMs);
    }
    co_await showStatus(QString::fromLatin1(good ? kStatusLoadOk : kStatusFailure), cmdLoad, kLoadStatusMs);
    endLoad(loadOnChange);
}

void frmTransmitter::ChkChange_Click() {
    RegisterEditor::ChkChange_Click();
    const bool ticked = m_loadOnChange;
    // Load stays off while every edit is written at once; unticking gives it back, card or not.
    cmdLoad->setEnabled(!ticked);
    setReservedRowsEditable(ticked);
}

void frmTransmitter::setReservedRowsEditable(bool editable) {
    for (int k : kReservedRows) {
        ucBitsField* r = row(k);
        for (int bit = 0; bit < 8; ++bit) {
            r->setBitIndex(bit);
            r->setBitVisible(true);
            r->setBitEnable(editable);
            if (!editable) r->setBitRead(true);
        }
        r->setBitIndex(0);
    }
}

// Decoding an image.

cardlink::LinkTask<bool> frmTransmitter::showImage(QByteArray image) {
    // Only a whole image: a part of one would leave rows, companions and check sum disagreeing.
    if (image.size() < kImageLength) co_return false;
    const bool saved = m_loadOnChange;
    m_loadOnChange = false; // nothing below writes to the card
    const RowValues values = rowsFromImage(image);
    for (int k = 0; k <= 7; ++k)
        row(k)->WriteByte(values[k]);
    co_await ucBitsField1_ClickBit(1);
    co_await ucBitsField1_ClickBit(3);
    for (int k = 8; k < kRowCount; ++k)
        row(k)->WriteByte(values[k]);
    for (const std::pair<int, int>& range : kRefreshedRanges)
        for (int k = range.first; k <= range.second; ++k)
            co_await ucBitsField1_ClickBit(k);
    m_loadOnChange = saved;
    txtChSum->setText(cardlink::StrNumber(static_cast<qint64>(checkSum(image))));
    co_return true;
}

// Editing.

shell::Op frmTransmitter::ucBitsField1_ClickBit(int Index) {
    if (Index < 0 || Index >= kRowCount) co_return;
    const TransmitterRow& r = kRows[Index];
    const int b = rowValue(Index);
    if (const char* meaning = meaningOf(Index, b)) setControlText(Index, QString::fromLatin1(meaning));
    co_await refreshCompanions(Index, b);
    if (r.merge != 0) row(r.holder)->WriteByte(mergedHolder(Index, rowValue(Index), rowValue(r.holder)));
    switch (r.write) {
    case Write::None:
        break;
    case Write::Holder:
        co_await writeOnChange(r.reg, rowValue(r.holder));
        break;
    case Write::Edited:
        co_await writeOnChange(r.reg, b);
        break;
    }
}

cardlink::LinkTask<void> frmTransmitter::refreshCompanions(int k, int b) {
    const auto number = [](int n) { return QString::number(n); };
    switch (kRows[k].refresh) {
    case Refresh::None:
        break;
    case Refresh::VendorId:
        txt1->setText(hexDigits(b) + hexDigits(rowValue(0)) + QStringLiteral(" h  "));
        break;
    case Refresh::DeviceId:
        txt3->setText(hexDigits(b) + hexDigits(rowValue(2)) + QStringLiteral(" h  "));
        break;
    case Refresh::Msel: {
        int v = (b >> 4) & 7;
        if (v >= 4) {
            // Only 0 to 3 are choices: the row drops bit 6.
            row(kRowMsel)->WriteByte(b & 0x30);
            v -= 4;
        }
        setControlText(kRowMsel, QString::fromLatin1(kMselTexts[v]));
        cbo09->setText(QString::fromLatin1(kMselEntries[v]));
        break;
    }
    case Refresh::DkBar:
        co_await setPosition(HScrl0A_1, (b >> 5) & 7);
        txt0A_1->setText(number(HScrl0A_1->value()));
        break;
    case Refresh::CtlBar:
        co_await setPosition(HScrl0A_2, (b >> 1) & 7);
        txt0A_2->setText(number(HScrl0A_2->value()));
        break;
    case Refresh::Rewrite:
        row(k)->WriteByte(b);
        break;
    case Refresh::DeDlyLow:
    case Refresh::DeDlyHigh: {
        const int low = k == kRow32 ? b : rowValue(kRow32);
        const int high = k == kRowDeDly8 ? b : rowValue(kRowDeDly8);
        co_await setPosition(HScrl32, 256 * (high & 1) + low);
        txt33->setText(number(HScrl32->value()));
        break;
    }
    case Refresh::DeTop:
        co_await setPosition(HScrl34, b);
        break;
    case Refresh::DeCntLow:
    case Refresh::DeCntHigh: {
        const int low = k == kRow36 ? b : rowValue(kRow36);
        const int high = k == kRow37 ? b : rowValue(kRow37);
        co_await setPosition(HScrl36, 256 * (high & 7) + low);
        txt37->setText(number(HScrl36->value()));
        break;
    }
    case Refresh::DeLinLow:
    case Refresh::DeLinHigh: {
        const int low = k == kRow38 ? b : rowValue(kRow38);
        const int high = k == kRow39 ? b : rowValue(kRow39);
        co_await setPosition(HScrl38, 256 * (high & 7) + low);
        txt39->setText(number(HScrl38->value()));
        break;
    }
    case Refresh::HRes:
        txt3B->setText(number(rowValue(kRow3A) + 256 * (b & 15)));
        break;
    case Refresh::VRes:
        txt3D->setText(number(rowValue(kRow3C) + 256 * (b & 15)));
        break;
    }
}

void frmTransmitter::setControlText(int k, const QString& text) {
    controls::setCellText(m_grids[tabOf(k)], gridRowOf(k), 3, text);
}

// The MSEL combo: typing only sets the rows; a choice from the list also writes 09h.

void frmTransmitter::setMsel(int m) {
    row(kRowMsel)->WriteByte(m * 16);
    row(kRow09)->WriteByte((rowValue(kRow09) & 0x8F) + m * 16);
}

void frmTransmitter::cbo09_Change() {
    // Only a whole number from 0 to 7 is a field value; an empty box counts as 0, other text changes
    // nothing.
    const QString text = cbo09->text();
    const double n = cardlink::LeadingNumber(text);
    if (n != std::floor(n) || n < 0 || n > 7) return;
    setMsel(static_cast<int>(n));
}

shell::Op frmTransmitter::cbo09_Click() {
    const int i = cbo09->ListIndex();
    if (i < 0) co_return;
    setMsel(i);
    co_await writeOnChange(kRows[kRow09].reg, rowValue(kRow09));
}

// The bars.

shell::Op frmTransmitter::HScrl0A_1_Change() {
    const int v = HScrl0A_1->value();
    row(kRow0A)->WriteByte(v * 32 + (rowValue(kRow0A) & 31));
    txt0A_1->setText(QString::number(v));
    co_await writeOnChange(kRows[kRow0A].reg, rowValue(kRow0A));
}

shell::Op frmTransmitter::HScrl0A_2_Change() {
    const int v = HScrl0A_2->value();
    row(kRowCtl)->WriteByte(v * 2);
    row(kRow0A)->WriteByte(v * 2 + (rowValue(kRow0A) & 241));
    txt0A_2->setText(QString::number(v));
    co_await writeOnChange(kRows[kRow0A].reg, rowValue(kRow0A));
}

shell::Op frmTransmitter::HScrl32_Change() {
    const int v = HScrl32->value();
    txt33->setText(QString::number(v));
    row(kRow32)->WriteByte(v % 256);
    row(kRowDeDly8)->WriteByte(v / 256);
    row(kRow33)->WriteByte((rowValue(kRow33) & 0xFE) + rowValue(kRowDeDly8));
    co_await writeOnChange(0x32, rowValue(kRow32));
    co_await writeOnChange(0x33, rowValue(kRow33));
}

shell::Op frmTransmitter::HScrl34_Change() {
    row(kRow34)->WriteByte(HScrl34->value());
    co_await writeOnChange(0x34, rowValue(kRow34));
}

cardlink::LinkTask<void> frmTransmitter::writeWideValue(int lowRow, int highRow) {
    co_await writeOnChange(kRows[lowRow].reg, rowValue(lowRow));
    co_await writeOnChange(kRows[highRow].reg, rowValue(highRow));
}

shell::Op frmTransmitter::HScrl36_Change() {
    const int v = HScrl36->value();
    txt37->setText(QString::number(v));
    row(kRow37)->WriteByte(v / 256);
    row(kRow36)->WriteByte(v % 256);
    co_await writeWideValue(kRow36, kRow37);
}

shell::Op frmTransmitter::HScrl38_Change() {
    const int v = HScrl38->value();
    txt39->setText(QString::number(v));
    row(kRow39)->WriteByte(v / 256);
    row(kRow38)->WriteByte(v % 256);
    co_await writeWideValue(kRow38, kRow39);
}

// The File menu, Save As and closing.

shell::Op frmTransmitter::cmdSave_Click() {
    // The rows are taken only once the last box was answered.
    co_await shell::SavePresetAs(this, cmdSave, [this] { return presetRegisters(rowValues()); });
}

} // namespace transmitter
