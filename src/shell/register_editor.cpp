/*
 * Builds the frame a register editor stands on, from its design record. The constructor makes the
 * rows' array, the top row and the File menu. The editor then adds its tabs through addTab,
 * addRowCells and addBar, and ends with finishLayout. Reads go through readRegisterImage, which
 * makes up to two ReadRegisters requests on the chip's selector and joins the replies into one
 * image for showImage. m_loadOnChange, kept from the box, decides whether writeOnChange sends
 * anything. Read and Load may save it, clear it while they run and restore it afterwards, as the
 * design says.
 */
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

// Added right of whichever reaches further, the tab strip or the box, and below the tab strip's
// bottom edge.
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
                  [this](int Index) { return ucBitsField1_ClickBit(Index); });

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    // The builder parents each control under m_client; the members keep them because the handlers
    // and setCardControlsEnabled use them.
    const EditorTopRow row = buildEditorTopRow(m_client, design.topRow);
    txtChSum = row.txtChSum;
    cmdSave = row.cmdSave;
    cmdLoad = row.cmdLoad;
    cmdRead = row.cmdRead;
    ChkChange = row.ChkChange;
    TabStrip1 = row.TabStrip1;
    txtMsg = row.txtMsg;
    onCommand(cmdSave, this, [this] { return cmdSave_Click(); });
    onCommand(cmdLoad, this, [this] { return cmdLoad_Click(); });
    onCommand(cmdRead, this, &RegisterEditor::cmdRead_Click);
    // The box's state, however it changed, is what the editor does.
    onValueChange(ChkChange, &QCheckBox::toggled, this, [this] { ChkChange_Click(); });

    // Adds a named menu action and wires its handler as a command, so the tests find the action by
    // its name.
    const auto item = [this](QMenu* menu, const char* name, const char* text, auto handler) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        onCommand(action, this, handler);
        return action;
    };
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuLoad = item(mnuFile, "mnuLoad", "&Load", &RegisterEditor::mnuLoad_Click);
    mnuRead = item(mnuFile, "mnuRead", "&Read", &RegisterEditor::mnuRead_Click);
    QAction* mnuClose = mnuFile->addAction(QStringLiteral("&Close"));
    mnuClose->setObjectName(QStringLiteral("mnuClose"));
    onCommand(mnuClose, this, &RegisterEditor::mnuClose_Click, Command::Closes);

    // This is the state only at construction; a later connect turns Read and Load on through
    // cardConnected.
    const bool connected = cardlink::state().Connected;
    cmdRead->setEnabled(connected);
    cmdLoad->setEnabled(connected);
}

RegisterEditor::~RegisterEditor() = default;

void RegisterEditor::finishLayout(int tabsMargin) {
    TabStrip1->setCurrentIndex(0);
    // A grid widened for this platform's font widens the tab strip with it.
    controls::fitTabsToGrids(TabStrip1, tabsMargin);
    // QRect::right() is left + width - 1, so adding 1 gives the edge just past the control: x 10
    // and width 100 give right() 109, so 110 is used.
    const int chkRight = controls::pixelsToTwips(ChkChange->geometry().right() + 1);
    const int tabsRight = controls::pixelsToTwips(TabStrip1->geometry().right() + 1);
    // With tabs ending at 6000 twips and the box at 5000, the client is 6000 + 240 = 6240 twips
    // wide.
    const int right = std::max(tabsRight, chkRight) + kMargin;
    m_client->setFixedSize(twipsToPixels(QSize(right, m_design.topRow.tabStrip.bottom() + 1 + kMargin)));
    adjustSize();
    // A stored value that is empty or no position (no comma) leaves the window where it is.
    placeEditorWindow(this, QString::fromLatin1(m_design.layoutSection));

    // m_loadOnChange is also set directly, because an already unticked box emits no toggled and
    // would leave the flag unchanged.
    ChkChange->setChecked(false);
    m_loadOnChange = false;
}

ucBitsField* RegisterEditor::row(int k) const {
    return m_rows->at(k);
}

int RegisterEditor::rowValue(int k) const {
    const ucBitsField* r = row(k);
    // An element that does not exist reads as 0, so rowValuesOf gives 0 in its place.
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
    // firstRow and lastRow are both included; when lastRow is below firstRow, no rows are built.
    for (int k = tab.firstRow; k <= tab.lastRow; ++k)
        buildRow(grid, k);
    // Fitting and naming come after all rows exist, so they cover every cell.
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
    // Single and page step are equal, so an arrow click and a trough click both move by step: with
    // step 4, either goes from 0 to 4.
    bar->setPageStep(step);
    bar->setFixedHeight(twipsToPixels(heightTwips));
    // The value is set after the range, so the bar starts at 0 within 0 to max.
    bar->setValue(0);
    return bar;
}

// Reading.

Op RegisterEditor::readChipOnOpening() {
    // The flag is set before the connection check, so an editor opened without a card never makes
    // its opening read later.
    if (m_openingReadDone) co_return;
    m_openingReadDone = true;
    if (!cardlink::state().Connected) co_return;
    // The controls stay off across the awaited reads, so neither Read, Load nor the box can be
    // used while a read is under way.
    setCardControlsEnabled(false);
    const std::optional<QByteArray> image = co_await readRegisterImage();
    if (image) co_await showImage(*image);
    setCardControlsEnabled(true);
    if (!image && m_design.openingReadReportsFailure)
        co_await showStatus(QString::fromLatin1(kStatusFailure), cmdRead, m_design.readStatusMs);
}

cardlink::LinkTask<std::optional<QByteArray>> RegisterEditor::readRegisterImage(bool always) {
    cardlink::DeviceLink& link = cardlink::deviceLink();
    const cardlink::ReadReply first =
        co_await link.ReadRegisters(m_design.chip.selector, m_design.chip.firstReadCount);
    // No second request when the first one brought no complete bank, unless asked for both.
    if (!always && !m_design.chip.firstReplyComplete(first)) co_return std::nullopt;
    const cardlink::ReadReply second =
        co_await link.ReadRegisters(m_design.chip.selector, m_design.chip.secondReadCount);
    co_return m_design.chip.joinImage(first, second);
}

void RegisterEditor::setCardControlsEnabled(bool enabled) {
    cmdRead->setEnabled(enabled);
    cmdLoad->setEnabled(enabled);
    // Nor can the box be toggled meanwhile, so it always shows what the editor does.
    ChkChange->setEnabled(enabled);
}

Op RegisterEditor::cmdRead_Click() {
    const bool loadOnChange = m_loadOnChange;
    // While the flag is cleared, writeOnChange ends at once for the handlers that showImage runs,
    // so values read from the card are not written back to it.
    if (m_design.readAndLoadHoldWrites) m_loadOnChange = false;
    setCardControlsEnabled(false);
    const std::optional<QByteArray> image = co_await readRegisterImage();
    if (image) co_await showImage(*image);
    // Controls come back only after this pause and before the status is shown.
    co_await cardlink::pause(m_design.readSettleMs);
    // Load too, also while "Load Register On Change" is ticked.
    setCardControlsEnabled(true);
    co_await showStatus(QString::fromLatin1(image ? kStatusReadOk : kStatusFailure), cmdRead,
                        m_design.readStatusMs);
    // The saved value is restored as it was, since the box was disabled and could not be changed
    // meanwhile.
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
    // Gives endLoad the box's say from before Load cleared it.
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

cardlink::LinkTask<void> RegisterEditor::showStatus(QString text, QPushButton* over, int ms) {
    co_await showStatusOver(txtMsg, text, over, ms);
}

// Editing.

void RegisterEditor::ChkChange_Click() {
    // Only Qt::Checked counts; any other check state leaves edits local.
    m_loadOnChange = ChkChange->checkState() == Qt::Checked;
}

cardlink::LinkTask<void> RegisterEditor::writeOnChange(int reg, int value) {
    if (!m_loadOnChange) co_return;
    // Only the low byte is sent: 0x1A5 writes 0xA5.
    co_await cardlink::deviceLink().WriteRegister(m_design.chip.selector, reg,
                                                  QByteArray(1, static_cast<char>(value & 0xFF)));
}

cardlink::Awaited<void> RegisterEditor::setPosition(HScrollBar* bar, int value) {
    return setting([bar, value] {
        // While the thumb is held, the value is set with signals blocked so it is not seen as a
        // Scroll. Change is then emitted by hand, and only when the value actually moved, so an
        // unchanged value starts no handler.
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
    });
}

// The File menu, closing and focus.

Op RegisterEditor::mnuLoad_Click() {
    co_await clickOrSayNoConnection(cmdLoad, [this] { return cmdLoad_Click(); }, this);
}

Op RegisterEditor::mnuRead_Click() {
    co_await clickOrSayNoConnection(cmdRead, [this] { return cmdRead_Click(); }, this);
}

Op RegisterEditor::mnuClose_Click() {
    // The port is closed once the main loop's work, which may have it now, has ended.
    if (cardlink::hasDeviceLink()) co_await cardlink::deviceLink().closePortIfOpen();
    // Closes only after the port close has been awaited.
    close();
}

void RegisterEditor::closeEvent(QCloseEvent* event) {
    // Form_QueryUnload; the closing always goes on.
    m_loadOnChange = false;
    storeWindowPositionOf(this, QString::fromLatin1(m_design.layoutSection));
    // The editor's own closing step runs after its position is stored, and the close is accepted
    // in every case.
    closing();
    event->accept();
}

Op RegisterEditor::cardConnected() {
    // Only Load and Read come back; the box keeps its state.
    cmdLoad->setEnabled(true);
    cmdRead->setEnabled(true);
    co_return;
}

} // namespace shell
