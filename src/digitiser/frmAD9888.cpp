#include "frmAD9888.h"

#include "colors.h"
#include "device_link.h"
#include "dialogs.h"
#include "h_scroll_bar.h"
#include "module_state.h"
#include "settings_store.h"
#include "text_combo_box.h"
#include "twips.h"
#include "ucBitsField.h"
#include "value_conversions.h"
#include "window_registry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace digitiser {

namespace {

using controls::twipsToPixels;

// The window's controls outside the grids, in twips.
constexpr QRect kLblDevAddr{120, 120, 720, 480};
constexpr QRect kTxtDevAddr{840, 240, 1215, 285};
constexpr QRect kLblChSum{2040, 120, 720, 480};
constexpr QRect kTxtChSum{2760, 240, 615, 285};
constexpr QRect kCmdSave{3720, 240, 1095, 375};
constexpr QRect kCmdLoad{4920, 240, 855, 375};
constexpr QRect kCmdRead{5880, 240, 735, 375};
constexpr QPoint kChkChange{6720, 240};
constexpr QRect kTxtMsg{4800, 480, 975, 330};
constexpr QRect kTabStrip{240, 720, 7605, 6015};
constexpr int kMargin = 240;
constexpr int kFontHeight = 165; // the designs' 8-point face

constexpr char kDevAddrText[] = "1 0 0 1 1 0 0 0"; // the chip's bus address bits
constexpr char kFirstCheckSumText[] = "00";
constexpr quint32 kCheckSumBackground = 0xE0E0E0;
constexpr quint32 kStatusBackground = 0xFFFFC0;

// Windows the test-bar menus open together; closing the editor closes them when it opened them.
constexpr const char* kTestBarWindows[] = {"frmTest", "frmTestC", "frmTestG"};

void pause(int ms) {
    if (cardlink::hasDeviceLink()) cardlink::deviceLink().clock().pause(ms);
}

void setBackground(QWidget* w, quint32 colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, controls::toQColor(colour));
    pal.setColor(QPalette::Window, controls::toQColor(colour));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

frmAD9888::frmAD9888(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QStringLiteral("Trivelm Optimization"));
    QFont face = font();
    face.setPixelSize(std::max(8, twipsToPixels(kFontHeight)));
    setFont(face);
    m_rows = new ucBitsFieldArray(QStringLiteral("ucBitsField1"), this);
    connect(m_rows, &ucBitsFieldArray::ClickBit, this, &frmAD9888::ucBitsField1_ClickBit);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    buildTopRow(client);

    // The four tabs, each a frame with its grid; the first one shows.
    LoadFr1();
    LoadFr2();
    LoadFr3();
    LoadFr4();
    TabStrip1->setCurrentIndex(0);
    BrightReady = true;
    ContrastReady = true;

    const bool connected = cardlink::state().Connected;
    cmdRead->setEnabled(connected);
    cmdLoad->setEnabled(connected);

    const int chkRight = controls::pixelsToTwips(ChkChange->geometry().right() + 1);
    const int right = std::max(kTabStrip.right() + 1, chkRight) + kMargin;
    client->setFixedSize(twipsToPixels(QSize(right, kTabStrip.bottom() + 1 + kMargin)));
    adjustSize();
    restorePosition();

    ChkChange->setChecked(false);
    m_loadOnChange = false;
    cardlink::state().DevAddr = cardlink::selector::Digitiser;
}

frmAD9888::~frmAD9888() = default;

void frmAD9888::addControl(QWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    m_controls.insert(QString::fromLatin1(name), widget);
}

void frmAD9888::buildTopRow(QWidget* client) {
    auto* lblDevAddr = add(new QLabel(QStringLiteral(" Device Address:"), client), "lblDevAddr");
    lblDevAddr->setGeometry(twipsToPixels(kLblDevAddr));
    lblDevAddr->setWordWrap(true);
    auto* txtDevAddr = add(new QLineEdit(QString::fromLatin1(kDevAddrText), client), "txtDevAddr");
    txtDevAddr->setGeometry(twipsToPixels(kTxtDevAddr));
    txtDevAddr->setReadOnly(true);
    // Wide enough for the whole address in the face at hand.
    const int needed = txtDevAddr->fontMetrics().horizontalAdvance(txtDevAddr->text()) + 12;
    if (txtDevAddr->width() < needed) txtDevAddr->resize(needed, txtDevAddr->height());

    auto* lblChSum = add(new QLabel(QStringLiteral("Check Sum :"), client), "lblChSum");
    lblChSum->setGeometry(twipsToPixels(kLblChSum));
    // Never over the address box.
    if (lblChSum->x() <= txtDevAddr->geometry().right())
        lblChSum->setGeometry(
            lblChSum->geometry().adjusted(txtDevAddr->geometry().right() + 4 - lblChSum->x(), 0, 0, 0));
    lblChSum->setWordWrap(true);
    txtChSum = add(new QLineEdit(QString::fromLatin1(kFirstCheckSumText), client), "txtChSum");
    txtChSum->setGeometry(twipsToPixels(kTxtChSum));
    txtChSum->setReadOnly(true);
    setBackground(txtChSum, kCheckSumBackground);

    cmdSave = add(new QPushButton(QStringLiteral("&Save As"), client), "cmdSave");
    cmdSave->setGeometry(twipsToPixels(kCmdSave));
    cmdSave->setToolTip(QStringLiteral("Save current settings"));
    cmdLoad = add(new QPushButton(QStringLiteral("&Load"), client), "cmdLoad");
    cmdLoad->setGeometry(twipsToPixels(kCmdLoad));
    connect(cmdLoad, &QPushButton::clicked, this, &frmAD9888::cmdLoad_Click);
    cmdRead = add(new QPushButton(QStringLiteral("&Read"), client), "cmdRead");
    cmdRead->setGeometry(twipsToPixels(kCmdRead));
    connect(cmdRead, &QPushButton::clicked, this, &frmAD9888::cmdRead_Click);

    ChkChange = add(new QCheckBox(QStringLiteral("Load Register On Change"), client), "ChkChange");
    ChkChange->move(twipsToPixels(kChkChange));
    ChkChange->resize(ChkChange->sizeHint());
    connect(ChkChange, &QCheckBox::clicked, this, &frmAD9888::ChkChange_Click);

    TabStrip1 = add(new QTabWidget(client), "TabStrip1");
    TabStrip1->setGeometry(twipsToPixels(kTabStrip));

    // The status text lies hidden across the lower part of the button row.
    txtMsg = add(new QLineEdit(QString::fromLatin1(kStatusLoadOk), client), "txtMsg");
    txtMsg->setGeometry(twipsToPixels(kTxtMsg));
    txtMsg->setReadOnly(true);
    txtMsg->setAlignment(Qt::AlignCenter);
    txtMsg->setFocusPolicy(Qt::NoFocus);
    setBackground(txtMsg, kStatusBackground);
    txtMsg->hide();
}

ucBitsField* frmAD9888::row(int k) const {
    return m_rows->at(k);
}

int frmAD9888::rowValue(int k) const {
    const ucBitsField* r = row(k);
    return r == nullptr ? 0 : r->ReadByte();
}

RowValues frmAD9888::rowValues() const {
    RowValues values{};
    for (int k = 0; k < kRowCount; ++k)
        values[k] = rowValue(k);
    return values;
}

QByteArray frmAD9888::DigitizerLoadBlock() const {
    return loadBlock(rowValues());
}

void frmAD9888::restorePosition() {
    const auto stored = shell::SettingsStore().windowPosition(QString::fromLatin1(kLayoutSection));
    if (!stored) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QSize screenTwips = controls::pixelsToTwips(screen->geometry().size());
    const QSize windowTwips = controls::pixelsToTwips(frameGeometry().size());
    const QPoint at = controls::pixelsToTwips(pos());
    const shell::TwipsPosition p =
        shell::restoreEditorPosition(stored, {at.x(), at.y()}, {screenTwips.width(), screenTwips.height()},
                                     {windowTwips.width(), windowTwips.height()});
    move(twipsToPixels(QPoint(p.left, p.top)));
}

void frmAD9888::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_openingReadScheduled) {
        m_openingReadScheduled = true;
        QTimer::singleShot(0, this, &frmAD9888::readChipOnOpening);
    }
}

void frmAD9888::readChipOnOpening() {
    if (m_openingReadDone) return;
    m_openingReadDone = true;
    if (!cardlink::state().Connected) return;
    QPointer<frmAD9888> self(this);
    setCardControlsEnabled(false);
    cardlink::state().DevAddr = cardlink::selector::Digitiser;
    const std::optional<QByteArray> image = readRegisterImage();
    if (!alive(self)) return;
    if (image) SetToTable(*image);
    setCardControlsEnabled(true);
    if (!image) showStatus(QString::fromLatin1(kStatusFailure), cmdRead);
}

std::optional<QByteArray> frmAD9888::readRegisterImage() {
    QPointer<frmAD9888> self(this);
    cardlink::DeviceLink& link = cardlink::deviceLink();
    const cardlink::ReadReply first = link.ReadRegisters(cardlink::selector::Digitiser, kFirstReadCount);
    // No second request when the first one brought no complete bank.
    if (!alive(self) || !firstReplyComplete(first)) return std::nullopt;
    const cardlink::ReadReply second = link.ReadRegisters(cardlink::selector::Digitiser, kSecondReadCount);
    if (!alive(self)) return std::nullopt;
    return joinRegisterImage(first, second);
}

void frmAD9888::setCardControlsEnabled(bool enabled) {
    cmdRead->setEnabled(enabled);
    cmdLoad->setEnabled(enabled);
    // Nor can the box be toggled meanwhile, so it always shows what the editor does.
    ChkChange->setEnabled(enabled);
}

void frmAD9888::cmdRead_Click() {
    QPointer<frmAD9888> self(this);
    setCardControlsEnabled(false);
    cardlink::state().DevAddr = cardlink::selector::Digitiser;
    const std::optional<QByteArray> image = readRegisterImage();
    if (!alive(self)) return;
    if (image) SetToTable(*image);
    pause(kReadSettleMs);
    if (!alive(self)) return;
    setCardControlsEnabled(true);
    showStatus(QString::fromLatin1(image ? kStatusReadOk : kStatusFailure), cmdRead);
}

void frmAD9888::cmdLoad_Click() {
    QPointer<frmAD9888> self(this);
    setCardControlsEnabled(false);
    cmdLoad->setText(QStringLiteral("Loading"));
    const QByteArray block = DigitizerLoadBlock();
    cardlink::state().DevAddr = cardlink::selector::Digitiser;
    cardlink::DeviceLink& link = cardlink::deviceLink();
    link.WriteEEBlock(cardlink::selector::Digitiser, block);
    if (!alive(self)) return;
    const cardlink::ReadReply back = link.ReadRegisters(cardlink::selector::Digitiser, kFirstReadCount);
    if (!alive(self)) return;
    if (loadReadBackMatches(back, block))
        showStatus(QString::fromLatin1(kStatusLoadOk), cmdLoad);
    else
        shell::showMessage(QString::fromLatin1(kMsgLoadFailure), shell::MsgButtons::Ok, {},
                           shell::MsgIcon::None, this);
    if (!alive(self)) return;
    cmdLoad->setText(QStringLiteral("&Load"));
    setCardControlsEnabled(true);
}

void frmAD9888::ChkChange_Click() {
    m_loadOnChange = ChkChange->checkState() == Qt::Checked;
}

void frmAD9888::showStatus(const QString& text, QPushButton* over) {
    QPointer<frmAD9888> self(this);
    txtMsg->setText(text);
    txtMsg->raise();
    txtMsg->move(over->x(), txtMsg->y());
    txtMsg->show();
    cardlink::waitWithoutUserInput(0);
    if (!self) return;
    pause(kStatusShownMs);
    if (!self) return;
    txtMsg->hide();
}

bool frmAD9888::SetToTable(const QByteArray& image) {
    // Only a whole image: a part of one would leave rows, companions and check sum disagreeing.
    if (image.size() < kImageLength) return false;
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
        ucBitsField1_ClickBit(k);
    LastContrast = MinGain;
    LastBrightness = MinOffset;
    control<HScrollBar>("HScrlContrast")->setValue(MinGain);
    control<HScrollBar>("HScrlBritnes")->setValue(MinOffset);

    m_loadOnChange = saved;
    txtChSum->setText(cardlink::StrNumber(static_cast<qint64>(checkSum(image))));
    return true;
}

void frmAD9888::CheckContr() {
    const int gains[] = {rowValue(9), rowValue(10), rowValue(11)};
    MinGain = *std::min_element(std::begin(gains), std::end(gains));
    MaxGain = *std::max_element(std::begin(gains), std::end(gains));
}

void frmAD9888::CheckBri() {
    const int offsets[] = {rowValue(12), rowValue(13), rowValue(14)};
    MinOffset = *std::min_element(std::begin(offsets), std::end(offsets));
    MaxOffset = *std::max_element(std::begin(offsets), std::end(offsets));
}

void frmAD9888::ucBitsField1_ClickBit(int Index) {
    cardlink::state().DevAddr = cardlink::selector::Digitiser;
    if (Index < 0 || Index >= kRowCount) return;
    const int v = rowValue(Index);
    if (Index < kFirstRefreshedRow || Index > kLastRefreshedRow) return;
    QPointer<frmAD9888> self(this);
    refreshCompanions(Index, v);
    if (!alive(self)) return;

    const RegisterRow& r = kRows[Index];
    if (r.merge != 0) {
        ucBitsField* holder = row(holderOf(Index));
        holder->WriteByte(mergedHolder(Index, v, holder->ReadByte()));
    }
    if (!m_loadOnChange) return;
    switch (r.write) {
    case Write::None:
        break;
    case Write::Row:
        writeRegister(r.reg, v);
        // The divisor's high half goes with its low half.
        if (Index == wholeRegisterRow(0x01) && alive(self))
            writeRegister(0x02, rowValue(wholeRegisterRow(0x02)));
        break;
    case Write::Holder:
        writeRegister(r.reg, rowValue(holderOf(Index)));
        break;
    }
}

void frmAD9888::writeRegister(int reg, int value) {
    cardlink::state().DevAddr = cardlink::selector::Digitiser;
    cardlink::deviceLink().WriteRegister(cardlink::selector::Digitiser, reg,
                                         QByteArray(1, static_cast<char>(value & 0xFF)));
}

void frmAD9888::refreshCompanions(int k, int v) {
    const RegisterRow& r = kRows[k];
    const auto number = [](int n) { return QString::number(n); };
    switch (r.refresh) {
    case Refresh::None:
        break;
    case Refresh::PllDivisor: {
        const int divisor = rowValue(wholeRegisterRow(0x01)) * 16 + rowValue(wholeRegisterRow(0x02)) / 16;
        control<QLineEdit>("txtPLLc")->setText(number(divisor));
        control<HScrollBar>("HScrlPLL")->setValue(divisor);
        break;
    }
    case Refresh::VcoRange:
        control<TextComboBox>(r.control)->setText(number((v / 64) & 3));
        break;
    case Refresh::ChargePump:
        control<TextComboBox>(r.control)->setText(number(v / 8));
        break;
    case Refresh::Phase:
        control<HScrollBar>(r.control)->setValue(v / 8);
        control<QLineEdit>("txtPhAdj")->setText(number(v / 8));
        break;
    case Refresh::ValueBar:
        control<HScrollBar>(r.control)->setValue(v);
        break;
    case Refresh::Gain:
        CheckContr();
        GainsDirty = true;
        control<HScrollBar>(r.control)->setValue(v);
        break;
    case Refresh::Offset:
        CheckBri();
        OffsetsDirty = true;
        control<HScrollBar>(r.control)->setValue(v);
        break;
    case Refresh::Description:
        control<QLineEdit>(r.control)->setText(QString::fromLatin1(descriptionOf(k, v)));
        break;
    case Refresh::SogThreshold: {
        auto* bar = control<HScrollBar>(r.control);
        bar->setValue((v / 8) & 31);
        control<QLineEdit>("txt10")->setText(number(bar->value()));
        break;
    }
    case Refresh::Bandwidth:
        control<TextComboBox>(r.control)->setText(QString::fromLatin1(kBandwidthEntries[(v & 6) / 2]));
        break;
    }
}

void frmAD9888::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept(); // the closing always goes on
}

void frmAD9888::Form_QueryUnload() {
    if (m_unloaded) return;
    m_unloaded = true;
    m_loadOnChange = false;
    const QPoint at = controls::pixelsToTwips(pos());
    shell::SettingsStore().storeWindowPosition(QString::fromLatin1(kLayoutSection), {at.x(), at.y()});
    cardlink::ModuleState& st = cardlink::state();
    if (st.AllBarsMode != 0) {
        for (const char* bar : kTestBarWindows)
            shell::windowRegistry().close(QString::fromLatin1(bar));
        st.AllBarsMode = 0;
    }
}

void frmAD9888::changeEvent(QEvent* event) {
    // Form_GotFocus: the editor's commands go to the digitiser.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        cardlink::state().DevAddr = cardlink::selector::Digitiser;
    QMainWindow::changeEvent(event);
}

} // namespace digitiser
