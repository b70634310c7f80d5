/*
 * Shows the card's monitor data in a table of one address column and sixteen byte columns, and
 * runs the card commands and file actions around it. Construction disables the main menu's monitor
 * item, and build() makes the controls once. readOnOpening() posts that build to a WorkInPauses
 * queue, so it runs during the pauses of the first read, ahead of the rows that readAndShow()
 * posts as chunks arrive. m_edidRaw is the state every action shares: readAndShow() replaces it
 * only on a complete read, while fillTable, save and print read from it. loadDefault() writes a
 * built-in block and then calls refresh(), which reads again through readAndShow() without the
 * queue.
 */
#include "frmReadEEMon.h"

#include "cell_names.h"
#include "colors.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmWait.h"
#include "link_clock.h"
#include "module_state.h"
#include "monitor_data.h"
#include "monitor_edid.h"
#include "shell_state.h"
#include "twips.h"
#include "whole_file.h"
#include "widget_factories.h"
#include "window_print.h"
#include "window_registry.h"
#include "window_roles.h"
#include "work_in_pauses.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace service {

namespace {

using controls::pixelsToTwips;
using controls::twipsToPixels;
using shell::MsgAnswer;
using shell::MsgButtons;
using shell::MsgIcon;

// The window's controls, in twips.
constexpr QRect kGrTable{120, 0, 9975, 2775};
constexpr QRect kCmdDefault{3360, 3000, 2415, 375};
constexpr QRect kCmdDefaultR{6240, 3000, 2175, 375};
constexpr QRect kCmdTransmit{5160, 2880, 2775, 375};
constexpr QRect kCmdClose{8880, 2880, 1215, 375};
constexpr QRect kTxtMsg{4200, 2760, 1935, 285};
constexpr QRect kLblCS{120, 3000, 1095, 285};
constexpr QRect kLblRCS{1260, 3000, 495, 285};
// The fixed client area; the table's 2775 twips leave the band from 2760 to 3375 for the buttons,
// labels and notice box below it.
constexpr QSize kClient{10215, 3495};
constexpr int kAddressColumnWidth = 855;
constexpr int kRowHeight = 240;
// One address column plus sixteen byte columns, so kColumns - 1 is the number of bytes per row: a
// 128-byte block fills 8 rows and two blocks fill 16.
constexpr int kColumns = 17;
constexpr quint32 kNoticeBackground = 0xFFFFC0; // light cyan

constexpr char kRefreshCommand[] = "CMDRRMON";
constexpr char kTransmitCommand[] = "CMDRTMIN";
// In Qt's dialog filter syntax ";;" separates the two entries.
constexpr char kFileFilter[] = "Monitor data (*.bin);;All files (*)";
constexpr char kDefaultSuffix[] = "bin";

// Every message constant and caption goes through this Latin-1 conversion.
QString latin(const char* text) {
    return QString::fromLatin1(text);
}

QString appTitle() {
    return shell::shellState().AppTitle;
}

// A name the user typed without an extension gets the monitor data files' one.
QString withDefaultSuffix(const QString& path) {
    // For example, "edid" becomes "edid.bin", "edid.dat" is kept, and an empty path (a cancelled
    // dialog) comes back empty.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + QLatin1Char('.') + latin(kDefaultSuffix);
}

// The whole data rows once the chunk that starts at `offset` has been read; 0 when none does.
int rowsAfterNextChunk(int offset) {
    // Only a chunk that starts exactly at offset counts. Its end divided by 16 bytes per row,
    // truncated, gives the rows then whole: offset 32 with length 32 ends at 64, giving 4. An
    // offset that no chunk starts at, such as the plan's end, falls through to 0.
    for (const cardlink::EdidChunk& chunk : cardlink::edidChunkPlan(2))
        if (chunk.offset == offset) return (chunk.offset + chunk.length) / (kColumns - 1);
    return 0;
}

} // namespace

// The object name comes from kName. The main menu's monitor item stays disabled until a close or
// the destructor enables it again.
frmReadEEMon::frmReadEEMon(QWidget* parent) : QMainWindow(parent) {
    setObjectName(latin(kName));
    setWindowTitle(QStringLiteral("Read Monitor Info"));
    controls::setEightPointFace(this);
    enableMonitorInfoItem(false);
}

void frmReadEEMon::build() {
    // A non-null grTable means the controls exist, so a second call does nothing.
    if (grTable != nullptr) return;
    // buildControls must come first, because layOutHeader sizes grTable's columns and
    // showEmptyRows writes to lblRCS.
    buildControls();
    buildMenus();
    layOutHeader();
}

frmReadEEMon::~frmReadEEMon() {
    enableMonitorInfoItem(true);
}

void frmReadEEMon::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    // Twips are converted to pixels here and at every geometry below.
    client->setFixedSize(twipsToPixels(kClient));

    grTable = new QTableWidget(client);
    grTable->setObjectName(QStringLiteral("grTable"));
    grTable->setAccessibleName(QStringLiteral("Monitor Data")); // no caption stands beside it
    controls::keepCellsNamed(grTable, {0, "Address"});
    grTable->setGeometry(twipsToPixels(kGrTable));
    grTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A minimum of 1 lets the computed narrow byte columns and 240-twip rows stand instead of
    // being raised to the style's minimum.
    grTable->horizontalHeader()->setMinimumSectionSize(1);
    grTable->horizontalHeader()->setFixedHeight(twipsToPixels(kRowHeight));
    grTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grTable->verticalHeader()->hide();
    grTable->verticalHeader()->setMinimumSectionSize(1);
    grTable->verticalHeader()->setDefaultSectionSize(twipsToPixels(kRowHeight));
    grTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grTable->setTabKeyNavigation(false); // Tab goes on to the buttons
    // There is no horizontal bar because layOutHeader computes the column widths to fit the
    // table's width, leaving room for the vertical bar.
    grTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Each button is placed at its design rectangle converted to pixels, then only widened, never
    // narrowed, to its size hint.
    const auto button = [&](const char* name, const char* text, const QRect& at, bool visible) {
        auto* b = new QPushButton(latin(text), client);
        b->setObjectName(latin(name));
        b->setGeometry(twipsToPixels(at));
        // The whole caption shows whatever the face.
        b->resize(std::max(b->width(), b->sizeHint().width()), b->height());
        // The two default buttons stay hidden until readOnOpening shows them according to the card
        // type.
        b->setVisible(visible);
        return b;
    };
    cmdDefault = button("cmdDefault", "Load Default EDID for &DVI", kCmdDefault, false);
    cmdDefaultR = button("cmdDefaultR", "Load Default EDID for R&GB", kCmdDefaultR, false);
    cmdTransmit = button("cmdTransmit", "Send to &Transmitter through Fiber", kCmdTransmit, false);
    cmdClose = button("cmdClose", "&Close", kCmdClose, true);
    shell::onCommand(cmdDefault, this, &frmReadEEMon::cmdDefault_Click);
    shell::onCommand(cmdDefaultR, this, &frmReadEEMon::cmdDefaultR_Click);
    shell::onCommand(cmdTransmit, this, &frmReadEEMon::cmdTransmit_Click);
    shell::onCommand(cmdClose, this, &frmReadEEMon::cmdClose_Click, shell::Command::Closes);

    lblCS = new QLabel(QStringLiteral("Control Sum"), client);
    lblCS->setObjectName(QStringLiteral("lblCS"));
    lblCS->setGeometry(twipsToPixels(kLblCS));
    lblCS->resize(std::max(lblCS->width(), lblCS->sizeHint().width()), lblCS->height());
    lblRCS = new QLabel(QStringLiteral("XX"), client);
    lblRCS->setObjectName(QStringLiteral("lblRCS"));
    lblRCS->setGeometry(twipsToPixels(kLblRCS));
    // At 15 twips per pixel the design gap between the two labels is 3 pixels. When lblCS was
    // widened into lblRCS, the value moves to 6 pixels past the caption's right edge.
    if (lblRCS->x() <= lblCS->geometry().right()) lblRCS->move(lblCS->geometry().right() + 6, lblRCS->y());

    // This is the notice box for loadDefault, which sizes, places, shows and hides it each time.
    txtMsg = controls::statusBox(kTxtMsg, kNoticeBackground, Qt::AlignLeft | Qt::AlignVCenter, client);
    adjustSize();
}

void frmReadEEMon::buildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* mnuFile = bar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    const auto item = [this](QMenu* menu, const char* name, const char* text, auto handler,
                             shell::Command command = shell::Command::Runs) {
        QAction* action = menu->addAction(latin(text));
        action->setObjectName(latin(name));
        shell::onCommand(action, this, handler, command);
    };
    item(mnuFile, "mnuSave", "&Save", &frmReadEEMon::mnuSave_Click);
    item(mnuFile, "mnuPrint", "&Print", &frmReadEEMon::mnuPrint_Click);
    item(mnuFile, "mnuExit", "E&xit", &frmReadEEMon::mnuExit_Click, shell::Command::Closes);
    // Refresh is an action on the bar itself. It stays disabled until readOnOpening has read, and
    // refresh() disables it while it runs.
    mnuRefresh = bar->addAction(QStringLiteral("&Refresh"));
    mnuRefresh->setObjectName(QStringLiteral("mnuRefresh"));
    mnuRefresh->setEnabled(false);
    shell::onCommand(mnuRefresh, this, &frmReadEEMon::mnuRefresh_Click);
}

// The table's first row, "Address" and the column numbers, is its header: it stays in place while
// the 16 rows of two blocks scroll. Data row r (from 1) is the table's row r - 1.
void frmReadEEMon::layOutHeader() {
    grTable->setColumnCount(kColumns);
    QStringList header{QStringLiteral("Address")};
    // The byte-column headings 0 to 15 use the same text form as the data cells.
    for (int i = 1; i < kColumns; ++i)
        header << edidByteText(static_cast<quint8>(i - 1));
    grTable->setHorizontalHeaderLabels(header);
    grTable->setColumnWidth(0, twipsToPixels(kAddressColumnWidth));
    // The columns share what the address column leaves, keeping room for the scroll bar that two
    // blocks need.
    const int scrollBar = pixelsToTwips(style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Example: a 16-pixel scroll bar at 15 twips per pixel is 240 twips, so (9975 - 855 - 100 -
    // 240) / 16 = 548 twips per column, with the remainder dropped.
    const int w = (kGrTable.width() - kAddressColumnWidth - 100 - scrollBar) / (kColumns - 1);
    for (int i = 1; i < kColumns; ++i)
        grTable->setColumnWidth(i, twipsToPixels(w));
    showEmptyRows();
}

void frmReadEEMon::showEmptyRows() {
    // clearContents drops the cells but keeps the header labels from layOutHeader. The same call
    // restores the table after a failed read when no data were kept.
    grTable->clearContents();
    grTable->setRowCount(edidDataRows({}));
    for (int r = 0; r < grTable->rowCount(); ++r)
        grTable->setItem(r, 0, addressCell({}));
    lblRCS->setText(edidControlSumText({}));
}

QTableWidgetItem* frmReadEEMon::addressCell(const QString& text) const {
    // The table takes ownership of each item once setItem stores it.
    auto* cell = new QTableWidgetItem(text);
    // The cell is enabled but not selectable, and drawn in the button colours, so the address
    // column reads as a fixed header that selection skips.
    cell->setFlags(Qt::ItemIsEnabled);
    cell->setBackground(palette().button());
    cell->setForeground(palette().buttonText());
    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return cell;
}

void frmReadEEMon::countRow(int r, int rows) {
    // Nothing happens when no progress window is up. The range is set on each call, so it follows
    // the latest row count.
    if (shell::frmWait* wait = shell::waitWindow()) {
        wait->raise();
        wait->ProgBar()->setRange(0, rows);
        wait->ProgBar()->setValue(r);
    }
}

void frmReadEEMon::showRow(int r, int rows, const QByteArray& data) {
    // The row count only grows here: a later call with a larger count extends the table, and an
    // earlier, smaller one never shrinks it.
    if (grTable->rowCount() < rows) grTable->setRowCount(rows);
    grTable->setItem(r - 1, 0, addressCell(edidRowAddressText(r)));
    for (int c = 1; c < kColumns; ++c) {
        // This is the byte index of column c in data row r: r = 2, c = 1 gives 16, and r = 8, c =
        // 16 gives 127, the last byte of one block. chunkRead posts a row only once all its 16
        // bytes are in soFar.
        const int at = (r - 1) * (kColumns - 1) + c - 1;
        auto* cell = new QTableWidgetItem(edidByteText(static_cast<quint8>(data.at(at))));
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grTable->setItem(r - 1, c, cell);
    }
}

void frmReadEEMon::fillTable() {
    // The row count is set exactly, so a table that held two blocks shrinks to one when one block
    // is kept.
    const int rows = edidDataRows(m_edidRaw);
    grTable->setRowCount(rows);
    for (int r = 1; r <= rows; ++r)
        showRow(r, rows, m_edidRaw);
    endTable();
}

void frmReadEEMon::endTable() {
    lblRCS->setText(edidControlSumText(m_edidRaw));
    // No current cell remains highlighted once the table is complete.
    grTable->setCurrentItem(nullptr);
}

cardlink::LinkTask<bool> frmReadEEMon::readAndShow(shell::WorkInPauses* display) {
    // While the opening reads, the progress window counts the rows being read, and each row shows
    // during the pauses of the read after the one that completed it.
    int rowsPosted = 0;
    // rowsPosted counts the rows queued for display and rowsCounted the progress ticks queued.
    // chunkRead captures both by reference, and they live in the coroutine frame across the read.
    int rowsCounted = 0;
    const auto chunkRead = [&](const QByteArray& soFar) {
        if (display == nullptr) return;
        // This is the total number of rows the read will bring, as far as soFar tells. It serves
        // as the bar's range and as the table size for each row.
        const int rows = edidRowsToRead(soFar);
        // Each row whose 16 bytes have all arrived is queued; with 48 bytes and rowsPosted 2, row
        // 3 is queued. The lambda copies soFar, so the row shows the bytes as of this chunk.
        for (; rowsPosted < static_cast<int>(soFar.size()) / (kColumns - 1); ++rowsPosted)
            display->post([this, r = rowsPosted + 1, rows, soFar] { showRow(r, rows, soFar); });
        // The rows the next read completes.
        const int next = rowsAfterNextChunk(static_cast<int>(soFar.size()));
        // Before the next read runs, the bar is advanced to the rows that read will complete,
        // capped at rows. After the last chunk, next is 0 and nothing is queued.
        for (; rowsCounted < std::min(next, rows); ++rowsCounted)
            display->post([r = rowsCounted + 1, rows] { countRow(r, rows); });
    };
    // The empty call queues the progress for the first chunk before any read. With no bytes, it
    // queues no rows.
    chunkRead({});
    const MonitorDataRead read = co_await ReadMonitorData(cardlink::deviceLink(), chunkRead);
    if (display != nullptr) display->flush();
    // The table has changed only when rows were posted. It is then redrawn from the kept data, or
    // emptied when none are kept.
    if (!read.complete) {
        // Rows shown while reading go: the table shows what it showed before.
        if (rowsPosted > 0) m_edidRaw.isEmpty() ? showEmptyRows() : fillTable();
        co_return false;
    }
    // The reading is kept only when it is complete. With a display the rows were already shown one
    // by one, so only the control sum remains; without one (refresh) the whole table is drawn now.
    m_edidRaw = read.data;
    if (display != nullptr)
        endTable();
    else
        fillTable();
    co_return true;
}

shell::Op frmReadEEMon::readOnOpening(std::function<void()> built) {
    // Only the first call does anything.
    if (m_openingDone) co_return;
    m_openingDone = true;
    // The window is built while the first read runs, and shows then.
    shell::WorkInPauses display;
    // This is posted before any row, so build() has made grTable before readAndShow's rows touch
    // it. built then lets the caller show the window.
    display.post([this, built] {
        build();
        if (built) built();
    });
    if (!cardlink::state().Connected) {
        // Without a connection the build still runs, but the commands stay hidden and Refresh
        // stays disabled.
        display.flush();
        co_return;
    }
    const bool whole = co_await readAndShow(&display);
    // Bit 0 of the card type decides: clear shows both default buttons and set hides them, so 2
    // shows them and 3 hides them. Refresh is enabled whether the read was whole or not.
    const bool transmitter = (cardlink::state().CardType & 1) == 0;
    cmdDefault->setVisible(transmitter);
    cmdDefaultR->setVisible(transmitter);
    mnuRefresh->setEnabled(true);
    if (!whole)
        co_await shell::showMessage(latin(kMsgReadIncomplete), MsgButtons::Ok, {}, MsgIcon::None, this);
}

shell::Op frmReadEEMon::mnuRefresh_Click() {
    co_await refresh();
}

cardlink::LinkTask<void> frmReadEEMon::refresh() {
    const cardlink::ModuleState& st = cardlink::state();
    // This runs before the connection check, whenever a link exists.
    if (cardlink::hasDeviceLink()) cardlink::deviceLink().setIdleTicks(0);
    // This early return leaves Refresh as it was. The later paths disable it and then enable it
    // again.
    if (!st.Connected) {
        co_await shell::showMessage(latin(kMsgNoConnectionRefresh), MsgButtons::Ok, appTitle(), MsgIcon::None,
                                    this);
        co_return;
    }
    mnuRefresh->setEnabled(false);
    // With bit 0 clear no command is sent, and the reading goes ahead as if the card had said
    // "OK".
    QByteArray reply = QByteArrayLiteral("OK");
    if (st.CardType & 1) {
        const cardlink::ReadReply answer =
            co_await cardlink::deviceLink().SendMonitorCommand(kRefreshCommand);
        // Only the first two reply bytes matter. A failed send becomes a single zero byte, which
        // matches neither "OK" nor "NO" and so gives kMsgNoData.
        reply = answer.failed ? QByteArray(1, '\0') : answer.data.left(2);
    }
    QString message = latin(kMsgNoData);
    if (reply == "OK") {
        const bool whole = co_await readAndShow(nullptr);
        message = latin(whole ? kMsgRefreshed : kMsgReadIncomplete);
    } else if (reply == "NO") {
        message = latin(kMsgCouldntRead);
    }
    co_await shell::showMessage(message, MsgButtons::Ok, {}, MsgIcon::None, this);
    mnuRefresh->setEnabled(true);
}

shell::Op frmReadEEMon::cmdDefault_Click() {
    co_await loadDefault(DefaultEdid::Dvi);
}

shell::Op frmReadEEMon::cmdDefaultR_Click() {
    co_await loadDefault(DefaultEdid::Rgb);
}

void frmReadEEMon::setDefaultButtonsEnabled(bool enabled) {
    cmdDefault->setEnabled(enabled);
    cmdDefaultR->setEnabled(enabled);
}

namespace {

// The main window's progress window while the writing runs: it goes also when the operation ends
// before the writing does (its window was closed meanwhile).
class WaitWindowShown {
public:
    // The progress window shown at construction is held by a QPointer, so window() gives null once
    // that window has been destroyed.
    WaitWindowShown() : m_wait(shell::showWaitWindow()) {}
    ~WaitWindowShown() { close(); }
    WaitWindowShown(const WaitWindowShown&) = delete;
    WaitWindowShown& operator=(const WaitWindowShown&) = delete;

    shell::frmWait* window() const { return m_wait.data(); }
    void close() {
        // std::exchange makes closeWaitWindow run at most once, whether close() is called or the
        // destructor runs.
        if (std::exchange(m_shown, false)) shell::closeWaitWindow();
    }

private:
    QPointer<shell::frmWait> m_wait;
    bool m_shown = true;
};

// A pass of the pending events after each chunk: the progress shows.
cardlink::LinkTask<void> showProgress() {
    // Pending events run here so the progress bar repaints between chunks.
    co_await cardlink::passPendingEvents();
}

} // namespace

cardlink::LinkTask<void> frmReadEEMon::loadDefault(DefaultEdid which) {
    // Both default buttons are disabled for the whole operation, and each co_return path below
    // enables them again.
    setDefaultButtonsEnabled(false);
    // The buttons come back once the last step is over; a window closed meanwhile has ended the operation.
    if (!cardlink::state().Connected) {
        co_await shell::showMessage(latin(kMsgNoConnectionLoad), MsgButtons::Ok, appTitle(), MsgIcon::None,
                                    this);
        setDefaultButtonsEnabled(true);
        co_return;
    }
    const QString sure = latin(which == DefaultEdid::Dvi ? kMsgSureDvi : kMsgSureRgb);
    // The && short-circuits, so Cancel at the first question skips the second.
    const bool goAhead = co_await shell::showMessage(sure, MsgButtons::OkCancel, {}, MsgIcon::Warning,
                                                     this) == MsgAnswer::Ok &&
                         co_await shell::showMessage(latin(kMsgAboutToLoad), MsgButtons::OkCancel, {},
                                                     MsgIcon::None, this) == MsgAnswer::Ok;
    if (!goAhead) {
        setDefaultButtonsEnabled(true);
        co_return;
    }

    // The wait window lives for this scope, so it also closes when the coroutine ends early.
    WaitWindowShown wait;
    if (shell::frmWait* w = wait.window()) {
        w->ProgBar()->setMaximum(7);
        w->ProgBar()->setValue(1);
    }
    txtMsg->setText(latin(shell::kNoticeLoading));
    // The notice box is widened to the text's width plus 12 pixels when that exceeds its design
    // width, and is set just right of cmdDefault.
    txtMsg->resize(std::max(twipsToPixels(kTxtMsg.width()),
                            txtMsg->fontMetrics().horizontalAdvance(txtMsg->text()) + 12),
                   txtMsg->height());
    txtMsg->raise();
    txtMsg->move(cmdDefault->x() + cmdDefault->width(), cmdDefault->y());
    txtMsg->show();
    // Pending events run here so the notice and the progress show before the writing starts.
    co_await cardlink::passPendingEvents();

    cardlink::MonitorWriteSteps steps;
    // Each chunk k raises the progress window and sets its bar to k; the step always returns true.
    steps.beforeChunk = [&wait](int k) {
        if (shell::frmWait* w = wait.window()) {
            w->raise();
            w->ProgBar()->setValue(k);
        }
        return true;
    };
    steps.afterChunk = showProgress;
    // A write whose link failed has run the link's error path (the windows close, or the card is
    // disconnected): nothing more is written.
    steps.writeFailed = [] { return !cardlink::state().Connected; };
    const cardlink::MonitorWriteEnding ending =
        co_await cardlink::WriteMonitorData(cardlink::deviceLink(), defaultEdidBlock(which), steps);
    // The wait window is closed before the messages that follow, so the destructor then finds
    // nothing to close.
    wait.close();
    txtMsg->hide();
    // The port is closed whatever the ending.
    co_await cardlink::deviceLink().closePortIfOpen();
    // Only a completed write is announced and followed by a refresh, which reads the card again
    // into the table.
    if (ending == cardlink::MonitorWriteEnding::Written) {
        co_await shell::showMessage(latin(kMsgDefaultLoaded), MsgButtons::Ok, {}, MsgIcon::None, this);
        co_await refresh();
    }
    setDefaultButtonsEnabled(true);
}

shell::Op frmReadEEMon::cmdTransmit_Click() {
    // The button is disabled while the command is sent, so the command cannot be sent twice at
    // once.
    cmdTransmit->setEnabled(false);
    co_await cardlink::deviceLink().SendMonitorCommand(kTransmitCommand);
    cmdTransmit->setEnabled(true);
}

shell::Op frmReadEEMon::mnuSave_Click() {
    // Only whole data make a monitor data file.
    if (!cardlink::isMonitorFileSize(m_edidRaw.size())) {
        co_await shell::showMessage(latin(kMsgNothingToSave), MsgButtons::Ok, {}, MsgIcon::None, this);
        co_return;
    }
    const QString title = latin(kTitleSave);
    const QString filter = latin(kFileFilter);
    const QString chosen = co_await shell::showSaveFile(title, latin(cardlink::kMonitorFileName), filter, this);
    // An empty name means the dialog was cancelled.
    if (chosen.isEmpty()) co_return;
    QString path = withDefaultSuffix(chosen);
    bool confirmed = false;
    // An existing file is replaced only on Yes. On No, a second dialog with no name filled in
    // offers another path; when that one exists too, No ends the save.
    if (QFileInfo::exists(path)) {
        confirmed = co_await mayReplace(path);
        if (!confirmed) {
            const QString noFile;
            const QString other = co_await shell::showSaveFile(title, noFile, filter, this);
            if (other.isEmpty()) co_return;
            path = withDefaultSuffix(other);
            if (QFileInfo::exists(path)) {
                if (!co_await mayReplace(path)) co_return;
                confirmed = true;
            }
        }
    }
    // The about-to-save question is asked only when no replace question was answered Yes, that is,
    // for a path that did not exist.
    if (!confirmed && co_await shell::showMessage(latin(kMsgAboutToSave) + path, MsgButtons::OkCancel, {},
                                                  MsgIcon::None, this) != MsgAnswer::Ok)
        co_return;
    // A successful write is announced, and the answer to that message is not used.
    if (co_await writeFile(path))
        co_await shell::showMessage(latin(kMsgSaved) + path, MsgButtons::OkCancel, {}, MsgIcon::None, this);
}

cardlink::LinkTask<bool> frmReadEEMon::mayReplace(QString path) {
    co_return co_await shell::showMessage(latin(kMsgFileExists) + path, MsgButtons::YesNo, {}, MsgIcon::None,
                                          this) == MsgAnswer::Yes;
}

cardlink::LinkTask<bool> frmReadEEMon::writeFile(QString path) {
    // The old file stays whole unless the new one is complete.
    const std::optional<QString> error = cardlink::writeWholeFile(path, m_edidRaw);
    // writeWholeFile gives no value on success and an error text otherwise. That text fills %2 of
    // the message, after the path in %1.
    if (!error) co_return true;
    co_await shell::showMessage(latin(kMsgNotSaved).arg(path, *error), MsgButtons::Ok, {}, MsgIcon::None,
                                this);
    co_return false;
}

shell::Op frmReadEEMon::mnuPrint_Click() {
    if (m_edidRaw.isEmpty()) {
        co_await shell::showMessage(latin(kMsgNothingToPrint), MsgButtons::Ok, {}, MsgIcon::None, this);
        co_return;
    }
    QPrinter printer;
    if (!co_await shell::showPrinterDialog(printer, this)) co_return;
    // The lines are made once and reused by each retry.
    const QList<PrintLine> lines = edidPrintLines(m_edidRaw);
    // Each failure is told; OK tries the page again, Cancel ends the printing.
    for (;;) {
        // A retry prints the whole list again.
        const shell::PrintResult printed = printLines(printer, lines);
        if (printed.end == shell::PrintEnd::Printed) co_return;
        const QString text = printed.end == shell::PrintEnd::FileNotSaved
                                 ? shell::printFileNotSavedMessage(printer.outputFileName(), printed.reason)
                                 : latin(kMsgPrinterUnusable);
        if (co_await shell::showMessage(text, MsgButtons::OkCancel, appTitle(), MsgIcon::None, this) != MsgAnswer::Ok)
            co_return;
    }
}

void frmReadEEMon::cmdClose_Click() {
    close();
}

void frmReadEEMon::mnuExit_Click() {
    close();
}

void frmReadEEMon::closeEvent(QCloseEvent* event) {
    // A close enables the main menu item again, and the destructor does the same, so either path
    // restores it.
    Form_QueryUnload();
    QMainWindow::closeEvent(event);
}

void frmReadEEMon::Form_QueryUnload() {
    enableMonitorInfoItem(true);
}

void frmReadEEMon::enableMonitorInfoItem(bool enabled) {
    // The method is static because it touches only the main window's shared menu item.
    shell::enableMainMenuItem(shell::SharedMenuItem::MonitorInfo, enabled);
}

} // namespace service
