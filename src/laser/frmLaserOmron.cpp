/*
 * Builds and runs the editor window for the Omron laser driver. It has five tabs, each a grid of
 * ucBitsField elements with an address, a name, a caption and, on some rows, a code box or a
 * current box with its bar. The elements' values all come from one byte stream: stream() collects
 * the bytes of the byte elements, an edit is merged into a copy (mergeElement, placeCurrent), and
 * showStream writes every element the copy changes. Current bars and boxes follow each other
 * through currentBarMoved and currentBoxChanged, while the other code boxes only display
 * codeValue. Load writes loadBlock, reads the registers back to check and show them, then asks for
 * power to be reapplied.
 */
#include "frmLaserOmron.h"

#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "editor_window.h"
#include "h_scroll_bar.h"
#include "laser_serial.h"
#include "link_clock.h"
#include "module_state.h"
#include "omron_rows.h"
#include "register_grid.h"
#include "twips.h"
#include "ucBitsField.h"
#include "window_hold.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

namespace laser {

namespace {

using controls::twipsToPixels;

// The window's controls outside the tabs, in twips.
constexpr QRect kCmdDefault{240, 120, 1695, 375};
constexpr QRect kLblCSerN{4110, 180, 900, 285}; // its text ends 90 twips before the box
constexpr QRect kTxtSerial{5100, 150, 900, 315};
constexpr QRect kCmdLoad{9360, 120, 1335, 375};
constexpr QRect kCmdRead{10800, 120, 1335, 375};
constexpr QRect kTxtMsg{9360, 405, 1335, 300};
// Only the tab strip's position is fixed here; its size comes from the built tabs in the
// constructor.
constexpr QPoint kTabStripAt{240, 780};
// Each tab's frame, and the sizes the rows are laid out from.
constexpr QSize kFrame{12400, 6900};
// Twips inside each tab frame: the grid's offset and bottom margin, the cell margin, and the sizes
// of code boxes, current boxes and bars.
constexpr int kGridTop = 100;
constexpr int kGridLeft = 50;
constexpr int kGridBottomMargin = 80;
constexpr int kCellMargin = 50;
constexpr int kNumberBoxWidth = 400;
constexpr int kCurrentBoxWidth = 500;
constexpr int kBoxHeight = 285;
constexpr int kBarHeight = 255;
constexpr int kMargin = 240;

// Column widths of a grid of the given width, in twips: the Address column 500 wide, or as wide
// as its longest text needs in the face at hand; the others follow the Name column.
std::array<int, 4> columnWidths(int gridWidth, const QFont& face) {
    const QFontMetrics metrics(face);
    // Each text gets 12 pixels of slack before turning into twips, and the widest one wins over
    // 500.
    int w0 = 500;
    for (const char* text : {"Address", "56,57"})
        w0 = std::max(w0, controls::pixelsToTwips(metrics.horizontalAdvance(QString::fromLatin1(text)) + 12));
    // For gridWidth 12350 and w0 500, w1 = (12350 - 550) / 3 - 700 = 3233, so the columns are 500,
    // 3233, 4083 and 4333, 12149 twips in all.
    const int w1 = (gridWidth - (w0 + 50)) / 3 - 700;
    return {w0, w1, w1 + 850, w1 + 1100};
}

// A box for a current code: only digits, Backspace and Delete can be typed into it, and the caret
// goes to the end of the text when the box gets the focus.
class CurrentBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString t = event->text();
        // Only one-character key texts are filtered: anything but a digit, 8 or 127 is accepted
        // and dropped. Keys with no text or a longer text pass on.
        if (t.size() == 1) {
            const char16_t c = t.at(0).unicode();
            const bool passes = (c >= u'0' && c <= u'9') || c == 8 || c == 127;
            if (!passes) {
                event->accept();
                return;
            }
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        // Drops whatever selection the base focus handling made, then puts the caret after the
        // last character.
        deselect();
        setCursorPosition(static_cast<int>(text().size()));
    }
};

// The Control column's captions. Where a caption's words stand apart by a run of blanks
// ("Imax temperature     compensation") the caption shows on two lines, broken there, as the one
// continued in the next row does ("Imin temperature" / "compensation"); the item's text stays as it is.
class CaptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        // Static, so the pattern is built once. Three or more blanks between two non-blanks become
        // a line separator, while a single or double blank stays.
        static const QRegularExpression kLineGap(QStringLiteral("(?<=\\S) {3,}(?=\\S)"));
        return QStyledItemDelegate::displayText(value, locale)
            .replace(kLineGap, QString(QChar::LineSeparator));
    }
};

// A cell widget holding the widgets side by side from the cell's left edge, 50 twips in.
QWidget* cellOf(std::initializer_list<QWidget*> widgets, bool stretchLast) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(twipsToPixels(kCellMargin), 0, twipsToPixels(kCellMargin), 0);
    layout->setSpacing(twipsToPixels(kCellMargin));
    const QWidget* last = *(widgets.end() - 1);
    for (QWidget* w : widgets)
        layout->addWidget(w, w == last && stretchLast ? 1 : 0, Qt::AlignVCenter);
    if (!stretchLast) layout->addStretch(1);
    return cell;
}

// Follows the enum's order: Imax0 and every code declared after it get a bar and a CurrentBox in
// refreshCode.
bool isCurrent(Code code) {
    return code >= Code::Imax0;
}

QString boxName(Code code) {
    switch (code) {
    case Code::TcImax:
        return QStringLiteral("txtTC_MAX");
    case Code::TcImin:
        return QStringLiteral("txtTC_MIN");
    case Code::Iwf:
        return QStringLiteral("txtIWF");
    default:
        break;
    }
    const int c = static_cast<int>(code);
    // Other codes count from Imax0 or Imin0: the code two after Imax0 gives "txtIMAX2", and codes
    // from Imin0 on get txtIMIN names.
    return c < static_cast<int>(Code::Imin0)
               ? QStringLiteral("txtIMAX%1").arg(c - static_cast<int>(Code::Imax0))
               : QStringLiteral("txtIMIN%1").arg(c - static_cast<int>(Code::Imin0));
}

QString barName(Code code) {
    // Drops the "txt" prefix, so "txtIMAX2" gives "HScrlIMAX2".
    return QStringLiteral("HScrl") + boxName(code).mid(3);
}

} // namespace

frmLaserOmron::frmLaserOmron(QWidget* parent)
    : LaserEditor(kName, QStringLiteral("Omron Laser Driver "), parent) {
    // Created first, as each buildTab creates its elements through it.
    m_elements = new ucBitsFieldArray(QStringLiteral("ucBitsField1"), this);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    buildTopRow(client);
    buildFileMenu();
    shell::onCommand(mnuLoad, this, &frmLaserOmron::mnuLoad_Click);

    // Tabs are built in order 0 to 4, so each frame's tab index matches its t.
    LoadFr0();
    LoadFr1();
    LoadFr2();
    LoadFr3();
    LoadFr4();
    TabStrip1->setCurrentIndex(0);
    // The handlers follow the user only once every element exists.
    shell::onValueChange(m_elements, &ucBitsFieldArray::ClickBit, this,
                         &frmLaserOmron::ucBitsField1_ClickBit);
    // Each bar's code also keys its box, as buildCompanion stores both for every barred code.
    for (auto it = m_bars.constBegin(); it != m_bars.constEnd(); ++it) {
        const Code code = static_cast<Code>(it.key());
        shell::onValueChange(it.value(), &HScrollBar::Change, this, [this, code] { currentBarMoved(code); });
        shell::onValueChange(it.value(), &HScrollBar::Scroll, this, [this, code] { currentBarMoved(code); });
        // A clamped setText inside currentBoxChanged changes the text again, so the handler can
        // run nested on the clamped text.
        shell::onValueChange(m_codeBoxes.value(it.key()), &QLineEdit::textChanged, this,
                             [this, code] { currentBoxChanged(code); });
    }

    const bool connected = cardlink::state().Connected;
    setCardButtonsEnabled(connected);

    // The tab strip takes at least its minimum size hint, and the fixed client area wraps it with
    // 240 twips to its right and below.
    TabStrip1->resize(TabStrip1->sizeHint().expandedTo(TabStrip1->minimumSizeHint()));
    client->setFixedSize(TabStrip1->geometry().right() + 1 + twipsToPixels(kMargin),
                         TabStrip1->geometry().bottom() + 1 + twipsToPixels(kMargin));
    adjustSize();
    // A stored value without a "," (or without numbers) is no position: the window stays put.
    restorePosition();
}

frmLaserOmron::~frmLaserOmron() = default;

void frmLaserOmron::buildTopRow(QWidget* client) {
    cmdDefault =
        add(new QPushButton(QStringLiteral("&Default Settings"), client), QStringLiteral("cmdDefault"));
    cmdDefault->setGeometry(twipsToPixels(kCmdDefault));
    shell::onCommand(cmdDefault, this, &frmLaserOmron::cmdDefault_Click);
    cmdLoad = add(new QPushButton(QString::fromLatin1(kLoadCaption), client), QStringLiteral("cmdLoad"));
    cmdLoad->setGeometry(twipsToPixels(kCmdLoad));
    shell::onCommand(cmdLoad, this, &frmLaserOmron::cmdLoad_Click);
    cmdRead = add(new QPushButton(QStringLiteral("&Read"), client), QStringLiteral("cmdRead"));
    cmdRead->setGeometry(twipsToPixels(kCmdRead));
    shell::onCommand(cmdRead, this, &frmLaserOmron::cmdRead_Click);

    lblCSerN = add(new QLabel(QStringLiteral("Serial #"), client), QStringLiteral("lblCSerN"));
    lblCSerN->setGeometry(twipsToPixels(kLblCSerN));
    // Right-aligned, so the caption ends next to its box.
    lblCSerN->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtSerial = add(new QLineEdit(client), QStringLiteral("txtSerial"));
    txtSerial->setGeometry(twipsToPixels(kTxtSerial));
    lblCSerN->setBuddy(txtSerial);
    TabStrip1 = add(new QTabWidget(client), QStringLiteral("TabStrip1"));
    TabStrip1->move(twipsToPixels(kTabStripAt));

    // The status text lies hidden along the lower edge of the button row.
    addStatusBox(client, kTxtMsg);
    // Comes after txtSerial is created, as the serial handling is attached to that box.
    attachSerial();
}

void frmLaserOmron::LoadFr0() {
    buildTab(0);
}
void frmLaserOmron::LoadFr1() {
    buildTab(1);
}
void frmLaserOmron::LoadFr2() {
    buildTab(2);
}
void frmLaserOmron::LoadFr3() {
    buildTab(3);
}
void frmLaserOmron::LoadFr4() {
    buildTab(4);
}

// The grid area is 12400 - 50 = 12350 by 6900 - 100 - 80 = 6720 twips, and the row height passed
// is (6720 - 100) / 13 = 509 twips.
void frmLaserOmron::buildTab(int t) {
    const OmronTab& tab = kOmronTabs[static_cast<size_t>(t)];
    auto* frame = add(new QWidget, QString::fromLatin1(tab.frame));
    TabStrip1->addTab(frame, QString::fromLatin1(tab.caption));

    // The grid inside its frame, its columns and rows from the frame's design size.
    const QSize gridSize(kFrame.width() - kGridLeft, kFrame.height() - kGridTop - kGridBottomMargin);
    QTableWidget* grid = controls::makeRegisterGrid(
        frame, tab.gridRows, columnWidths(gridSize.width(), font()), (gridSize.height() - 100) / 13,
        twipsToPixels(QPoint(kGridLeft, kGridTop)));
    grid->setObjectName(QString::fromLatin1(tab.grid));
    grid->setAccessibleName(QString::fromLatin1(tab.caption)); // named by its tab
    // Kept per tab so ucBitsField1_ClickBit can move the current cell of the grid that holds the
    // element.
    m_grids[static_cast<size_t>(t)] = grid;
    // Long descriptions wrap within their row.
    grid->setWordWrap(true);
    // Only column 3, the caption column, breaks wide blank runs into lines.
    grid->setItemDelegateForColumn(3, new CaptionDelegate(grid));
    frame->setMinimumSize(grid->geometry().bottomRight().x() + twipsToPixels(kGridLeft),
                          grid->geometry().bottomRight().y() + twipsToPixels(kGridBottomMargin));

    // Element indices are global across tabs: k runs over this tab's range, inclusive, and
    // omronGridRowOf gives its grid row.
    for (int k = tab.firstElement; k <= tab.lastElement; ++k) {
        const OmronRow& row = omronRow(k);
        const int r = omronGridRowOf(k);
        ucBitsField* e = m_elements->create(k, grid);
        controls::applyBitLooks(e, row.bits, isByteElement(k));
        grid->setCellWidget(r, 2, controls::valueCellOf(e));
        grid->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(omronAddress(k))));
        grid->setItem(r, 1, new QTableWidgetItem(QString::fromLatin1(row.name)));
        auto* text = new QTableWidgetItem(QString::fromLatin1(row.text));
        text->setTextAlignment(row.centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
        // The caption item stays even where buildCompanion puts a widget over column 3.
        grid->setItem(r, 3, text);
        buildCompanion(grid, k);
    }
    controls::nameCells(grid);
}

void frmLaserOmron::buildCompanion(QTableWidget* grid, int k) {
    const int r = omronGridRowOf(k);
    // Precondition: every row whose companion is not None has a code.
    const std::optional<Code> code = omronCodeOf(k);
    switch (omronRow(k).companion) {
    case Companion::None:
        return;
    case Companion::TcMaxBox:
    case Companion::TcMinBox:
    case Companion::IwfBox: {
        auto* box = add(new QLineEdit(QStringLiteral("0")), boxName(*code));
        box->setFixedSize(twipsToPixels(QSize(kNumberBoxWidth, kBoxHeight)));
        box->setAlignment(Qt::AlignRight);
        // A display: the code comes from the bits above it, and nothing reads the box back.
        box->setReadOnly(true);
        m_codeBoxes.insert(static_cast<int>(*code), box);
        grid->setCellWidget(r, 3, cellOf({box}, false));
        return;
    }
    case Companion::ImaxBar:
    case Companion::IminBar: {
        auto* box = add(new CurrentBox(QStringLiteral("0")), boxName(*code));
        box->setFixedSize(twipsToPixels(QSize(kCurrentBoxWidth, kBoxHeight)));
        auto* bar = add(new HScrollBar, barName(*code));
        // A current's bar spans 0 to kCurrentMax; its handlers are connected only in the
        // constructor, after every tab exists.
        bar->setRange(0, kCurrentMax);
        bar->setFixedHeight(twipsToPixels(kBarHeight));
        bar->setValue(0);
        m_codeBoxes.insert(static_cast<int>(*code), box);
        m_bars.insert(static_cast<int>(*code), bar);
        grid->setCellWidget(r, 3, cellOf({box, bar}, true));
        return;
    }
    }
}

ucBitsField* frmLaserOmron::element(int k) const {
    return m_elements->at(k);
}

Stream frmLaserOmron::stream() const {
    // One byte per entry of kByteElements, in that order; every edit starts from this stream.
    Stream s{};
    for (int i = 0; i < kStreamBytes; ++i)
        s[static_cast<size_t>(i)] =
            static_cast<quint8>(element(kByteElements[static_cast<size_t>(i)])->ReadByte());
    return s;
}

void frmLaserOmron::showStream(const Stream& s) {
    // Every element gets its value from the stream through elementValue, and only those that
    // differ are written.
    for (int k = 0; k < kElementCount; ++k) {
        const int v = elementValue(s, k);
        if (element(k)->ReadByte() != v) element(k)->WriteByte(v);
    }
}

void frmLaserOmron::ucBitsField1_ClickBit(int Index) {
    if (Index < 0 || Index >= kElementCount) return;
    // The clicked element's byte is merged into a fresh stream copy, and the copy is shown on
    // every element, so elements derived from the same bytes follow at once.
    const int b = element(Index)->ReadByte();
    // The element's value cell becomes the current cell of its own tab's grid.
    m_grids[static_cast<size_t>(omronTabOf(Index))]->setCurrentCell(omronGridRowOf(Index), 2);
    Stream s = stream();
    mergeElement(s, Index, b);
    showStream(s);
    // Only elements that carry part of a code refresh that code's box and bar.
    if (const std::optional<Code> code = omronCodeOf(Index)) refreshCode(*code);
}

void frmLaserOmron::refreshCode(Code code) {
    const int v = codeValue(stream(), code);
    QLineEdit* box = m_codeBoxes.value(static_cast<int>(code));
    // Non-current codes only show their number.
    if (!isCurrent(code)) {
        box->setText(QString::number(v));
        return;
    }
    HScrollBar* bar = m_bars.value(static_cast<int>(code));
    // A changed value runs currentBarMoved through the Change handler; the box then shows the
    // value the bar holds.
    bar->setValue(v);
    box->setText(QString::number(bar->value()));
}

void frmLaserOmron::currentBarMoved(Code code) {
    const int v = m_bars.value(static_cast<int>(code))->value();
    // Setting a different text also runs currentBoxChanged for this code before placeCode.
    m_codeBoxes.value(static_cast<int>(code))->setText(QString::number(v));
    placeCode(code, v);
}

void frmLaserOmron::currentBoxChanged(Code code) {
    QLineEdit* box = m_codeBoxes.value(static_cast<int>(code));
    const TypedCurrent typed = readCurrentText(box->text());
    // When readCurrentText gives a clampedText, the box takes that text in place of what was
    // typed.
    if (typed.clampedText) box->setText(*typed.clampedText);
    m_bars.value(static_cast<int>(code))->setValue(typed.value);
    placeCode(code, typed.value);
    // The caret goes back to the end after the text and bar updates.
    box->setCursorPosition(static_cast<int>(box->text().size()));
}

void frmLaserOmron::placeCode(Code code, int value) {
    // The value is placed into a stream copy, then every element follows the copy.
    Stream s = stream();
    placeCurrent(s, code, value);
    showStream(s);
}

bool frmLaserOmron::SetToTable(const QByteArray& settings) {
    // A settings image that streamFromReply rejects changes nothing and gives false. Otherwise
    // every element is shown and then refreshed, which also refreshes every code's box and bar.
    const std::optional<Stream> s = streamFromReply(cardlink::ReadReply::of(settings));
    if (!s) return false;
    showStream(*s);
    for (int k = 0; k < kElementCount; ++k)
        ucBitsField1_ClickBit(k);
    return true;
}

cardlink::LinkTask<bool> frmLaserOmron::beginOpeningRead() {
    // Pending events are handled before the connection state is read. The card buttons go on when
    // connected, and the returned flag decides whether the read runs.
    co_await cardlink::passPendingEvents();
    const bool begins = cardlink::state().Connected;
    if (begins) setCardButtonsEnabled(true);
    co_return begins;
}

cardlink::LinkTask<void> frmLaserOmron::showOpeningSettings(cardlink::ReadReply settings) {
    // A blank driver (first byte 0), no reply or an incomplete one: the defaults are shown, not written.
    if (settings.ok() && !settings.data.isEmpty() && settings.data.at(0) != '\0' && SetToTable(settings.data))
        co_return;
    co_await showDefaults();
}

void frmLaserOmron::setButtonsEnabled(bool enabled) {
    for (QPushButton* b : {cmdDefault, cmdLoad, cmdRead})
        b->setEnabled(enabled);
}

shell::Op frmLaserOmron::cmdLoad_Click() {
    beginLoad();
    // The block comes from the current stream, and the check compares the read-back against it.
    const QByteArray block = loadBlock(stream());
    cardlink::DeviceLink& link = cardlink::deviceLink();
    co_await link.WriteEEBlock(cardlink::selector::LaserSettings, block);
    const cardlink::ReadReply back = co_await link.ReadRegisters(cardlink::selector::LaserSettings, kSettingsReadCount);
    const bool loaded = readBackMatches(back, block);
    // The rows show what the card returned, also after a failed check.
    if (back.ok() && SetToTable(back.data)) co_await cardlink::pause(kLoadSettleMs);
    // The status follows the comparison even when the rows cannot show the reply.
    co_await shell::showStatusOver(txtMsg, QString::fromLatin1(loaded ? kStatusLoadOk : kStatusFailure), cmdLoad,
                                   kLoadStatusMs);
    endLoad();
    // After endLoad, a pause, then a message asks for power to be reapplied.
    co_await cardlink::pause(omron::kPowerMessageDelayMs);
    co_await shell::showMessage(QString::fromLatin1(omron::kMsgReapplyPower), shell::MsgButtons::Ok, {},
                                shell::MsgIcon::None, this);
}

shell::Op frmLaserOmron::mnuLoad_Click() {
    // Runs Load as if its button were clicked, through clickOrSayNoConnection.
    co_await shell::clickOrSayNoConnection(cmdLoad, [this] { return cmdLoad_Click(); }, this);
}

shell::Op frmLaserOmron::cmdDefault_Click() {
    co_await showDefaults();
}

cardlink::LinkTask<void> frmLaserOmron::showDefaults() {
    // Shared by Default Settings and by an opening read that finds no usable settings; the buttons
    // stay off through the settle pause.
    setButtonsEnabled(false);
    showStream(defaultStream());
    // The elements between the stream's two ends, which no refresh changes.
    for (int k = kPreambleElement + 1; k < kLastBitsElement; ++k)
        ucBitsField1_ClickBit(k);
    co_await cardlink::pause(omron::kDefaultSettleMs);
    // Default always comes back on; Load and Read only with a card.
    cmdDefault->setEnabled(true);
    setCardButtonsEnabled(cardlink::state().Connected);
}

} // namespace laser
