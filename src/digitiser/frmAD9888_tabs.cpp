// The four register tabs of the digitiser editor: a grid per tab with the columns "Address",
// "Name", "Value" and "Control", a bit-field row in each Value cell and the row's companions in its
// Control cell. Every row starts at 0; the register values arrive through showImage.

#include "frmAD9888.h"

#include "colors.h"
#include "h_scroll_bar.h"
#include "text_combo_box.h"
#include "twips.h"
#include "ucBitsField.h"
#include "widget_factories.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QTableWidget>

#include <string_view>

namespace digitiser {

namespace {

using controls::twipsToPixels;

// The value bars: range 0 to max, arrow and trough step, height in twips.
struct BarDesign {
    const char* name;
    int max;
    int step;
    int height;
};
constexpr BarDesign kBars[] = {
    {"HScrlPLL", kPllLimit, 1, 255}, {"HScrlPhA", 31, 1, 255},    {"HScrlClPl", 255, 1, 255},
    {"HScrlClDur", 255, 1, 255},     {"HScrlHsync", 255, 1, 255}, {"HScrlContrast", 255, 1, 220},
    {"HScrlCR", 255, 1, 220},        {"HScrlCG", 255, 1, 220},    {"HScrlCB", 255, 1, 220},
    {"HScrlBritnes", 255, 2, 200},   {"HScrlBrR", 255, 2, 220},   {"HScrlBrG", 255, 2, 220},
    {"HScrlBrB", 255, 2, 220},       {"HScrl10", 31, 1, 255},     {"HScrl11", 255, 1, 255},
    {"HScrl12", 255, 1, 255},        {"HScrl13", 255, 1, 255},
};

// The two colour blocks of tab 1: a master bar with its fixed label, then a bar per colour with its
// value box at its left, stacked under it.
struct ColourLine {
    const char* box;
    const char* bar;
    quint32 background;
    bool lightText; // the value shows in the window-background colour
};
struct ColourBlock {
    int firstRow; // the rows of the three colours
    const char* label;
    ColourLine master;
    ColourLine colours[3];
};
constexpr quint32 kRed = 0x0000FF;
constexpr quint32 kGreen = 0x00FF00;
constexpr quint32 kBlue = 0xFF0000;
constexpr ColourBlock kColourBlocks[] = {
    {kGainRows[0],
     "CNT",
     {"txtContrast", "HScrlContrast", controls::syscolor::Menu, false},
     {{"txtRedC", "HScrlCR", kRed, true},
      {"txtGreenC", "HScrlCG", kGreen, false},
      {"txtBlueC", "HScrlCB", kBlue, true}}},
    {kOffsetRows[0],
     "BRT",
     {"txtBrite", "HScrlBritnes", controls::syscolor::Menu, false},
     {{"txtRed", "HScrlBrR", kRed, true},
      {"txtGreen", "HScrlBrG", kGreen, false},
      {"txtBlue", "HScrlBrB", kBlue, true}}},
};

// Every bar a row or a colour block names has its design in kBars, so a misspelt name does not
// compile.
constexpr bool hasBarDesign(const char* name) {
    if (name == nullptr) return false;
    for (const BarDesign& b : kBars)
        if (std::string_view(b.name) == name) return true;
    return false;
}
constexpr bool everyBarHasItsDesign() {
    for (const RegisterRow& r : kRows) {
        const bool bar = r.refresh == Refresh::ValueBar || r.refresh == Refresh::SogThreshold ||
                         r.refresh == Refresh::Phase || (r.refresh == Refresh::PllDivisor && r.reg == 0x01);
        if (bar && !hasBarDesign(r.control)) return false;
    }
    for (const ColourBlock& block : kColourBlocks) {
        if (!hasBarDesign(block.master.bar)) return false;
        for (const ColourLine& line : block.colours)
            if (!hasBarDesign(line.bar)) return false;
    }
    return true;
}
static_assert(everyBarHasItsDesign());

// Design widths in twips.
constexpr int kColourBoxWidth = 400;
constexpr int kPhaseBoxWidth = 600;
constexpr int kSogBoxWidth = 495;
constexpr int kSmallBoxWidth = 855;
using shell::controlCell;
using shell::kCellMargin;
constexpr int kBlockSpacing = 10;
constexpr int kBoxHeight = 285;

constexpr char kVcoRanges[][2] = {"0", "1", "2", "3"};
constexpr char kChargePumps[][2] = {"0", "1", "2", "3", "4", "5", "6", "7"};

void paintBackground(QWidget* w, quint32 colour, QPalette::ColorRole role = QPalette::Base) {
    QPalette pal = w->palette();
    pal.setColor(role, controls::toQColor(colour));
    w->setPalette(pal);
}

QLineEdit* readOnlyBox(QLineEdit* box, Qt::Alignment align, bool framed) {
    box->setAlignment(align);
    box->setFrame(framed);
    box->setFixedHeight(twipsToPixels(kBoxHeight));
    return controls::displayBox(box);
}

} // namespace

HScrollBar* frmAD9888::makeBar(const char* name) {
    const BarDesign* d = std::find_if(std::begin(kBars), std::end(kBars),
                                      [name](const BarDesign& b) { return qstrcmp(b.name, name) == 0; });
    return addBar(name, d->max, d->step, d->height);
}

QTableWidget* frmAD9888::buildGrid(int t) {
    return addTab(kTabs[t], {}, [this](QTableWidget* grid, int k) { buildRow(grid, k); });
}

void frmAD9888::buildRow(QTableWidget* grid, int k) {
    const RegisterRow& r = kRows[k];
    const int gridRow = gridRowOf(k);
    ucBitsField* element = addRowCells(grid, gridRow, k, r.address, r.name, r.bits, r.readouts);
    if (r.nameColour != kGridTextColour)
        grid->item(gridRow, 1)->setForeground(controls::toQColor(r.nameColour));
    if (r.gridText != nullptr)
        grid->setItem(gridRow, 3, new QTableWidgetItem(QString::fromLatin1(r.gridText)));

    // The companions every tab builds the same way; tab 1's own are placed by LoadFr1.
    const int v = element->ReadByte();
    switch (r.refresh) {
    case Refresh::Description: {
        auto* box = m_rowBoxes[k] = add(new QLineEdit, r.control);
        readOnlyBox(box, Qt::AlignLeft, false);
        box->setText(QString::fromLatin1(descriptionOf(k, v)));
        grid->setCellWidget(gridRow, 3, controlCell({box}));
        break;
    }
    case Refresh::ValueBar: {
        auto* bar = m_rowBars[k] = makeBar(r.control);
        bar->setValue(v);
        grid->setCellWidget(gridRow, 3, controlCell({bar}));
        break;
    }
    case Refresh::SogThreshold: {
        auto* box = m_rowBoxes[k] = add(new QLineEdit, valueBarOf(k)->readout);
        box->setFixedWidth(twipsToPixels(kSogBoxWidth));
        box->setFixedHeight(twipsToPixels(kBoxHeight));
        auto* bar = m_rowBars[k] = makeBar(r.control);
        bar->setValue(v / 8);
        box->setText(QString::number(bar->value()));
        grid->setCellWidget(gridRow, 3, controlCell({box, bar}));
        break;
    }
    case Refresh::Bandwidth: {
        cbo15_2 = add(new TextComboBox, r.control);
        for (const char* entry : kBandwidthEntries)
            cbo15_2->addItem(QString::fromLatin1(entry));
        cbo15_2->setText(QString::fromLatin1(kBandwidthEntries[(v & 6) / 2]));
        grid->setCellWidget(gridRow, 3, controlCell({cbo15_2}));
        break;
    }
    case Refresh::PllDivisor:
        if (k == wholeRegisterRow(0x01)) {
            HScrlPLL = makeBar(r.control);
            grid->setCellWidget(gridRow, 3, controlCell({HScrlPLL}));
        }
        break;
    case Refresh::Phase: {
        auto* bar = m_rowBars[k] = makeBar(r.control);
        auto* box = m_rowBoxes[k] = add(new QLineEdit(QStringLiteral("0")), valueBarOf(k)->readout);
        box->setAlignment(Qt::AlignRight);
        box->setFixedWidth(twipsToPixels(kPhaseBoxWidth));
        box->setFixedHeight(twipsToPixels(kBoxHeight));
        bar->setValue(v / 8);
        grid->setCellWidget(gridRow, 3, controlCell({bar, box}));
        break;
    }
    case Refresh::Gain:
    case Refresh::Offset:
    case Refresh::VcoRange:
    case Refresh::ChargePump:
    case Refresh::None:
        break;
    }
}

void frmAD9888::LoadFr1() {
    QTableWidget* grid = buildGrid(0);

    // The typed PLL divisor beside the divisor's low half.
    txtPLLc = add(new QLineEdit, "txtPLLc");
    txtPLLc->setAlignment(Qt::AlignRight);
    txtPLLc->setToolTip(QStringLiteral("PLL1*16+PLL2/16"));
    txtPLLc->setFixedWidth(twipsToPixels(kSmallBoxWidth));
    txtPLLc->setFixedHeight(twipsToPixels(kBoxHeight));
    const int divisor = rowValue(1) * 16 + rowValue(2) / 16;
    txtPLLc->setText(QString::number(divisor));
    HScrlPLL->setValue(divisor);
    grid->setCellWidget(gridRowOf(2), 3, controlCell({txtPLLc}));

    // The VCO range and charge pump combos of 03H.
    const struct {
        int k;
        const char* name;
        const char (*entries)[2];
        int count;
        int value;
        TextComboBox*& member;
    } combos[] = {
        {3, "cbo03_1", kVcoRanges, 4, rowValue(3), cbo03_1},
        {4, "cbo03_2", kChargePumps, 8, rowValue(4), cbo03_2},
    };
    for (const auto& c : combos) {
        auto* combo = c.member = add(new TextComboBox, c.name);
        for (int i = 0; i < c.count; ++i)
            combo->addItem(QString::fromLatin1(c.entries[i]));
        combo->setFixedWidth(twipsToPixels(kSmallBoxWidth));
        combo->setText(QString::number(c.value));
        grid->setCellWidget(gridRowOf(c.k), 3, controlCell({combo}));
    }

    // The contrast and brightness blocks, each over the three rows of its colours.
    for (const ColourBlock& block : kColourBlocks) {
        HScrollBar*& masterBar = block.firstRow == kGainRows[0] ? HScrlContrast : HScrlBritnes;
        auto* cell = new QWidget;
        auto* lines = new QVBoxLayout(cell);
        lines->setContentsMargins(twipsToPixels(kCellMargin), twipsToPixels(kBlockSpacing),
                                  twipsToPixels(kCellMargin), 0);
        lines->setSpacing(twipsToPixels(kBlockSpacing));
        const ColourLine* all[] = {&block.master, &block.colours[0], &block.colours[1], &block.colours[2]};
        for (int i = 0; i < 4; ++i) {
            const ColourLine& line = *all[i];
            auto* box = add(new QLineEdit, line.box);
            box->setFixedWidth(twipsToPixels(kColourBoxWidth));
            paintBackground(box, line.background);
            if (line.lightText) {
                QPalette pal = box->palette();
                pal.setColor(QPalette::Text, controls::toQColor(controls::syscolor::Window));
                box->setPalette(pal);
            }
            auto* bar = makeBar(line.bar);
            if (i == 0) {
                masterBar = bar;
                // The master bar's fixed label.
                readOnlyBox(box, Qt::AlignCenter, false);
                box->setText(QString::fromLatin1(block.label));
            } else {
                readOnlyBox(box, Qt::AlignRight, true);
                const int k = block.firstRow + i - 1;
                m_rowBars[k] = bar;
                m_rowBoxes[k] = box;
                const int v = rowValue(k);
                bar->setValue(v);
                box->setText(QString::number(v));
            }
            // The block's cell spans its colours' rows: each line is named by what it sets, the master's
            // by its label, not all by the cell's first row.
            const QString lineName =
                QString::fromLatin1(i == 0 ? block.label : kRows[block.firstRow + i - 1].name);
            box->setAccessibleName(lineName);
            bar->setAccessibleName(lineName);
            box->setFixedHeight(bar->height());
            auto* lineLayout = new QHBoxLayout;
            lineLayout->setSpacing(twipsToPixels(kCellMargin));
            lineLayout->addWidget(box);
            lineLayout->addWidget(bar, 1);
            lines->addLayout(lineLayout);
        }
        lines->addStretch(1);
        grid->setSpan(gridRowOf(block.firstRow), 3, 3, 1);
        grid->setCellWidget(gridRowOf(block.firstRow), 3, cell);
    }
}

void frmAD9888::LoadFr2() {
    buildGrid(1);
}

void frmAD9888::LoadFr3() {
    buildGrid(2);
}

void frmAD9888::LoadFr4() {
    buildGrid(3);
}

} // namespace digitiser
