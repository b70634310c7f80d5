// The three register tabs of the transmitter editor: a grid per tab with the columns "Address",
// "Name", "Value" and "Control", a bit-field row in each Value cell and the row's meaning text, combo,
// bar or number box in its Control cell. Every row starts at 0; the register values arrive through
// showImage.

#include "frmTransmitter.h"

#include "colors.h"
#include "command_gate.h"
#include "h_scroll_bar.h"
#include "text_combo_box.h"
#include "twips.h"
#include "ucBitsField.h"
#include "widget_factories.h"

#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>

namespace transmitter {

namespace {

using controls::twipsToPixels;

using shell::controlCell;
using shell::kCellMargin;

// Design sizes in twips.
constexpr int kGridTop = 100;
constexpr int kIdBoxSize[] = {885, 300};
constexpr int kNumberBoxSize[] = {855, 285};
constexpr int kComboWidth = 615;
constexpr int kBarHeight = 255;
constexpr quint32 kLightYellow = 0xC0FFFF;

QLineEdit* displayBox(QLineEdit* box, int width, int height) {
    box->setFixedSize(twipsToPixels(width), twipsToPixels(height));
    return controls::displayBox(box);
}

} // namespace

HScrollBar* frmTransmitter::makeBar(const BarDesign& design) {
    return addBar(design.name, design.max, 1, kBarHeight);
}

QLineEdit* frmTransmitter::makeNumberBox(const char* name) {
    return displayBox(add(new QLineEdit, name), kNumberBoxSize[0], kNumberBoxSize[1]);
}

QTableWidget* frmTransmitter::buildGrid(int t) {
    // The rows set their Control texts in the grid as they are built.
    return addTab(kTabs[t], twipsToPixels(QPoint(kCellMargin, kGridTop)),
                  [this, t](QTableWidget* grid, int k) {
                      m_grids[t] = grid;
                      buildRow(grid, k);
                  });
}

void frmTransmitter::buildRow(QTableWidget* grid, int k) {
    const TransmitterRow& r = kRows[k];
    addRowCells(grid, gridRowOf(k), k, r.address, r.name, r.bits, r.readouts);
    if (r.gridText != nullptr) setControlText(k, QString::fromLatin1(r.gridText));
    if (const char* meaning = meaningOf(k, 0)) setControlText(k, QString::fromLatin1(meaning));
}

void frmTransmitter::LoadFr0() {
    QTableWidget* grid = buildGrid(0);
    // The vendor and device identifiers at the right end of their rows' Control cells.
    const auto idBox = [grid, this](int k, const char* name) {
        auto* box = displayBox(add(new QLineEdit, name), kIdBoxSize[0], kIdBoxSize[1]);
        controls::setBackColor(box, kLightYellow);
        grid->setCellWidget(gridRowOf(k), 3, controlCell({box}, -1));
        return box;
    };
    txt1 = idBox(1, "txt1");
    txt3 = idBox(3, "txt3");
}

void frmTransmitter::LoadFr1() {
    QTableWidget* grid = buildGrid(1);

    // MSEL: the combo at the right end of the cell, beside the meaning text.
    cbo09 = add(new TextComboBox, "cbo09");
    for (const char* entry : kMselEntries)
        cbo09->addItem(QString::fromLatin1(entry));
    cbo09->setFixedWidth(twipsToPixels(kComboWidth));
    setControlText(16, QString::fromLatin1(kMselTexts[0]));
    cbo09->setText(QString::fromLatin1(kMselEntries[0]));
    grid->setCellWidget(gridRowOf(16), 3, controlCell({cbo09}, -1));
    shell::onValueChange(cbo09, &TextComboBox::Change, this, &frmTransmitter::cbo09_Change);
    shell::onValueChange(cbo09, &TextComboBox::Click, this, &frmTransmitter::cbo09_Click);

    // DK and CTL of 0Ah: a number and its bar.
    const struct {
        int k;
        const char* box;
        const BarDesign& bar;
        shell::Op (frmTransmitter::*handler)();
        QLineEdit*& boxMember;
        HScrollBar*& barMember;
    } bars[] = {{21, "txt0A_1", kBarDk, &frmTransmitter::HScrl0A_1_Change, txt0A_1, HScrl0A_1},
                {23, "txt0A_2", kBarCtl, &frmTransmitter::HScrl0A_2_Change, txt0A_2, HScrl0A_2}};
    for (const auto& b : bars) {
        auto* box = b.boxMember = makeNumberBox(b.box);
        box->setText(QStringLiteral("0"));
        HScrollBar* bar = b.barMember = makeBar(b.bar);
        grid->setCellWidget(gridRowOf(b.k), 3, controlCell({box, bar}, kCellMargin));
        // A position set by the program (Change) and a dragged thumb (Scroll) do the same.
        shell::onValueChange(bar, &HScrollBar::Change, this, b.handler);
        shell::onValueChange(bar, &HScrollBar::Scroll, this, b.handler);
    }
}

void frmTransmitter::LoadFr2() {
    QTableWidget* grid = buildGrid(2);
    const int halfControl = kTabs[2].columnWidths[3] / 2;

    const struct {
        int k;
        const BarDesign& bar;
        shell::Op (frmTransmitter::*handler)();
        HScrollBar*& member;
    } bars[] = {{28, kBarDeDly, &frmTransmitter::HScrl32_Change, HScrl32},
                {33, kBarDeTop, &frmTransmitter::HScrl34_Change, HScrl34},
                {35, kBarDeCnt, &frmTransmitter::HScrl36_Change, HScrl36},
                {37, kBarDeLin, &frmTransmitter::HScrl38_Change, HScrl38}};
    for (const auto& b : bars) {
        HScrollBar* bar = b.member = makeBar(b.bar);
        grid->setCellWidget(gridRowOf(b.k), 3, controlCell({bar}, kCellMargin));
        shell::onValueChange(bar, &HScrollBar::Change, this, b.handler);
        shell::onValueChange(bar, &HScrollBar::Scroll, this, b.handler);
    }

    // The number boxes, from the middle of the cell; DE_DLY's stays empty until the first refresh.
    const struct {
        int k;
        const char* name;
        QLineEdit*& member;
    } boxes[] = {{29, "txt33", txt33},
                 {36, "txt37", txt37},
                 {38, "txt39", txt39},
                 {40, "txt3B", txt3B},
                 {42, "txt3D", txt3D}};
    for (const auto& [k, name, member] : boxes) {
        auto* box = member = makeNumberBox(name);
        if (k != 29) box->setText(QStringLiteral("0"));
        grid->setCellWidget(gridRowOf(k), 3, controlCell({box}, halfControl));
    }
}

} // namespace transmitter
