/*
 * The single-register dialog of the digitiser: a register picked in cboRAddr shows its byte in a
 * bit-field row and a bar that follow each other, Read fetches the byte from the card, and Load
 * writes it and checks it by reading it back. Picking a register takes the value the editor window
 * shows for it, and a successful Read or Load passes the chip's value back through followRegister
 * so the editor's rows follow. While "Load Register On Change" is ticked a bit click is written to
 * the chosen register at once; closing the dialog clears that flag.
 */
#include "frmRLReg.h"

#include "colors.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "editor_window.h"
#include "frmAD9888.h"
#include "h_scroll_bar.h"
#include "rlreg_logic.h"
#include "settings_store.h"
#include "text_combo_box.h"
#include "twips.h"
#include "ucBitsField.h"
#include "widget_factories.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace digitiser {

namespace {

using controls::button;
using controls::label;
using controls::twipsToPixels;

// The dialog's client area and controls, in twips.
constexpr QSize kClientSize{4680, 2445};
// Each rectangle is left, top, width and height in twips; twipsToPixels turns it into pixels where
// the control is placed.
constexpr QRect kLblDevAddr{120, 240, 1695, 255};
constexpr QRect kTxtDevAddr{1920, 240, 1215, 285};
constexpr QRect kCmdClose{3480, 240, 855, 375};
constexpr QRect kLblRegAddr{120, 720, 1695, 255};
constexpr QRect kCboRAddr{1920, 720, 855, 315};
constexpr QRect kLblH{2880, 720, 255, 375};
constexpr QRect kChkChange{3240, 720, 1335, 375};
constexpr QRect kLblValue{1080, 1200, 735, 375};
constexpr QPoint kUcBitsFieldR{1920, 1200};
constexpr QRect kHScrlR{1920, 1560, 2055, 255};
constexpr QRect kTxtMsg{960, 1920, 855, 375};
constexpr QRect kCmdLoad{1920, 1920, 855, 375};
constexpr QRect kCmdRead{3120, 1920, 855, 375};

constexpr quint32 kStatusBackground = 0xFFFFC0;
// The bar's top, the largest value of one register byte.
constexpr int kValueMax = 255;

} // namespace

// Builds the dialog at its fixed design size and wires each control to its handler, then shows and
// enables all eight bits, unticks the box and restores the stored position.
frmRLReg::frmRLReg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    controls::setEightPointFace(this);
    setFixedSize(twipsToPixels(kClientSize));

    QLabel* lblDevAddr =
        label(QStringLiteral(" Device Address:"), "lblDevAddr", kLblDevAddr, Qt::AlignRight, this);
    txtDevAddr = controls::displayBox(
        controls::placed(new QLineEdit(QString::fromLatin1(kDevAddrText), this), "txtDevAddr", kTxtDevAddr));
    lblDevAddr->setBuddy(txtDevAddr); // named on the accessibility bus by its caption
    // The whole address where this platform's font allows (up to the Close button), from its start.
    const int needed = txtDevAddr->fontMetrics().horizontalAdvance(txtDevAddr->text()) + 12;
    const int room = twipsToPixels(kCmdClose.left()) - 4 - txtDevAddr->x();
    // The box never shrinks below its design width and grows to the smaller of what the text needs
    // and the room: design width 80, needed 150 and room 120 give 120; needed 70 keeps 80.
    txtDevAddr->resize(std::max(txtDevAddr->width(), std::min(needed, room)), txtDevAddr->height());
    // Keeps the address's start in view when the text is still wider than the box.
    txtDevAddr->setCursorPosition(0);
    controls::setBackColor(txtDevAddr, controls::syscolor::InfoBackground);

    cmdClose = button(QStringLiteral("&Close"), "cmdClose", kCmdClose, this);
    shell::onCommand(cmdClose, this, &frmRLReg::cmdClose_Click, shell::Command::Closes);

    QLabel* lblRegAddr =
        label(QStringLiteral("Register Address:"), "lblRegAddr", kLblRegAddr, Qt::AlignRight, this);
    cboRAddr = new TextComboBox(this);
    cboRAddr->setObjectName(QStringLiteral("cboRAddr"));
    cboRAddr->setGeometry(twipsToPixels(kCboRAddr));
    cboRAddr->nameByCaption(lblRegAddr);
    for (const char* entry : kRLRegEntries)
        cboRAddr->addItem(QString::fromLatin1(entry));
    cboRAddr->setText(QString());
    // Change only takes the editor's byte into the bits; Click also moves the bar to it.
    shell::onValueChange(cboRAddr, &TextComboBox::Change, this, &frmRLReg::cboRAddr_Change);
    shell::onValueChange(cboRAddr, &TextComboBox::Click, this, &frmRLReg::cboRAddr_Click);

    QLabel* lblH = label(QStringLiteral("H"), "lblH", kLblH, Qt::AlignLeft, this);
    QFont bold = lblH->font();
    bold.setBold(true);
    lblH->setFont(bold);

    ChkChange = new QCheckBox(QStringLiteral("Load Register On Change"), this);
    ChkChange->setObjectName(QStringLiteral("ChkChange"));
    ChkChange->setGeometry(twipsToPixels(kChkChange));
    // The design's box is narrower than the caption in most faces; let the caption show whole.
    ChkChange->resize(std::max(ChkChange->width(), ChkChange->sizeHint().width()), ChkChange->height());
    // ...and widen the dialog so the whole caption stays inside it.
    setFixedWidth(std::max(width(), ChkChange->geometry().right() + twipsToPixels(120)));
    // Only the toggle moves m_loadOnChange; ucBitsFieldR_ClickBit reads that flag, not the box.
    shell::onValueChange(ChkChange, &QCheckBox::toggled, this, &frmRLReg::ChkChange_Click);

    label(QStringLiteral("Value:"), "lblValue", kLblValue, Qt::AlignRight, this);
    ucBitsFieldR = new ucBitsField(this);
    ucBitsFieldR->setObjectName(QStringLiteral("ucBitsFieldR"));
    ucBitsFieldR->move(twipsToPixels(kUcBitsFieldR));
    shell::onValueChange(ucBitsFieldR, &ucBitsField::ClickBit, this, &frmRLReg::ucBitsFieldR_ClickBit);

    HScrlR = new HScrollBar(this);
    HScrlR->setObjectName(QStringLiteral("HScrlR"));
    HScrlR->setGeometry(twipsToPixels(kHScrlR));
    HScrlR->setRange(0, kValueMax);
    shell::onValueChange(HScrlR, &HScrollBar::Change, this, &frmRLReg::HScrlR_Change);
    // Change and Scroll share one handler, so the bits follow the bar while it is dragged as well
    // as when it settles.
    shell::onValueChange(HScrlR, &HScrollBar::Scroll, this, &frmRLReg::HScrlR_Change);

    cmdLoad = button(QStringLiteral("&Load"), "cmdLoad", kCmdLoad, this);
    shell::onCommand(cmdLoad, this, &frmRLReg::cmdLoad_Click);
    cmdRead = button(QStringLiteral("&Read"), "cmdRead", kCmdRead, this);
    shell::onCommand(cmdRead, this, &frmRLReg::cmdRead_Click);

    // The status text lies hidden on the buttons' row.
    txtMsg = controls::statusBox(kTxtMsg, kStatusBackground, Qt::AlignCenter, this);
    txtMsg->setText(QString::fromLatin1(kStatusLoadOk));

    // The opening steps.
    for (int bit = 0; bit < 8; ++bit) {
        // setBitIndex picks the bit that the two setters below act on.
        ucBitsFieldR->setBitIndex(bit);
        ucBitsFieldR->setBitVisible(true);
        ucBitsFieldR->setBitEnable(true);
    }
    m_loadOnChange = false;
    // The flag is set directly as well: unticking a box that is already unticked emits no toggled
    // signal.
    ChkChange->setChecked(false);
    restorePosition();
}

void frmRLReg::restorePosition() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the dialog stays where Qt placed it.
    if (screen == nullptr) return;
    const auto stored = shell::settings().windowPosition(QString::fromLatin1(kName));
    const QSize screenTwips = controls::pixelsToTwips(screen->geometry().size());
    const QSize windowTwips = controls::pixelsToTwips(frameGeometry().size());
    // The stored position goes to restoreDialogPosition with the screen and frame sizes, all in
    // twips; the result is turned back into pixels.
    const shell::TwipsPosition p = shell::restoreDialogPosition(
        stored, {screenTwips.width(), screenTwips.height()}, {windowTwips.width(), windowTwips.height()});
    move(twipsToPixels(QPoint(p.left, p.top)));
}

std::optional<int> frmRLReg::currentRegister() const {
    return registerOfText(cboRAddr->text());
}

frmAD9888* frmRLReg::editor() {
    // The open editor window, or null when the registry holds none; every caller checks for null.
    return shell::windowRegistry().findAs<frmAD9888>(QString::fromLatin1(frmAD9888::kName));
}

int frmRLReg::Check_value(int r) {
    const int kept = keptBits(r);
    // keptBits masks out the bits register r does not keep; 0xFF keeps all and leaves the byte
    // alone. Example: kept 0x7F and byte 0xC3 give 0x43.
    if (kept != 0xFF) ucBitsFieldR->WriteByte(ucBitsFieldR->ReadByte() & kept);
    return ucBitsFieldR->ReadByte();
}

void frmRLReg::cboRAddr_Change() {
    const std::optional<int> r = currentRegister();
    if (!r) return;
    const frmAD9888* ed = editor();
    if (ed == nullptr) return;
    // When the editor leaves this register alone, shownRegister gives none and the bits keep what
    // they show.
    if (const std::optional<int> shown = ed->shownRegister(*r)) ucBitsFieldR->WriteByte(*shown);
}

void frmRLReg::cboRAddr_Click() {
    if (!currentRegister()) return;
    cboRAddr_Change();
    // Setting the bar runs HScrlR_Change when the value changes, which writes the same byte back
    // into the bits.
    HScrlR->setValue(ucBitsFieldR->ReadByte());
}

void frmRLReg::HScrlR_Change() {
    ucBitsFieldR->WriteByte(HScrlR->value());
}

shell::Op frmRLReg::ucBitsFieldR_ClickBit() {
    // Unlike Load, this write is neither confirmed nor masked nor read back.
    if (!m_loadOnChange) co_return;
    const std::optional<int> r = currentRegister();
    if (!r) co_return;
    co_await cardlink::deviceLink().WriteRegister(cardlink::selector::Digitiser, *r,
                                                  QByteArray(1, static_cast<char>(ucBitsFieldR->ReadByte())));
}

void frmRLReg::ChkChange_Click() {
    m_loadOnChange = ChkChange->isChecked();
}

shell::Op frmRLReg::cmdLoad_Click() {
    const std::optional<int> r = currentRegister();
    if (!r) co_return;
    const shell::MsgAnswer load = co_await shell::showMessage(
        QString::fromLatin1(kMsgLoadRegister), shell::MsgButtons::YesNo, {}, shell::MsgIcon::Question, this);
    if (load != shell::MsgAnswer::Yes) co_return;
    // The masked byte is what gets written and compared, and the bar shows it too.
    const int v = Check_value(*r);
    HScrlR->setValue(v);

    cardlink::DeviceLink& link = cardlink::deviceLink();
    const QByteArray value(1, static_cast<char>(v));
    co_await link.WriteRegister(cardlink::selector::Digitiser, *r, value);
    const cardlink::ReadReply back = co_await link.ReadRegisterShort(cardlink::selector::Digitiser, *r);
    // A read that failed verifies nothing.
    if (!back.ok() || back.data.isEmpty() || static_cast<quint8>(back.data.at(0)) != v) {
        // A mismatch or a failed read shows the failure message, and the editor is not told.
        co_await shell::showMessage(QString::fromLatin1(kMsgLoadFailure), shell::MsgButtons::Ok, {},
                                    shell::MsgIcon::None, this);
        co_return;
    }
    co_await showStatus(QString::fromLatin1(kStatusLoadOk), cmdLoad);
    // The editor follows only a byte the read-back confirmed.
    co_await editorFollows(*r, ucBitsFieldR->ReadByte());
}

shell::Op frmRLReg::cmdRead_Click() {
    const std::optional<int> r = currentRegister();
    if (!r) co_return;
    const cardlink::ReadReply s =
        co_await cardlink::deviceLink().ReadRegisterShort(cardlink::selector::Digitiser, *r);
    // A failed read is no value: nothing changes.
    if (!s.ok() || s.data.isEmpty()) {
        co_await showStatus(QString::fromLatin1(kStatusFailure), cmdRead);
        co_return;
    }
    // The chip's byte goes into the bits; the bar is left where it stands.
    ucBitsFieldR->WriteByte(static_cast<quint8>(s.data.at(0)));
    co_await editorFollows(*r, ucBitsFieldR->ReadByte());
    // The dialog may close while the editor follows; the status is shown only while it is still
    // open.
    if (!shell::isOpen(this)) co_return;
    co_await showStatus(QString::fromLatin1(kStatusLoadOk), cmdRead);
}

cardlink::LinkTask<void> frmRLReg::editorFollows(int reg, int value) {
    // With no editor open nothing happens, and the caller carries on.
    if (frmAD9888* ed = editor()) co_await ed->followRegister(reg, value);
}

cardlink::LinkTask<void> frmRLReg::showStatus(QString text, QPushButton* over) {
    co_await shell::showStatusOver(txtMsg, text, over, kStatusShownMs);
}

void frmRLReg::cmdClose_Click() {
    close();
}

void frmRLReg::closeEvent(QCloseEvent* event) {
    // Clearing the flag before closing stops a later bit click from writing to the card.
    m_loadOnChange = false;
    QDialog::closeEvent(event);
}

} // namespace digitiser
