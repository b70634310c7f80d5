/*
 * Builds and runs the editor window for the old laser driver. A top row holds the serial box and
 * five buttons. Below it, a frame holds a grid with one ucBitsField row per kOldRows entry,
 * showing its address, its name, and either a state text or a read-only value box with a bar. A
 * bit click lands in ucBitsField2_ClickBit, which updates the state text, merges a bit row into
 * its owning row, or moves the row's bar, whose handler barMoved writes the row and its owner.
 * applyRows sets every row and then refreshes each one, and SetToTable, the opening read, Default
 * Settings and RestoreFrM all go through it. Load writes composedImage to the card and, unless
 * that image clears the registers, reads it back to check and show it.
 */
#include "frmLaser.h"

#include "colors.h"
#include "command_gate.h"
#include "device_link.h"
#include "editor_window.h"
#include "h_scroll_bar.h"
#include "laser_serial.h"
#include "module_state.h"
#include "register_grid.h"
#include "twips.h"
#include "ucBitsField.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <string_view>

namespace laser {

namespace {

using controls::twipsToPixels;

// The window's design, in twips.
constexpr QSize kClient{11800, 9620};
// QRect values are left, top, width and height in twips, turned into pixels as each control is
// placed. The status box shares Load's left edge and starts 240 twips down, so it sits over the
// lower part of the button row.
constexpr QRect kLblCSerN{120, 75, 615, 255};
constexpr QRect kTxtSerial{795, 30, 795, 315};
constexpr QRect kCmdDefault{1680, 0, 1575, 375};
constexpr QRect kCmdPrevios{3315, 0, 1095, 375};
constexpr QRect kCmdRestore{4470, 0, 1215, 375};
constexpr QRect kCmdLoad{5745, 0, 975, 375};
constexpr QRect kCmdRead{6780, 0, 975, 375};
constexpr QRect kTxtMsg{5745, 240, 1095, 315};
constexpr QPoint kFraReg{120, 480};

// The grid inside its frame.
constexpr int kGridRows = kOldRowCount + 1;
// Twips as well: kFirstColumn is the least Address column width, and kControlColumn is the grid
// column that holds each row's state text or value pair.
constexpr int kFirstColumn = 400;
constexpr int kLowestRowHeight = 250;
constexpr int kCellMargin = 50;
constexpr int kValueBoxWidth = 525;
constexpr int kValueBoxHeight = 285;
constexpr int kBarHeight = 255;
constexpr int kControlColumn = 3;

// Precondition: i lies in 0 to kOldRowCount - 1; ucBitsField2_ClickBit checks this before calling.
const OldLaserRow& rowOf(int i) {
    return kOldRows[static_cast<size_t>(i)];
}

// True when any character of the row's bit pattern marks an editable bit; ucBitsField2_ClickBit
// merges only such bit rows into their owner.
bool hasEditableBit(const OldLaserRow& r) {
    return std::string_view(r.bits).find(kBitEditable) != std::string_view::npos;
}

} // namespace

frmLaser::frmLaser(QWidget* parent) : LaserEditor(kName, QStringLiteral("Laser Driver "), parent) {
    // The element array must exist before LoadFrReg, which creates every row element through it.
    m_rows = new ucBitsFieldArray(QStringLiteral("ucBitsField2"), this);
    shell::onValueChange(m_rows, &ucBitsFieldArray::ClickBit, this, &frmLaser::ucBitsField2_ClickBit);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twipsToPixels(kClient));
    setCentralWidget(client);
    buildTopRow(client);
    fraReg = new QFrame(client);
    fraReg->setObjectName(QStringLiteral("fraReg"));
    // Kept hidden while LoadFrReg fills it and the buttons get their states; it is shown just
    // before the window is sized and placed.
    fraReg->hide();
    LoadFrReg();
    buildFileMenu();
    shell::onCommand(mnuLoad, this, &frmLaser::mnuLoad_Click);

    // Without a card the settings are only edited; SavedSettings holds no copy.
    setCardButtonsEnabled(cardlink::state().Connected);
    fraReg->show();
    adjustSize();
    restorePosition();
}

frmLaser::~frmLaser() = default;

void frmLaser::buildTopRow(QWidget* client) {
    auto* lblCSerN = new QLabel(QStringLiteral("Serial #"), client);
    lblCSerN->setObjectName(QStringLiteral("lblCSerN"));
    lblCSerN->setGeometry(twipsToPixels(kLblCSerN));
    txtSerial = new QLineEdit(client);
    txtSerial->setObjectName(QStringLiteral("txtSerial"));
    txtSerial->setGeometry(twipsToPixels(kTxtSerial));
    lblCSerN->setBuddy(txtSerial); // the box is named by its caption

    // One table creates the five buttons, so each pointer member is set before the onCommand
    // connections below use it.
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
        QRect place;
    } buttons[] = {
        {&cmdDefault, "cmdDefault", "&Default Settings", kCmdDefault},
        {&cmdPrevios, "cmdPrevios", "&SaveToM", kCmdPrevios},
        {&cmdRestore, "cmdRestore", "&RestoreFrM", kCmdRestore},
        {&cmdLoad, "cmdLoad", kLoadCaption, kCmdLoad},
        {&cmdRead, "cmdRead", "&Read", kCmdRead},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), client);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setGeometry(twipsToPixels(b.place));
        *b.button = button;
    }
    // Default Settings, Load and Read are operations; SaveToM and RestoreFrM run at once.
    shell::onCommand(cmdDefault, this, &frmLaser::cmdDefault_Click);
    shell::onCommand(cmdPrevios, this, &frmLaser::cmdPrevios_Click);
    shell::onCommand(cmdRestore, this, &frmLaser::cmdRestore_Click);
    shell::onCommand(cmdLoad, this, &frmLaser::cmdLoad_Click);
    shell::onCommand(cmdRead, this, &frmLaser::cmdRead_Click);
    // RestoreFrM starts off; only cmdPrevios_Click turns it on, once a copy exists.
    cmdRestore->setEnabled(false);

    addStatusBox(client, kTxtMsg);
    // Comes after txtSerial is created, as the serial number handling is attached to that box.
    attachSerial();
}

// Lays out the frame and grid from the design size: the frame is 11800 - 240 = 11560 by 9620 - 480
// = 9140 twips and the grid 11560 by 9080. It then builds one element, address, name and control
// cell per row.
void frmLaser::LoadFrReg() {
    // The frame fills the window below the button row; the grid fills the frame.
    const QSize frameSize(kClient.width() - 2 * kFraReg.x(), kClient.height() - kFraReg.y());
    fraReg->setGeometry(twipsToPixels(QRect(kFraReg, frameSize)));
    const int gridWidth = frameSize.width();
    const int gridHeight = frameSize.height() - 60;
    // The first column at least as wide as its header.
    const int headerWidth = controls::pixelsToTwips(
        fontMetrics().horizontalAdvance(QString::fromLatin1(controls::kGridHeaders[0])) + 12);
    const int column0 = std::max(kFirstColumn, headerWidth);
    // With column0 at 400, (11560 - 460) / 3 + 100 = 3800, so the four columns are 400, 3800, 3700
    // and 3550 twips, 11450 in all, inside the 11560 grid.
    const int column1 = (gridWidth - (column0 + 60)) / 3 + 100;
    const int columns[] = {column0, column1, column1 - 100, column1 - 250};
    // Rows share the grid height less 80 twips over kGridRows + 1 slots; with kGridRows at 24, for
    // example, 9000 / 25 = 360 twips, and a row is never below 250.
    int h = (gridHeight - 80) / (kGridRows + 1);
    if (h <= kLowestRowHeight) h = kLowestRowHeight;

    FlexGrP = new QTableWidget(kGridRows, 4, fraReg);
    FlexGrP->setObjectName(QStringLiteral("FlexGrP"));
    FlexGrP->horizontalHeader()->hide();
    FlexGrP->verticalHeader()->hide();
    // The grid itself takes no edits, selection or focus; the cell widgets handle all input.
    FlexGrP->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FlexGrP->setSelectionMode(QAbstractItemView::NoSelection);
    FlexGrP->setFocusPolicy(Qt::NoFocus);
    FlexGrP->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed and normal cells alike on the button face.
    controls::setBackColor(FlexGrP, controls::syscolor::ButtonFace);
    controls::setBackColor(FlexGrP->viewport(), controls::syscolor::ButtonFace);
    FlexGrP->setGeometry(0, 0, twipsToPixels(gridWidth), twipsToPixels(gridHeight));
    for (int c = 0; c < 4; ++c)
        FlexGrP->setColumnWidth(c, twipsToPixels(columns[c]));
    // Row 0 is the header row, so data row i sits at grid row i + 1.
    controls::putHeaderRow(FlexGrP);
    for (int r = 0; r < kGridRows; ++r)
        FlexGrP->setRowHeight(r, twipsToPixels(h));

    for (int i = 0; i < kOldRowCount; ++i) {
        const OldLaserRow& r = rowOf(i);
        ucBitsField* element = m_rows->create(i, FlexGrP);
        for (int bit = 0; bit < 8; ++bit) {
            // The pattern is read from its end: its last character describes bit 0 and its first
            // bit 7. Hidden bits get no enable setting.
            const char look = r.bits[7 - bit];
            element->setBitIndex(bit);
            element->setBitVisible(look != kBitHidden);
            if (look != kBitHidden) element->setBitEnable(look == kBitEditable);
        }
        // Puts the element's current bit back at 0 after the loop left it at 7.
        element->setBitIndex(0);
        // Only whole-register rows show the byte's sum.
        if (!isWholeRegisterRow(i)) element->setFSum_Visible(false);
        auto* valueCell = new QWidget;
        auto* valueLayout = new QHBoxLayout(valueCell);
        valueLayout->setContentsMargins(twipsToPixels(kCellMargin), 0, 0, 0);
        valueLayout->addWidget(element, 0, Qt::AlignVCenter);
        // The stretch keeps the element at the cell's left, 50 twips in.
        valueLayout->addStretch(1);
        FlexGrP->setCellWidget(i + 1, 2, valueCell);

        FlexGrP->setItem(i + 1, 0, new QTableWidgetItem(QString::fromLatin1(r.address)));
        FlexGrP->setItem(i + 1, 1, new QTableWidgetItem(QString::fromLatin1(r.name)));
        // Every row starts at 0, so it shows its off text on the default background.
        if (r.textOff != nullptr) setStateText(i, QString::fromLatin1(r.textOff), false);
        if (r.pair.box != nullptr) buildValuePair(i);
    }
    FlexGrP->setAccessibleName(QStringLiteral("Registers")); // no caption stands beside it
    controls::nameCells(FlexGrP);
}

void frmLaser::buildValuePair(int i) {
    const ValuePair& p = rowOf(i).pair;
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromLatin1(p.box));
    box->setFixedSize(twipsToPixels(QSize(kValueBoxWidth, kValueBoxHeight)));
    box->setReadOnly(true); // display only
    box->setFocusPolicy(Qt::NoFocus);
    auto* bar = new HScrollBar;
    bar->setObjectName(QString::fromLatin1(p.bar));
    bar->setRange(0, p.max);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setFixedHeight(twipsToPixels(kBarHeight));
    bar->setValue(0);
    // Both bar events run the same body. They are connected after setValue(0), so building runs no
    // handler.
    shell::onValueChange(bar, &HScrollBar::Change, this, [this, i] { barMoved(i); });
    shell::onValueChange(bar, &HScrollBar::Scroll, this, [this, i] { barMoved(i); });
    // Stored by row index so that setBar, barMoved and ucBitsField2_ClickBit can find the pair;
    // rows without a pair have no entry.
    m_boxes.insert(i, box);
    m_bars.insert(i, bar);
    box->setText(valueText(i, 0));

    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(twipsToPixels(kCellMargin), 0, twipsToPixels(kCellMargin), 0);
    layout->setSpacing(0);
    layout->addWidget(box, 0, Qt::AlignVCenter);
    layout->addWidget(bar, 1, Qt::AlignVCenter);
    FlexGrP->setCellWidget(i + 1, kControlColumn, cell);
}

ucBitsField* frmLaser::row(int i) const {
    return m_rows->at(i);
}

int frmLaser::rowValue(int i) const {
    return row(i)->ReadByte();
}

void frmLaser::setRowValue(int i, int v) {
    // Only the low byte is written, so 0x1A5 becomes 0xA5.
    row(i)->WriteByte(v & 0xFF);
}

OldRowValues frmLaser::rowValues() const {
    OldRowValues values{};
    for (int i = 0; i < kOldRowCount; ++i)
        values[static_cast<size_t>(i)] = rowValue(i);
    return values;
}

void frmLaser::setStateText(int i, const QString& text, bool pale) {
    controls::setCellText(FlexGrP, i + 1, kControlColumn, text);
    // Only rows marked coloured change background: the enabled colour when pale (the state bit
    // set), the default brush otherwise.
    if (rowOf(i).coloured)
        FlexGrP->item(i + 1, kControlColumn)
            ->setBackground(pale ? QBrush(controls::toQColor(kEnabledColour)) : QBrush());
}

QString frmLaser::valueText(int i, int v) const {
    switch (rowOf(i).pair.text) {
    case ValueText::BiasCurrent:
        return TextTable1(v);
    case ValueText::ModulationCurrent:
        // The modulation table's second argument follows bit 6 of row 2: row 2 at 0x45 gives 3,
        // and at 0x05 gives 0.
        return TextTable2(v, (rowValue(2) & 64) != 0 ? 3 : 0);
    case ValueText::Decimal:
        break;
    }
    return QString::number(v);
}

void frmLaser::setBar(int i, int v) {
    // Precondition: row i has a bar, since for any other row QHash::value gives a null pointer.
    m_bars.value(i)->setValue(v);
}

void frmLaser::ucBitsField2_ClickBit(int Index) {
    if (Index < 0 || Index >= kOldRowCount) return;
    const OldLaserRow& r = rowOf(Index);
    const int value = rowValue(Index);

    if (r.textOn != nullptr) {
        // The state text follows the row's state bit, and a set bit also makes the cell pale.
        const bool set = (value & stateBitMask(Index)) != 0;
        setStateText(Index, QString::fromLatin1(set ? r.textOn : r.textOff), set);
    }
    if (Index == 1) {
        // "Range" also clears bit 7 of register 2, and picks the modulation current's table.
        setRowValue(2, (value & 64) + (rowValue(2) & 63));
        // Row 2's value box is redrawn from its low six bits, with the table the new bit 6 picks.
        m_boxes.value(2)->setText(valueText(2, rowValue(2) & 63));
        return;
    }
    if (!isWholeRegisterRow(Index) && r.pair.box == nullptr && hasEditableBit(r)) {
        // The row's masked bits replace the same bits of its owner, with 255 - mask keeping the
        // rest: mask 0x0C, row 0x04 and owner 0xF3 give 0x04 + 0xF3 = 0xF7.
        setRowValue(r.owner, (value & r.mask) + (rowValue(r.owner) & (255 - r.mask)));
        return;
    }
    if (r.pair.box != nullptr) {
        // A bar that moves runs its handler here, which writes the row (and its owning row).
        const int v = fieldValue(Index, value);
        setBar(Index, v);
        // The box is set here too, because an unchanged bar runs no handler; it reads the bar's
        // value as it now stands.
        m_boxes.value(Index)->setText(valueText(Index, m_bars.value(Index)->value()));
    }
}

void frmLaser::barMoved(int i) {
    const ValuePair& p = rowOf(i).pair;
    const int v = m_bars.value(i)->value();
    // The bar's value is shifted into the row's field: shift 2 and value 5 give 0x14.
    const int field = v << p.shift;
    if (isWholeRegisterRow(i)) {
        // A whole-register row keeps its p.keep bits and takes the field: keep 0x03 and row 0xFF
        // give 0x03 + 0x14 = 0x17.
        setRowValue(i, (rowValue(i) & p.keep) + field);
    } else {
        const OldLaserRow& r = rowOf(i);
        // A bit row holds the field alone; its masked bits then go into the owning row, as in
        // ucBitsField2_ClickBit.
        setRowValue(i, field);
        setRowValue(r.owner, (field & r.mask) + (rowValue(r.owner) & (255 - r.mask)));
    }
    m_boxes.value(i)->setText(valueText(i, v));
}

void frmLaser::applyRows(const OldRowValues& rows) {
    // All values are written before any refresh, because a refresh reads other rows (row 2's bit
    // 6, an owning row). The refreshes then run in row order, so a bit row's merge overwrites
    // those bits of its owner.
    for (int i = 0; i < kOldRowCount; ++i)
        setRowValue(i, rows[static_cast<size_t>(i)]);
    for (int i = 0; i < kOldRowCount; ++i)
        ucBitsField2_ClickBit(i);
}

bool frmLaser::SetToTable(const QByteArray& image) {
    const std::optional<OldRowValues> rows = rowsFromImage(image);
    // An image that rowsFromImage rejects changes no row.
    if (!rows) return false;
    applyRows(*rows);
    return true;
}

cardlink::LinkTask<bool> frmLaser::beginOpeningRead() {
    // Without a card there is no opening read. With one, the buttons and File Load and Read stay
    // off until endOpeningRead.
    if (!cardlink::state().Connected) co_return false;
    setButtonsEnabled(false);
    setFileLoadReadEnabled(false);
    co_return true;
}

cardlink::LinkTask<void> frmLaser::showOpeningSettings(cardlink::ReadReply settings) {
    // Only a whole image: a shorter reply would leave rows and registers disagreeing.
    SavedSettings = settings.holds(kOldImageLength) ? std::optional(settings.data) : std::nullopt;
    // A blank driver, or one that could not be read, shows the defaults; nothing is written.
    if (!SavedSettings || SavedSettings->at(0) == '\0')
        applyRows(kOldLaserDefaults);
    else
        SetToTable(*SavedSettings);
    co_return;
}

void frmLaser::endOpeningRead() {
    setButtonsEnabled(true);
    // After the blanket enable, RestoreFrM goes off again, so only SaveToM turns it on.
    cmdRestore->setEnabled(false);
    setFileLoadReadEnabled(true);
}

void frmLaser::setButtonsEnabled(bool enabled) {
    for (QPushButton* b : {cmdDefault, cmdPrevios, cmdRestore, cmdLoad, cmdRead})
        b->setEnabled(enabled);
}

shell::Op frmLaser::cmdLoad_Click() {
    // Writes the whole-register rows to the laser settings block. The status is kStatusReset when
    // the image clears the registers, Load OK only when a whole read-back matches, and Failure
    // otherwise.
    beginLoad();
    const QByteArray written = composedImage();
    co_await cardlink::deviceLink().WriteEEBlock(cardlink::selector::LaserSettings, written);
    QString status = QString::fromLatin1(kStatusReset);
    // A load that clears the registers is not read back.
    if (!clearsRegisters(written)) {
        const cardlink::ReadReply back = co_await readSettingsReply();
        // Only a whole image is compared and shown.
        const bool whole = back.holds(kOldImageLength);
        status = QString::fromLatin1(whole && loadReadBackMatches(written, back.data) ? kStatusLoadOk
                                                                                      : kStatusFailure);
        // The rows show what the card holds now, whether the check passed or not.
        if (whole) {
            SetToTable(back.data);
            // The rows show the read-back first, then a settle pause runs before the status.
            co_await cardlink::pause(kLoadSettleMs);
        }
    }
    // The status stays over Load for kLoadStatusMs before endLoad runs.
    co_await showStatus(status, cmdLoad, kLoadStatusMs);
    endLoad();
}

shell::Op frmLaser::mnuLoad_Click() {
    // Runs Load as if its button were clicked, through clickOrSayNoConnection.
    co_await shell::clickOrSayNoConnection(
        cmdLoad, [this] { return cmdLoad_Click(); }, this);
}

shell::Op frmLaser::cmdDefault_Click() {
    // All buttons are off during the pause, so no other command can start.
    setButtonsEnabled(false);
    applyRows(kOldLaserDefaults);
    co_await cardlink::pause(kDefaultSettleMs);
    // Load and Read too: the user sends the defaults with Load.
    setButtonsEnabled(true);
}

void frmLaser::cmdPrevios_Click() {
    setButtonsEnabled(false);
    // The copy is the composed image, the same bytes Load would send.
    SavedSettings = composedImage();
    // After the blanket disable, Default, RestoreFrM and SaveToM come back on, and Load and Read
    // only with a card.
    cmdDefault->setEnabled(true);
    cmdRestore->setEnabled(true);
    setCardButtonsEnabled(cardlink::state().Connected);
    cmdPrevios->setEnabled(true);
}

void frmLaser::cmdRestore_Click() {
    // The buttons are off while the copy is spread over the rows.
    setButtonsEnabled(false);
    // No copy (an opening without a card): the rows stay as they are.
    if (SavedSettings) SetToTable(*SavedSettings);
    setButtonsEnabled(true);
}

shell::Op frmLaser::cardConnected() {
    // Only the buttons change; the rows are not read again.
    setCardButtonsEnabled(true);
    co_return;
}

} // namespace laser
