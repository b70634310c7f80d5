#include "register_editor.h"

#include "busy_probe.h"
#include "command_gate.h"
#include "device_link.h"
#include "h_scroll_bar.h"
#include "module_state.h"
#include "register_chips.h"
#include "register_grid.h"
#include "twips.h"
#include "ucBitsField.h"
#include "window_hold.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

namespace shell {

namespace {

using controls::twipsToPixels;

constexpr int kMargin = 240; // round the tab strip, in twips

} // namespace

RegisterEditor::RegisterEditor(const RegisterEditorDesign& design, QWidget* parent)
    : QMainWindow(parent), m_design(design) {
    // The close handler runs once however the editor is made and however often it is closed.
    keepWindow(this);
    setObjectName(QString::fromLatin1(design.name));
    setWindowTitle(QString::fromLatin1(design.caption));
    controls::setEightPointFace(this);
    m_rows = new ucBitsFieldArray(QStringLiteral("ucBitsField1"), this);
    onValueChange(m_rows, &ucBitsFieldArray::ClickBit, this,
                  [this](int Index) { ucBitsField1_ClickBit(Index); });

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    const EditorTopRow row = buildEditorTopRow(m_client, design.topRow);
    txtChSum = row.txtChSum;
    cmdSave = row.cmdSave;
    cmdLoad = row.cmdLoad;
    cmdRead = row.cmdRead;
    ChkChange = row.ChkChange;
    TabStrip1 = row.TabStrip1;
    txtMsg = row.txtMsg;
    onCommand(cmdSave, this, [this] { cmdSave_Click(); });
    onCommand(cmdLoad, this, [this] { cmdLoad_Click(); });
    onCommand(cmdRead, this, &RegisterEditor::cmdRead_Click);
    // The box's state, however it changed, is what the editor does.
    onValueChange(ChkChange, &QCheckBox::toggled, this, [this] { ChkChange_Click(); });

    const auto item = [this](QMenu* menu, const char* name, const char* text,
                             void (RegisterEditor::*handler)()) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        onCommand(action, this, handler,
                  handler == &RegisterEditor::mnuClose_Click ? Command::Closes : Command::Runs);
        return action;
    };
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuLoad = item(mnuFile, "mnuLoad", "&Load", &RegisterEditor::mnuLoad_Click);
    mnuRead = item(mnuFile, "mnuRead", "&Read", &RegisterEditor::mnuRead_Click);
    item(mnuFile, "mnuClose", "&Close", &RegisterEditor::mnuClose_Click);

    const bool connected = cardlink::state().Connected;
    cmdRead->setEnabled(connected);
    cmdLoad->setEnabled(connected);
}

RegisterEditor::~RegisterEditor() = default;

void RegisterEditor::finishLayout(int tabsMargin) {
    TabStrip1->setCurrentIndex(0);
    // A grid widened for this platform's font widens the tab strip with it.
    controls::fitTabsToGrids(TabStrip1, tabsMargin);
    const int chkRight = controls::pixelsToTwips(ChkChange->geometry().right() + 1);
    const int tabsRight = controls::pixelsToTwips(TabStrip1->geometry().right() + 1);
    const int right = std::max(tabsRight, chkRight) + kMargin;
    m_client->setFixedSize(twipsToPixels(QSize(right, m_design.topRow.tabStrip.bottom() + 1 + kMargin)));
    adjustSize();
    // A stored value that is empty or no position (no comma) leaves the window where it is.
    placeEditorWindow(this, QString::fromLatin1(m_design.layoutSection));

    ChkChange->setChecked(false);
    m_loadOnChange = false;
}

ucBitsField* RegisterEditor::row(int k) const {
    return m_rows->at(k);
}

int RegisterEditor::rowValue(int k) const {
    const ucBitsField* r = row(k);
    return r == nullptr ? 0 : r->ReadByte();
}

// The tabs.

QTableWidget* RegisterEditor::addTab(const RegisterTab& tab, QPoint gridAt,
                                     const std::function<void(QTableWidget*, int)>& buildRow) {
    auto* frame = add(new QFrame, tab.frame);
    const int t = TabStrip1->addTab(frame, QString::fromLatin1(tab.caption));
    TabStrip1->setTabToolTip(t, QString::fromLatin1(m_design.tabToolTip));
    auto* grid = add(controls::makeRegisterGrid(frame, tab.gridRows, tab.columnWidths, tab.rowHeight, gridAt),
                     tab.grid);
    grid->setAccessibleName(QString::fromLatin1(tab.caption)); // named by its tab
    for (int k = tab.firstRow; k <= tab.lastRow; ++k)
        buildRow(grid, k);
    controls::fitTextColumns(grid);
    controls::nameCells(grid);
    return grid;
}

ucBitsField* RegisterEditor::addRowCells(QTableWidget* grid, int gridRow, int k, const char* address,
                                         const char* name, const char* bits, bool readouts) {
    // The bit-field row: which bits take part, which the user may toggle, which are marked read-only.
    ucBitsField* element = m_rows->create(k, grid);
    controls::applyBitLooks(element, bits, readouts);
    grid->setCellWidget(gridRow, 2, controls::valueCellOf(element));
    grid->setItem(gridRow, 0, new QTableWidgetItem(QString::fromLatin1(address)));
    grid->setItem(gridRow, 1, new QTableWidgetItem(QString::fromLatin1(name)));
    return element;
}

HScrollBar* RegisterEditor::addBar(const char* name, int max, int step, int heightTwips) {
    auto* bar = add(new HScrollBar, name);
    controls::holdRepeatsWhileBusy(bar);
    bar->setRange(0, max);
    bar->setSingleStep(step);
    bar->setPageStep(step);
    bar->setFixedHeight(twipsToPixels(heightTwips));
    bar->setValue(0);
    return bar;
}

// Reading.

void RegisterEditor::readChipOnOpening() {
    if (m_openingReadDone) return;
    m_openingReadDone = true;
    if (!cardlink::state().Connected) return;
    const WindowHold hold(this);
    setCardControlsEnabled(false);
    const cardlink::Waited<std::optional<QByteArray>> image = readRegisterImage();
    if (!image.windowOpen()) return;
    if (*image) SetToTable(**image);
    setCardControlsEnabled(true);
    if (!*image && m_design.openingReadReportsFailure)
        showStatus(QString::fromLatin1(kStatusFailure), cmdRead, m_design.readStatusMs).lastStep();
}

cardlink::Waited<std::optional<QByteArray>> RegisterEditor::readRegisterImage(bool always) {
    const WindowHold hold(this);
    cardlink::DeviceLink& link = cardlink::deviceLink();
    const auto none = [](const cardlink::ReadReply&) { return std::optional<QByteArray>(); };
    cardlink::Waited<cardlink::ReadReply> first =
        link.ReadRegistersWaiting(m_design.chip.selector, m_design.chip.firstReadCount);
    if (!first.windowOpen()) return std::move(first).map(none);
    // No second request when the first one brought no complete bank, unless asked for both.
    if (!always && !m_design.chip.firstReplyComplete(*first)) return std::move(first).map(none);
    cardlink::Waited<cardlink::ReadReply> second =
        link.ReadRegistersWaiting(m_design.chip.selector, m_design.chip.secondReadCount);
    return std::move(second).map(
        [&](const cardlink::ReadReply& reply) { return m_design.chip.joinImage(*first, reply); });
}

void RegisterEditor::setCardControlsEnabled(bool enabled) {
    cmdRead->setEnabled(enabled);
    cmdLoad->setEnabled(enabled);
    // Nor can the box be toggled meanwhile, so it always shows what the editor does.
    ChkChange->setEnabled(enabled);
}

void RegisterEditor::cmdRead_Click() {
    const WindowHold hold(this);
    const bool loadOnChange = m_loadOnChange;
    if (m_design.readAndLoadHoldWrites) m_loadOnChange = false;
    setCardControlsEnabled(false);
    const cardlink::Waited<std::optional<QByteArray>> image = readRegisterImage();
    if (!image.windowOpen()) return;
    if (*image) SetToTable(**image);
    if (!cardlink::pauseWaiting(m_design.readSettleMs).windowOpen()) return;
    // Load too, also while "Load Register On Change" is ticked.
    setCardControlsEnabled(true);
    if (!showStatus(QString::fromLatin1(*image ? kStatusReadOk : kStatusFailure), cmdRead,
                    m_design.readStatusMs)
             .windowOpen())
        return;
    if (m_design.readAndLoadHoldWrites) m_loadOnChange = loadOnChange;
}

bool RegisterEditor::beginLoad() {
    const bool loadOnChange = m_loadOnChange;
    if (m_design.readAndLoadHoldWrites) m_loadOnChange = false;
    setCardControlsEnabled(false);
    cmdLoad->setText(QStringLiteral("Loading"));
    if (m_design.loadDisablesFileMenu) {
        mnuLoad->setEnabled(false);
        mnuRead->setEnabled(false);
    }
    return loadOnChange;
}

void RegisterEditor::endLoad(bool loadOnChange) {
    cmdLoad->setText(QStringLiteral("&Load"));
    setCardControlsEnabled(true);
    if (m_design.loadDisablesFileMenu) {
        mnuLoad->setEnabled(true);
        mnuRead->setEnabled(true);
    }
    if (m_design.readAndLoadHoldWrites) m_loadOnChange = loadOnChange;
}

cardlink::Waited<void> RegisterEditor::showStatus(const QString& text, QPushButton* over, int ms) {
    return showStatusOverWaiting(txtMsg, text, over, ms);
}

// Editing.

void RegisterEditor::ChkChange_Click() {
    m_loadOnChange = ChkChange->checkState() == Qt::Checked;
}

cardlink::Waited<void> RegisterEditor::writeOnChange(int reg, int value) {
    if (!m_loadOnChange) return cardlink::Waited<void>("no write (Load Register On Change is off)");
    const WindowHold hold(this);
    return cardlink::deviceLink().WriteRegisterWaiting(m_design.chip.selector, reg,
                                                QByteArray(1, static_cast<char>(value & 0xFF)));
}

cardlink::Waited<void> RegisterEditor::setPosition(HScrollBar* bar, int value) {
    const WindowHold hold(this);
    if (bar->isSliderDown()) {
        // The bar would call this a Scroll while the user holds its thumb.
        const int before = bar->value();
        {
            const QSignalBlocker quiet(bar);
            bar->setValue(value);
        }
        if (bar->value() != before) emit bar->Change();
    } else {
        bar->setValue(value);
    }
    return cardlink::Waited<void>("a bar's position set, with its handler");
}

// The File menu, closing and focus.

void RegisterEditor::mnuLoad_Click() {
    const WindowHold hold(this);
    clickOrSayNoConnectionWaiting(
        cmdLoad, [this] { cmdLoad_Click(); }, this)
        .lastStep();
}

void RegisterEditor::mnuRead_Click() {
    const WindowHold hold(this);
    clickOrSayNoConnectionWaiting(
        cmdRead, [this] { cmdRead_Click(); }, this)
        .lastStep();
}

void RegisterEditor::mnuClose_Click() {
    // The port is closed once the main loop's work, which may have it now, has ended.
    const WindowHold hold(this);
    if (cardlink::hasDeviceLink()) cardlink::deviceLink().closePortIfOpen();
    close();
}

void RegisterEditor::closeEvent(QCloseEvent* event) {
    // Form_QueryUnload; the closing always goes on.
    m_loadOnChange = false;
    storeWindowPositionOf(this, QString::fromLatin1(m_design.layoutSection));
    closing();
    event->accept();
}

void RegisterEditor::cardConnected() {
    cmdLoad->setEnabled(true);
    cmdRead->setEnabled(true);
}

} // namespace shell
