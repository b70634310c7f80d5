#include "frmAD9888.h"

#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "digitiser_save_as.h"
#include "frmRLReg.h"
#include "h_scroll_bar.h"
#include "rlreg_logic.h"
#include "test_bars.h"
#include "text_combo_box.h"
#include "twips.h"
#include "ucBitsField.h"
#include "value_conversions.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace digitiser {

namespace {

using controls::twipsToPixels;

// The window's frame: the controls outside the grids (in twips) and how it reads the chip.
constexpr shell::RegisterEditorDesign kDesign{
    .name = frmAD9888::kName,
    .caption = "Trivelm Optimization",
    .layoutSection = frmAD9888::kLayoutSection,
    .chip = cardlink::kDigitiserChip,
    .topRow = {kDevAddrText, QRect(120, 120, 720, 480), QRect(840, 240, 1215, 285),
               QRect(2040, 120, 720, 480), QRect(2760, 240, 615, 285), QRect(3720, 240, 1095, 375),
               QRect(4920, 240, 855, 375), QRect(5880, 240, 735, 375), QPoint(6720, 240),
               QRect(4800, 480, 975, 330), QRect(240, 720, 7605, 6015)},
    .tabToolTip = "Addresses",
    .readStatusMs = kStatusShownMs,
    .readSettleMs = kReadSettleMs,
    // "Load Register On Change" keeps its say while Read and Load run.
    .readAndLoadHoldWrites = false,
    .openingReadReportsFailure = true,
    .loadDisablesFileMenu = false,
};

// Rows the handlers address by their part of a register.
constexpr int kPllHighRow = wholeRegisterRow(0x01);
constexpr int kPllLowRow = wholeRegisterRow(0x02);
constexpr int kVcoRow = rowOf(Refresh::VcoRange);
constexpr int kChargePumpRow = rowOf(Refresh::ChargePump);
constexpr int kBandwidthRow = rowOf(Refresh::Bandwidth);

// A typed divisor below this is no divisor (from it up to -1 both halves become 0).
constexpr int kLowestTypedDivisor = -2048;

// A number typed into a combo or the divisor box, read as a 16-bit integer: blanks around it, a
// fraction rounded half to even. Nothing for text that is no number (an empty box while the user
// retypes included) or lies outside the 16-bit range.
std::optional<int> typedNumber(const QString& text) {
    if (!cardlink::ReadsAsNumber(text)) return std::nullopt;
    const double value = cardlink::LeadingNumber(text);
    if (!std::isfinite(value) || value < -32768.5 || value > 32767.5) return std::nullopt;
    const qint64 n = cardlink::RoundHalfEven(value);
    if (n < -32768 || n > 32767) return std::nullopt;
    return static_cast<int>(n);
}

// tmrWait on a QTimer.
class RealWaitTimer : public WaitTimer {
public:
    RealWaitTimer() {
        m_timer.setInterval(kContrastStepGapMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (timeout) timeout();
        });
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<WaitTimer> makeWaitTimer() {
    return std::make_unique<RealWaitTimer>();
}

frmAD9888::frmAD9888(QWidget* parent) : RegisterEditor(kDesign, parent) {
    // The four tabs, each a frame with its grid; the first one shows.
    LoadFr1();
    LoadFr2();
    LoadFr3();
    LoadFr4();
    setWaitTimer(makeWaitTimer());
    connectHandlers();
    buildMenus();
    BrightReady = true;
    ContrastReady = true;
    finishLayout(8);
}

frmAD9888::~frmAD9888() = default;

void frmAD9888::buildMenus() {
    // The File menu is the frame's.
    QMenuBar* bar = menuBar();
    const auto item = [this](QMenu* menu, const char* name, const char* text, auto handler) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        shell::onCommand(action, this, handler);
        return action;
    };
    QMenu* mnuTools = bar->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    item(mnuTools, "mnuLRReg", "Load/Read &Register", &frmAD9888::mnuLRReg_Click);
    QMenu* mnuTests = bar->addMenu(QStringLiteral("&Tests"));
    mnuTests->setObjectName(QStringLiteral("mnuTests"));
    mnuTestBars = item(mnuTests, "mnuTestBars", "&Test&Bars", &frmAD9888::mnuTestBars_Click);
    mnuTestBars->setCheckable(true);
}

void frmAD9888::connectHandlers() {
    const auto onBar = [this](HScrollBar* b, auto change, auto scroll) {
        shell::onValueChange(b, &HScrollBar::Change, this, change);
        shell::onValueChange(b, &HScrollBar::Scroll, this, scroll);
    };
    onBar(HScrlPLL, &frmAD9888::HScrlPLL_Change, &frmAD9888::HScrlPLL_Change);
    for (int i = 0; i < static_cast<int>(kValueBars.size()); ++i) {
        const auto moved = [this, i] { return valueBarMoved(i); };
        onBar(m_rowBars[kValueBars[i].row], moved, moved);
    }
    for (int c = 0; c < 3; ++c) {
        onBar(
            m_rowBars[kGainRows[c]], [this, c] { return gainBarMoved(c, true); },
            [this, c] { return gainBarMoved(c, false); });
        onBar(
            m_rowBars[kOffsetRows[c]], [this, c] { return offsetBarMoved(c, true); },
            [this, c] { return offsetBarMoved(c, false); });
    }
    onBar(HScrlContrast, &frmAD9888::HScrlContrast_Change, &frmAD9888::HScrlContrast_Scroll);
    onBar(HScrlBritnes, &frmAD9888::HScrlBritnes_Change, &frmAD9888::HScrlBritnes_Scroll);

    const auto onCombo = [this](TextComboBox* combo, void (frmAD9888::*change)(),
                                shell::Op (frmAD9888::*click)()) {
        shell::onValueChange(combo, &TextComboBox::Change, this, change);
        shell::onValueChange(combo, &TextComboBox::Click, this, click);
    };
    onCombo(cbo03_1, &frmAD9888::cbo03_1_Change, &frmAD9888::cbo03_1_Click);
    onCombo(cbo03_2, &frmAD9888::cbo03_2_Change, &frmAD9888::cbo03_2_Click);
    onCombo(cbo15_2, &frmAD9888::cbo15_2_Change, &frmAD9888::cbo15_2_Click);
    shell::onValueChange(txtPLLc, &QLineEdit::textChanged, this, &frmAD9888::txtPLLc_Change);
}

RowValues frmAD9888::rowValues() const {
    return rowValuesOf<kRowCount>();
}

QByteArray frmAD9888::DigitizerLoadBlock() const {
    return loadBlock(rowValues());
}

shell::Op frmAD9888::cmdLoad_Click() {
    const bool loadOnChange = beginLoad();
    const QByteArray block = DigitizerLoadBlock();
    cardlink::DeviceLink& link = cardlink::deviceLink();
    co_await link.WriteEEBlock(cardlink::selector::Digitiser, block);
    const cardlink::ReadReply back =
        co_await link.ReadRegisters(cardlink::selector::Digitiser, cardlink::kDigitiserChip.firstReadCount);
    // The first reply holds the registers compared.
    if (back.ok() && cardlink::kDigitiserChip.loadReadBackMatches(back.data, block))
        co_await showStatus(QString::fromLatin1(kStatusLoadOk), cmdLoad, kStatusShownMs);
    else
        co_await shell::showMessage(QString::fromLatin1(kMsgLoadFailure), shell::MsgButtons::Ok, {},
                                    shell::MsgIcon::None, this);
    endLoad(loadOnChange);
}

cardlink::LinkTask<bool> frmAD9888::showImage(QByteArray image) {
    // Only a whole image: a part of one would leave rows, companions and check sum disagreeing.
    if (image.size() < kImageLength) co_return false;
    const bool saved = m_loadOnChange;
    m_loadOnChange = false; // nothing below writes to the card
    const auto values = rowsFromImage(image);
    for (int k = 0; k < kRowCount; ++k)
        if (values[k]) row(k)->WriteByte(*values[k]);
    // The colour bars step from the registers as read (the offsets unmasked).
    auto at = [&image](int reg) { return static_cast<int>(static_cast<quint8>(image.at(reg))); };
    LastRedGain = at(0x08);
    LastGreenGain = at(0x09);
    LastBlueGain = at(0x0A);
    LastRedOffset = at(0x0B);
    LastGreenOffset = at(0x0C);
    LastBlueOffset = at(0x0D);

    // Every row with companions brings them, and its whole-register row, into line.
    for (int k = kFirstRefreshedRow; k <= kLastRefreshedRow; ++k)
        co_await ucBitsField1_ClickBit(k);
    LastContrast = MinGain;
    LastBrightness = MinOffset;
    co_await shell::setting([this] { HScrlContrast->setValue(MinGain); });
    co_await shell::setting([this] { HScrlBritnes->setValue(MinOffset); });

    m_loadOnChange = saved;
    txtChSum->setText(cardlink::StrNumber(static_cast<qint64>(checkSum(image))));
    co_return true;
}

std::optional<int> frmAD9888::shownRegister(int reg) const {
    const int k = registerEditorIndex(reg);
    if (k < 0) return std::nullopt;
    return rowValue(k);
}

cardlink::LinkTask<void> frmAD9888::followRegister(int reg, int value) {
    // The register's rows first (all of them, for a split register), so that the refresh below folds
    // the new bits, not the old ones, into the row that carries the whole register.
    if (registerEditorIndex(reg) >= 0) {
        const RowValues after = spreadRegister(rowValues(), reg, value);
        for (int k = 0; k < kRowCount; ++k)
            if (kRows[k].reg == reg) row(k)->WriteByte(after[k]);
    }
    // The register is on the chip already and the other registers did not change: the refresh only
    // brings the companions into line and writes nothing.
    const bool loadOnChange = m_loadOnChange;
    m_loadOnChange = false;
    for (int k = kFirstRefreshedRow; k <= kLastRefreshedRow && shell::isOpen(this); ++k)
        co_await ucBitsField1_ClickBit(k);
    if (shell::isOpen(this)) m_loadOnChange = loadOnChange;
}

shell::Op frmAD9888::ucBitsField1_ClickBit(int Index) {
    if (Index < 0 || Index >= kRowCount) co_return;
    const int v = rowValue(Index);
    if (Index < kFirstRefreshedRow || Index > kLastRefreshedRow) co_return;
    co_await refreshCompanions(Index, v);

    const RegisterRow& r = kRows[Index];
    if (r.merge != 0) {
        ucBitsField* holder = row(holderOf(Index));
        holder->WriteByte(mergedHolder(Index, v, holder->ReadByte()));
    }
    switch (r.write) {
    case Write::None:
        break;
    case Write::Row:
        co_await writeOnChange(r.reg, v);
        // The divisor's high half goes with its low half.
        if (Index == kPllHighRow) co_await writeOnChange(kRows[kPllLowRow].reg, rowValue(kPllLowRow));
        break;
    case Write::Holder:
        co_await writeOnChange(r.reg, rowValue(holderOf(Index)));
        break;
    }
}

cardlink::LinkTask<void> frmAD9888::refreshCompanions(int k, int v) {
    const RegisterRow& r = kRows[k];
    const auto number = [](int n) { return QString::number(n); };
    switch (r.refresh) {
    case Refresh::None:
        break;
    case Refresh::PllDivisor:
        txtPLLc->setText(number(pllDivisor(rowValue(kPllHighRow), rowValue(kPllLowRow))));
        co_await setPosition(HScrlPLL, txtPLLc->text().toInt());
        break;
    case Refresh::VcoRange:
        cbo03_1->setText(number((v / 64) & 3));
        break;
    case Refresh::ChargePump:
        cbo03_2->setText(number(v / 8));
        break;
    case Refresh::Phase:
        co_await setPosition(m_rowBars[k], v / 8);
        m_rowBoxes[k]->setText(number(v / 8));
        break;
    case Refresh::ValueBar:
        co_await setPosition(m_rowBars[k], v);
        break;
    case Refresh::Gain:
        CheckContr();
        GainsDirty = true;
        co_await setPosition(m_rowBars[k], v);
        break;
    case Refresh::Offset:
        CheckBri();
        OffsetsDirty = true;
        co_await setPosition(m_rowBars[k], v);
        break;
    case Refresh::Description:
        m_rowBoxes[k]->setText(QString::fromLatin1(descriptionOf(k, v)));
        break;
    case Refresh::SogThreshold:
        co_await setPosition(m_rowBars[k], (v / 8) & 31);
        m_rowBoxes[k]->setText(number(m_rowBars[k]->value()));
        break;
    case Refresh::Bandwidth: {
        // 00 comes as " 75 MHz", which matches no entry: the combo's handler puts the entry in.
        const QString entry =
            (v & 6) == 0 ? QStringLiteral(" 75 MHz") : QString::fromLatin1(kBandwidthEntries[(v & 6) / 2]);
        cbo15_2->setText(entry);
        break;
    }
    }
}

// The register value bars.

shell::Op frmAD9888::HScrlPLL_Change() {
    const int p = HScrlPLL->value();
    txtPLLc->setText(QString::number(p));
    if (p < kPllLimit) {
        row(kPllHighRow)->WriteByte(p / 16);
        row(kPllLowRow)->WriteByte(p % 16 * 16);
    }
    // Both halves, also at the end of the bar where the rows stay as they are.
    co_await writeOnChange(kRows[kPllHighRow].reg, rowValue(kPllHighRow));
    co_await writeOnChange(kRows[kPllLowRow].reg, rowValue(kPllLowRow));
}

shell::Op frmAD9888::valueBarMoved(int i) {
    const ValueBarRule& rule = kValueBars[i];
    ucBitsField* r = row(rule.row);
    r->WriteByte(m_rowBars[rule.row]->value() * rule.weight + (r->ReadByte() & rule.kept));
    if (rule.readout != nullptr) m_rowBoxes[rule.row]->setText(QString::number(r->ReadByte() / rule.weight));
    co_await writeOnChange(kRows[rule.row].reg, r->ReadByte());
}

// Contrast and brightness. Each colour bar steps its row by the distance it moved from its
// reference position; the master bars step all three rows together. Every position set below runs
// that bar's Change handler at once; the Ready and Dirty flags absorb those nested events.

int& frmAD9888::lastGain(int colour) {
    return colour == 0 ? LastRedGain : colour == 1 ? LastGreenGain : LastBlueGain;
}

int& frmAD9888::lastOffset(int colour) {
    return colour == 0 ? LastRedOffset : colour == 1 ? LastGreenOffset : LastBlueOffset;
}

bool frmAD9888::putInRange(int k, int value) {
    if (value < 0 || value > 255) return false;
    row(k)->WriteByte(value);
    return true;
}

void frmAD9888::CheckContr() {
    takeExtremes(kGainRows, MinGain, MaxGain);
}

void frmAD9888::CheckBri() {
    takeExtremes(kOffsetRows, MinOffset, MaxOffset);
}

void frmAD9888::takeExtremes(const std::array<int, 3>& rows, int& smallest, int& largest) const {
    const int values[] = {rowValue(rows[0]), rowValue(rows[1]), rowValue(rows[2])};
    smallest = *std::min_element(std::begin(values), std::end(values));
    largest = *std::max_element(std::begin(values), std::end(values));
}

shell::Op frmAD9888::gainBarMoved(int colour, bool change) {
    // Red's drag and the clicks of green and blue bring the master bar along.
    const bool resync = change == (colour != 0);
    const int k = kGainRows[colour];
    HScrollBar* own = m_rowBars[k];
    int& last = lastGain(colour);
    const int d = own->value() - last;
    if (change && GainsDirty) {
        // A gain row was set from elsewhere: this event only follows it.
        GainsDirty = false;
    } else if (d != 0) {
        const int value = rowValue(k);
        if (d > 0 ? value < kGainTop : value > 0) {
            putInRange(k, value + d);
            last = own->value();
            if (resync) {
                CheckContr();
                ContrastReady = false;
                co_await setPosition(HScrlContrast, d > 0 ? MaxGain : MinGain);
                LastContrast = d > 0 ? MaxGain : MinGain;
            }
        } else {
            co_await setPosition(own, last);
        }
    }
    m_rowBoxes[k]->setText(QString::number(rowValue(k)));
    co_await writeOnChange(kRows[k].reg, rowValue(k));
}

shell::Op frmAD9888::offsetBarMoved(int colour, bool change) {
    const int k = kOffsetRows[colour];
    HScrollBar* own = m_rowBars[k];
    HScrollBar* master = HScrlBritnes;
    int& last = lastOffset(colour);
    const int d = own->value() - last;
    if (change && OffsetsDirty) {
        OffsetsDirty = false;
    } else if (d != 0) {
        const int value = rowValue(k);
        if (d > 0 ? value < kOffsetTop : value > 0) {
            putInRange(k, value + d);
            last = own->value();
            if (change) {
                CheckBri();
                BrightReady = false;
                co_await setPosition(master, d > 0 ? MaxOffset : MinOffset);
                LastBrightness = d > 0 ? std::min(MaxOffset + d, kOffsetTop) : std::max(MinOffset + d, 0);
            } else {
                LastBrightness =
                    d > 0 ? std::min(LastBrightness + d, kOffsetTop) : std::max(LastBrightness + d, 0);
            }
            co_await setPosition(master, LastBrightness);
        } else {
            co_await setPosition(own, last);
        }
    }
    m_rowBoxes[k]->setText(QString::number(rowValue(k) / 2));
    co_await writeOnChange(kRows[k].reg, rowValue(k));
}

// A master bar with the rows it moves and the fields it steps them by. The fields are the window's
// own, so that what nested events change is seen at once.
struct frmAD9888::MasterBar {
    HScrollBar* bar;
    const std::array<int, 3>& rows;
    // The colour bars' reference fields, and what re-reads the extremes.
    int& (frmAD9888::*reference)(int colour);
    void (frmAD9888::*check)();
    int& last;
    bool& ready;
    int& dir;
    bool& dirty;
    const int& largest;
    const int& smallest;
    // A row steps up only from below top; its read-out shows the value divided by readoutDivisor;
    // a click that moves the bar by more than jump steps nothing.
    int top;
    int readoutDivisor;
    int jump;
};

frmAD9888::MasterBar frmAD9888::contrastBar() {
    return {.bar = HScrlContrast,
            .rows = kGainRows,
            .reference = &frmAD9888::lastGain,
            .check = &frmAD9888::CheckContr,
            .last = LastContrast,
            .ready = ContrastReady,
            .dir = ContrastDir,
            .dirty = GainsDirty,
            .largest = MaxGain,
            .smallest = MinGain,
            .top = kGainTop,
            .readoutDivisor = 1,
            .jump = 1};
}

frmAD9888::MasterBar frmAD9888::brightnessBar() {
    return {.bar = HScrlBritnes,
            .rows = kOffsetRows,
            .reference = &frmAD9888::lastOffset,
            .check = &frmAD9888::CheckBri,
            .last = LastBrightness,
            .ready = BrightReady,
            .dir = BrightDir,
            .dirty = OffsetsDirty,
            .largest = MaxOffset,
            .smallest = MinOffset,
            .top = kOffsetTop,
            .readoutDivisor = 2,
            .jump = 2};
}

cardlink::LinkTask<std::optional<int>> frmAD9888::distanceMoved(MasterBar m) {
    const int d = m.bar->value() - m.last;
    if (m.ready) co_return d;
    // A colour bar moved this bar: only take the new position.
    if (d != 0) co_await setPosition(m.bar, d > 0 ? m.largest : m.smallest);
    m.last = m.bar->value();
    m.ready = true;
    co_return std::nullopt;
}

cardlink::LinkTask<bool> frmAD9888::jumped(MasterBar m, int d) {
    if (d <= m.jump && d >= -m.jump) co_return false;
    // A jump steps nothing; the bar goes to the largest or smallest value.
    co_await setPosition(m.bar, d > 0 ? m.largest : m.smallest);
    m.last = m.bar->value();
    co_return true;
}

cardlink::LinkTask<void> frmAD9888::stepMaster(MasterBar m, int d, MasterEvent event, bool stepsWhenStill) {
    const bool click = event == MasterEvent::Change;
    if (d != 0 && d != m.dir) {
        (this->*m.check)();
        if (click && m.smallest != m.largest) m.dirty = true;
        m.dir = d;
    }
    if (d != 0 || stepsWhenStill) {
        if (click && m.dirty) {
            co_await setPosition(m.bar, d > 0 ? m.largest : m.smallest);
            m.dirty = false;
        }
        if (stepRows(m, d, d >= 0))
            m.last = m.bar->value();
        else
            co_await setPosition(m.bar, m.last);
    }
    co_await showRows(m);
}

bool frmAD9888::stepRows(const MasterBar& m, int d, bool up) {
    for (int k : m.rows)
        if (up ? rowValue(k) >= m.top : rowValue(k) <= 0) return false;
    for (int c = 0; c < 3; ++c)
        if (putInRange(m.rows[c], rowValue(m.rows[c]) + d)) (this->*m.reference)(c) = rowValue(m.rows[c]);
    return true;
}

cardlink::LinkTask<void> frmAD9888::showRows(MasterBar m) {
    for (int k : m.rows)
        m_rowBoxes[k]->setText(QString::number(rowValue(k) / m.readoutDivisor));
    for (int c = 0; c < 3; ++c)
        co_await setPosition(m_rowBars[m.rows[c]], rowValue(m.rows[c]));
}

shell::Op frmAD9888::HScrlContrast_Change() {
    const MasterBar m = contrastBar();
    const std::optional<int> moved = co_await distanceMoved(m);
    if (!moved) co_return;
    const int d = *moved;
    // While ticked, during a step or too soon after the last one: dropped.
    if (m_loadOnChange && (m_contrastStepRunning || tmrWait->isActive())) co_return;
    // The gate's time starts when this step's writes are done.
    const bool gated = m_loadOnChange;
    const QScopedValueRollback running(m_contrastStepRunning, gated);
    const auto startGate = qScopeGuard([this, gated] {
        if (gated) tmrWait->start();
    });
    if (co_await jumped(m, d)) co_return;
    co_await stepMaster(m, d, MasterEvent::Change, false);
}

shell::Op frmAD9888::HScrlContrast_Scroll() {
    const MasterBar m = contrastBar();
    // A drag standing still steps by 0: the gain bars' references become the gains.
    const std::optional<int> d = co_await distanceMoved(m);
    if (!d) co_return;
    co_await stepMaster(m, *d, MasterEvent::Scroll, true);
}

shell::Op frmAD9888::HScrlBritnes_Change() {
    const MasterBar m = brightnessBar();
    const std::optional<int> d = co_await distanceMoved(m);
    if (!d) co_return;
    if (co_await jumped(m, *d)) co_return;
    co_await stepMaster(m, *d, MasterEvent::Change, false);
}

shell::Op frmAD9888::HScrlBritnes_Scroll() {
    const MasterBar m = brightnessBar();
    const std::optional<int> d = co_await distanceMoved(m);
    if (!d) co_return;
    co_await stepMaster(m, *d, MasterEvent::Scroll, false);
}

void frmAD9888::tmrWait_Timer() {
    tmrWait->stop();
}

void frmAD9888::setWaitTimer(std::unique_ptr<WaitTimer> timer) {
    timer->timeout = [this] { tmrWait_Timer(); };
    tmrWait = std::move(timer);
}

// The combos and the typed PLL divisor. Their Change handlers only set rows (the row handler sets
// their texts too); a pick from a list also writes the register.

void frmAD9888::cbo03_1_Change() {
    const std::optional<int> n = typedNumber(cbo03_1->text());
    if (!n || *n < 0 || *n > 3) return; // no VCO range
    row(kVcoRow)->WriteByte(*n * 64 + (rowValue(kVcoRow) & 0x38));
}

shell::Op frmAD9888::cbo03_1_Click() {
    cbo03_1_Change();
    co_await writeOnChange(kRows[kVcoRow].reg, rowValue(kVcoRow));
}

void frmAD9888::cbo03_2_Change() {
    const std::optional<int> n = typedNumber(cbo03_2->text());
    if (!n || *n < 0 || *n > 7) return; // no charge pump
    row(kChargePumpRow)->WriteByte(*n * 8);
    row(kVcoRow)->WriteByte((rowValue(kVcoRow) & 0xC0) + rowValue(kChargePumpRow));
}

shell::Op frmAD9888::cbo03_2_Click() {
    cbo03_2_Change();
    co_await writeOnChange(kRows[kVcoRow].reg, rowValue(kVcoRow));
}

void frmAD9888::cbo15_2_Change() {
    const int i = cbo15_2->ListIndex();
    if (i < 0) {
        // No entry: the entry of the row's value takes the text's place (and runs this again).
        cbo15_2->setText(QString::fromLatin1(kBandwidthEntries[(rowValue(kBandwidthRow) / 2) & 3]));
        return;
    }
    row(kBandwidthRow)->WriteByte(i * 2);
    const int holder = holderOf(kBandwidthRow);
    row(holder)->WriteByte(mergedHolder(kBandwidthRow, rowValue(kBandwidthRow), rowValue(holder)));
}

shell::Op frmAD9888::cbo15_2_Click() {
    const int i = cbo15_2->ListIndex();
    if (i < 0) co_return;
    row(kBandwidthRow)->WriteByte(i * 2);
    const int holder = holderOf(kBandwidthRow);
    row(holder)->WriteByte(mergedHolder(kBandwidthRow, rowValue(kBandwidthRow), rowValue(holder)));
    co_await writeOnChange(kRows[holder].reg, rowValue(holder));
}

void frmAD9888::txtPLLc_Change() {
    const std::optional<int> n = typedNumber(txtPLLc->text());
    if (!n || *n < kLowestTypedDivisor || *n >= kPllLimit) return;
    // The bar stays and nothing is written: the rows reach the chip with their next write.
    const int divisor = std::max(*n, 0);
    row(kPllHighRow)->WriteByte(divisor / 16);
    row(kPllLowRow)->WriteByte(divisor % 16 * 16);
}

// The menus.

shell::Op frmAD9888::cmdSave_Click() {
    co_await SaveAsFromEditor(*this, cmdSave);
}

shell::Op frmAD9888::mnuLRReg_Click() {
    const QString name = QString::fromLatin1(frmRLReg::kName);
    // The editor waits until the dialog is closed.
    const QPointer<QDialog> dialog = qobject_cast<QDialog*>(shell::windowRegistry().window(name));
    if (dialog) co_await shell::runModal(*dialog);
}

shell::Op frmAD9888::mnuTestBars_Click() {
    co_await shell::toggleAllTestBars(this, mnuTestBars);
}

void frmAD9888::closing() {
    // The stacked test bars end with the window that opened them.
    shell::endAllTestBars();
}

} // namespace digitiser
