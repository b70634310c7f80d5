#include "frmMem_card.h"

#include "cell_names.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "module_state.h"
#include "service_record.h"
#include "twips.h"
#include "widget_factories.h"
#include "window_hold.h"
#include "window_registry.h"
#include "work_in_pauses.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTableWidget>

namespace service {

namespace {

using controls::button;
using controls::twipsToPixels;

// The client area, the two dividing lines and the outer heights of the locked and the unlocked window,
// in twips, as designed. The outer height is the client's plus the frame, caption and menu bar. The
// lower part is as tall as its repair grid needs to show kGridRowsShown whole rows of the face in use
// (rows of 240 twips would be lower than that face, and would show two rows only).
constexpr int kClientWidth = 5880;
constexpr int kClientHeight = 6045;
constexpr int kLine1 = 3720;
constexpr int kLine2 = 6000;
constexpr int kLockedOuterHeight = kLine1 + 550;
constexpr int kUnlockedOuterHeight = kLine2 + 600;
constexpr int kChromeHeight = kUnlockedOuterHeight - kClientHeight;

// Controls, in twips.
constexpr QRect kLblCapture{120, 90, 5640, 330};
constexpr int kLabelLeft = 120;
constexpr int kLabelWidth = 2700;
constexpr int kBoxLeft = 2880;
constexpr int kBoxHeight = 315;
constexpr int kUpperBoxWidth = 2880;
constexpr int kLowerBoxWidth = 1680;
constexpr int kBoxTop[] = {0, 540, 960, 1380, 3840, 4230}; // by CardMemSaved index
constexpr QRect kFraVariables{120, 1860, 5640, 1680};
constexpr QRect kLblDays{120, 240, 3960, 285};
constexpr QRect kTxtDays{4200, 210, 1200, 315};
constexpr QRect kLblTemp{120, 660, 3960, 285};
constexpr QRect kTxtTemp{4200, 630, 1200, 315};
constexpr QRect kLabel1{120, 1050, 3960, 500};
constexpr QRect kTxtDuration{4200, 1110, 1200, 315};
constexpr QRect kCmdApplyMem{4680, 3810, 1080, 375};
constexpr QRect kCmdClear{4680, 4200, 1080, 375};
constexpr QRect kLblRepiar{120, 4740, 2700, 285};
constexpr QRect kCmdAddR{4680, 4620, 1080, 375};
constexpr QRect kGrRepair{120, 5040, 5640, 900};
constexpr int kGridRowHeight = 240;
constexpr int kGridRowsShown = 5; // the headings and four records
constexpr int kColumnWidths[] = {2000, 4500};

// The window's pauses.
constexpr int kAfterWriteMs = 100;
constexpr int kBetweenErasesMs = 20;
constexpr int kResetAttempts = 2;

const char* const kLabels[][2] = {
    {nullptr, nullptr},
    {"lblPartN", " * Part Number"},
    {"lblSerNumber", " * Serial Number"},
    {"lblDate", " * Date of Manufacture"},
    {"lblSalesOrder", " * Sales Order"},
    {"lblTechCode", " * Calibration Code of Technician     /Final/"},
};

// The window's captions wrap within their place.
QLabel* label(const QString& text, const char* name, const QRect& place, QWidget* parent) {
    QLabel* l = controls::label(text, name, place, Qt::AlignLeft, parent);
    l->setWordWrap(true);
    return l;
}

// A box that is disabled or only shows a value keeps its text as dark as an editable one.
void keepReadable(QLineEdit* box) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
    pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Active, QPalette::Button));
    box->setPalette(pal);
}

QLineEdit* displayBox(const char* name, const QRect& place, QWidget* parent) {
    QLineEdit* b = controls::displayBox(controls::placed(new QLineEdit(parent), name, place));
    keepReadable(b);
    return b;
}

// What a read of the card memory brought: the bytes the card answered; nothing when the read failed.
std::optional<QByteArray> memoryRead(const cardlink::ReadReply& reply) {
    return reply.failed ? std::nullopt : std::optional<QByteArray>(reply.data);
}

// The card keeps one byte per character.
bool fitsOneByteEach(const QString& text) {
    return QString::fromLatin1(text.toLatin1()) == text;
}

} // namespace

QString repairConfirmation(const QString& whenWho, const QString& what) {
    const QString lineBreak = QStringLiteral("\n\r");
    return QStringLiteral("You are going to write to Card/Module memory : ") + lineBreak +
           QStringLiteral("When/Who :  ' ") + whenWho + QStringLiteral(" '") + lineBreak +
           QStringLiteral("What     :  ' ") + what + QStringLiteral(" '") + lineBreak +
           QStringLiteral("Is it correct? ");
}

frmMem_card::frmMem_card(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QString::fromLatin1(kCaption));
    controls::setEightPointFace(this);
}

void frmMem_card::build() {
    if (lblCapture != nullptr) return;
    buildControls();

    // The grid's headings, then only the upper part shows.
    grRepair->setRowCount(1);
    grRepair->setColumnCount(2);
    const char* const headings[] = {"When/Who", "What"};
    for (int c = 0; c < 2; ++c) {
        grRepair->setColumnWidth(c, twipsToPixels(kColumnWidths[c]));
        grRepair->setItem(0, c, new QTableWidgetItem(QString::fromLatin1(headings[c])));
        // The hidden header takes the same texts: the bus announces them as the columns' headers.
        grRepair->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(headings[c])));
    }
    controls::keepCellsNamed(grRepair, {0}, 1);
    setClientHeight(twipsToPixels(kLockedOuterHeight - kChromeHeight));

    // The window sees every key release before the control that has the focus.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void frmMem_card::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // A menu title without items: it acts at once.
    QAction* mnuClose = menuBar()->addAction(QStringLiteral("&Close"));
    mnuClose->setObjectName(QStringLiteral("mnuClose"));
    shell::onCommand(mnuClose, this, &frmMem_card::mnuClose_Click, shell::Command::Closes);

    lblCapture = label(QString(), "lblCapture", kLblCapture, client);
    lblCapture->setAlignment(Qt::AlignCenter);
    QFont bold = lblCapture->font();
    bold.setBold(true);
    lblCapture->setFont(bold);

    // Latin characters only: the card keeps one byte per character.
    auto* oneByte = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\x{20}-\\x{7E}\\x{A0}-\\x{FF}]*")), this);
    for (int i = 1; i <= 5; ++i) {
        const IdTextField& field = kIdTextFields[static_cast<size_t>(i - 1)];
        const bool lower = i >= 4;
        const int top = kBoxTop[i];
        QLabel* l = label(QString::fromLatin1(kLabels[i][1]), kLabels[i][0],
                          QRect(kLabelLeft, top + 30, kLabelWidth, i == 5 ? 480 : 285), client);
        auto* b = controls::placed(new QLineEdit(client), field.box,
                                   QRect(kBoxLeft, top, lower ? kLowerBoxWidth : kUpperBoxWidth, kBoxHeight));
        b->setMaxLength(field.maxLength);
        b->setValidator(oneByte);
        b->setEnabled(false);
        keepReadable(b);
        m_boxes[static_cast<size_t>(i)] = b;
        l->setBuddy(b); // named on the accessibility bus by its caption
        connect(b, &QLineEdit::textChanged, this, [this, i] { txtBox_Change(i); });
        // A change the user makes is saved however the box was reached, by a click or by the keyboard.
        connect(b, &QLineEdit::textEdited, this, [this] { EditState = 2; });
        if (lower) {
            l->hide();
            b->hide();
        }
        if (i == 4) lblSalesOrder = l;
        if (i == 5) lblTechCode = l;
    }

    fraVariables = new QFrame(client);
    fraVariables->setObjectName(QStringLiteral("fraVariables"));
    fraVariables->setFrameShape(QFrame::Box);
    fraVariables->setGeometry(twipsToPixels(kFraVariables));
    QLabel* lblDays =
        label(QStringLiteral(" * Running time of Card/Module in days"), "lblDays", kLblDays, fraVariables);
    txtDays = displayBox("txtDays", kTxtDays, fraVariables);
    QLabel* lblTemp =
        label(QStringLiteral(" * Card/Module temperature /max/ \u00B0C"), "lblTemp", kLblTemp, fraVariables);
    txtTemp = displayBox("txtTemp", kTxtTemp, fraVariables);
    QLabel* label1 = label(QStringLiteral(" * Duration of exceeded Card/Module     temperature in days"),
                           "Label1", kLabel1, fraVariables);
    txtDuration = displayBox("txtDuration", kTxtDuration, fraVariables);
    // Each box is named on the accessibility bus by its caption.
    lblDays->setBuddy(txtDays);
    lblTemp->setBuddy(txtTemp);
    label1->setBuddy(txtDuration);

    for (const char* name : {"Line1", "Line2"}) {
        auto* line = new QFrame(client);
        line->setObjectName(QString::fromLatin1(name));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(twipsToPixels(QRect(0, kLine1 - 15, kClientWidth, 30)));
    }

    cmdApplyMem = button(QStringLiteral("A&pply"), "cmdApplyMem", kCmdApplyMem, client);
    cmdApplyMem->setEnabled(false);
    cmdApplyMem->hide();
    shell::onCommand(cmdApplyMem, this, &frmMem_card::cmdApplyMem_Click);
    cmdClear = button(QStringLiteral("&Clear"), "cmdClear", kCmdClear, client);
    cmdClear->setEnabled(false);
    // The lower part lies below the locked window's edge; its buttons stay out of reach of the keyboard
    // too until the window is unlocked.
    cmdClear->hide();
    shell::onCommand(cmdClear, this, &frmMem_card::cmdClear_Click);

    lblRepiar = label(QStringLiteral(" * Service date of repairs"), "lblRepiar", kLblRepiar, client);
    lblRepiar->hide();
    cmdAddR = button(QStringLiteral("&Add"), "cmdAddR", kCmdAddR, client);
    cmdAddR->setEnabled(false);
    cmdAddR->hide();
    shell::onCommand(cmdAddR, this, &frmMem_card::cmdAddR_Click);

    grRepair = new QTableWidget(client);
    grRepair->setObjectName(QStringLiteral("grRepair"));
    // A table takes no name from a caption it is buddy of: the caption's text, without its blanks.
    grRepair->setAccessibleName(lblRepiar->text().trimmed());
    grRepair->setGeometry(twipsToPixels(kGrRepair));
    grRepair->horizontalHeader()->hide();
    grRepair->verticalHeader()->hide();
    grRepair->verticalHeader()->setDefaultSectionSize(twipsToPixels(kGridRowHeight));
    grRepair->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grRepair->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grRepair->setFixedHeight(2 * grRepair->frameWidth() +
                             grRepair->horizontalScrollBar()->sizeHint().height() +
                             kGridRowsShown * grRepair->verticalHeader()->defaultSectionSize());
    grRepair->hide();

    // Line2 marks the bottom of the lower part, below the grid as designed.
    auto* line2 = client->findChild<QFrame*>(QStringLiteral("Line2"));
    line2->move(0, grRepair->geometry().bottom() + twipsToPixels(kLine2 - (kGrRepair.bottom() + 1)) -
                       line2->height() / 2);
    m_unlockedClientHeight =
        line2->geometry().center().y() + twipsToPixels(kUnlockedOuterHeight - kChromeHeight - kLine2);
}

void frmMem_card::setClientHeight(int pixels) {
    setFixedSize(twipsToPixels(kClientWidth), pixels + menuBar()->sizeHint().height());
}

// ---------------------------------------------------------------------------------------------
// Card exchanges

cardlink::LinkTask<std::optional<QByteArray>> frmMem_card::readMemory(int address, int count) {
    co_return memoryRead(co_await cardlink::deviceLink().ReadDBBlock(cardlink::selector::CardMemory, count,
                                                                     pageOf(address), offsetOf(address)));
}

cardlink::LinkTask<bool> frmMem_card::writeAndCheck(int address, QByteArray data, int count, int compared) {
    if (compared < 0) compared = static_cast<int>(data.size());
    setAddress(address);
    co_await cardlink::deviceLink().WriteDBBlock(CardMemAddrHigh, CardMemAddrLow, data);
    co_await cardlink::pause(kAfterWriteMs);
    const std::optional<QByteArray> read = co_await readMemory(address, count);
    ReadBackText = read.value_or(QByteArray());
    co_return read && read->size() >= compared && read->left(compared) == data.left(compared);
}

cardlink::LinkTask<std::optional<QList<RepairRecord>>> frmMem_card::readRepairTable() {
    const SlotReader read = [this](int address) { return readMemory(address, kSlotCount); };
    co_return co_await walkRepairTable(read);
}

void frmMem_card::setAddress(int address) {
    CardMemAddrHigh = pageOf(address);
    CardMemAddrLow = offsetOf(address);
}

// ---------------------------------------------------------------------------------------------
// Opening

shell::Op frmMem_card::Form_Load(std::function<void()> built) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setAddress(0);
    // The window is built while the first read runs.
    shell::WorkInPauses building;
    building.post([this, built] {
        build();
        lblCapture->setText(QStringLiteral("Card Information"));
        for (QLineEdit* b : {txtDays, txtTemp, txtDuration})
            b->clear();
        if (built) built();
    });

    // The first read meets a missing or failing port, whose loss closes this window with the others: it
    // runs, with the message that tells why it failed, as an operation of the main window's, which the
    // loss leaves open, so that the opening says so however the read ended. Each field is read once; a
    // short answer gives a shorter text. The counters are shown only from an answer that holds them all:
    // a card that does not answer shows nothing, not made-up counters.
    const auto time = std::make_shared<std::optional<RunningTime>>();
    QWidget* const outlasting = shell::mainWindow() != nullptr ? shell::mainWindow() : this;
    const QPointer<frmMem_card> self(this);
    const std::function<shell::Op()> firstRead = [self, time] { return readRunningTime(self, time); };
    co_await shell::Operation::over(outlasting, firstRead);
    building.flush();
    if (!*time) co_return;
    showRunningTime(**time);

    // A field not read fails the opening.
    for (int i = 1; i <= 5; ++i) {
        const IdTextField& field = kIdTextFields[static_cast<size_t>(i - 1)];
        const std::optional<QByteArray> text = co_await readMemory(field.address, kTextCount);
        if (!text) {
            co_await failOpening(this);
            co_return;
        }
        box(i)->setText(decodeIdText(field, *text));
        CardMemSaved[static_cast<size_t>(i)] = {*text, box(i)->text()};
    }

    const std::optional<QList<RepairRecord>> records = co_await readRepairTable();
    if (!records) {
        co_await failOpening(this);
        co_return;
    }
    for (const RepairRecord& r : *records) {
        const int row = grRepair->rowCount();
        grRepair->insertRow(row);
        grRepair->setItem(row, 0, new QTableWidgetItem(r.whenWho));
        grRepair->setItem(row, 1, new QTableWidgetItem(r.what));
    }
}

void frmMem_card::showRunningTime(const RunningTime& t) {
    txtDays->setText(QString::number(t.runningDays));
    txtTemp->setText(QString::number(t.maxTemperatureCelsius()));
    txtDuration->setText(QString::number(t.overTemperatureDays));
}

shell::Op frmMem_card::readRunningTime(QPointer<frmMem_card> window,
                                       std::shared_ptr<std::optional<RunningTime>> time) {
    const cardlink::ReadReply block =
        co_await cardlink::deviceLink().ReadDBBlock(cardlink::selector::CardMemory, kTextCount,
                                                    pageOf(kRunningTimeAddress), offsetOf(kRunningTimeAddress));
    const std::optional<QByteArray> counters = memoryRead(block);
    *time = counters ? decodeRunningTime(*counters) : std::nullopt;
    if (!*time) co_await failOpening(window);
}

cardlink::LinkTask<void> frmMem_card::failOpening(QPointer<frmMem_card> window) {
    // The link says why the read failed; anything but a missing or held port reads as no answer. A held
    // port the link has told of itself.
    const cardlink::DeviceLink& link = cardlink::deviceLink();
    QString text = QString::fromLatin1(kMsgNotRead);
    if (link.lastFailure() == cardlink::LinkFailure::PortMissing)
        text = QString::fromLatin1(kMsgPortMissing).arg(link.device());
    // The link may have closed the window already: its last word then opens over the main window. A
    // program that ends shows no box.
    if (link.lastFailure() != cardlink::LinkFailure::PortHeld && !cardlink::state().ExitRequested)
        co_await shell::showMessage(text, shell::MsgButtons::Ok, {}, shell::MsgIcon::None, window);
    if (!shell::isOpen(window)) co_return;
    // The window leaves the registry at once: the menu item that opened it sees it closed.
    shell::WindowRegistry& registry = shell::windowRegistry();
    if (registry.find(QString::fromLatin1(kName)) == window)
        registry.close(QString::fromLatin1(kName));
    else
        window->close();
}

// ---------------------------------------------------------------------------------------------
// Unlocking and edit tracking

bool frmMem_card::eventFilter(QObject* watched, QEvent* event) {
    // Alt+C is the clear combination here, not the menu's and the button's "C": it closes nothing (the
    // edits on show stay), starts nothing and types nothing; its release is taken below.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == kClearKey && (key->modifiers() & Qt::AltModifier) != 0) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A release goes to the control with the focus and on up to the window: it is taken where it
        // arrives first.
        QWidget* focus = QApplication::focusWidget();
        const bool focusHere = focus != nullptr && (focus == this || isAncestorOf(focus));
        if (!key->isAutoRepeat() && watched == (focusHere ? focus : this))
            Form_KeyUp(key->key(), key->modifiers());
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 1; i <= 5; ++i)
            if (watched == box(i) && box(i)->isEnabled()) txtBox_Click(i);
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMem_card::Form_KeyUp(int keyCode, Qt::KeyboardModifiers shift) {
    const bool modifier = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
    if (!modifier) return;
    if (keyCode == kUnlockKey) {
        cmdApplyMem->setEnabled(true);
        for (int i : {1, 2, 4, 5, 3})
            box(i)->setEnabled(true);
        cmdAddR->setEnabled(true);
        setClientHeight(m_unlockedClientHeight);
        for (QWidget* w :
             std::initializer_list<QWidget*>{lblSalesOrder, box(4), lblTechCode, box(5), lblRepiar, grRepair,
                                             cmdApplyMem, cmdClear, cmdAddR})
            w->setVisible(true);
        m_unlocked = true;
    } else if (keyCode == kClearKey) {
        cmdClear->setEnabled(true);
    }
}

void frmMem_card::txtBox_Click(int /*i*/) {
    EditState = 1;
}

void frmMem_card::txtBox_Change(int /*i*/) {
    if (EditState == 1) EditState = 2;
}

// ---------------------------------------------------------------------------------------------
// Apply

shell::Op frmMem_card::cmdApplyMem_Click() {
    if (EditState != 2) co_return;
    const shell::MsgAnswer save = co_await shell::showMessage(
        QString::fromLatin1(kMsgSaveChanges), shell::MsgButtons::YesNo, {}, shell::MsgIcon::Question, this);
    if (save != shell::MsgAnswer::Yes) co_return;
    co_await writeEdits();
}

cardlink::LinkTask<void> frmMem_card::writeEdits() {
    for (int i = 1; i <= 5; ++i) {
        const IdTextField& field = kIdTextFields[static_cast<size_t>(i - 1)];
        cardlink::ShownCardText& saved = CardMemSaved[static_cast<size_t>(i)];
        if (!saved.edited(box(i)->text())) continue;
        // The whole field is written and compared, so nothing of a longer old text stays behind.
        const QByteArray data = encodeIdText(field, box(i)->text());
        if (co_await writeAndCheck(field.address, data, kTextCount)) {
            // The box shows what the card now holds, as the next opening will show it.
            box(i)->setText(decodeIdText(field, data));
            saved = {data, box(i)->text()};
        } else {
            co_await shell::showMessage(QString::fromLatin1(field.failureMessage), shell::MsgButtons::Ok, {},
                                        shell::MsgIcon::None, this);
            box(i)->setText(saved.shown);
        }
    }
    EditState = 0;
}

// ---------------------------------------------------------------------------------------------
// Add

cardlink::LinkTask<void> frmMem_card::refuseRepair(QString text) {
    co_await shell::showMessage(text, shell::MsgButtons::Ok, QString::fromLatin1(kTitleWriteRepair),
                                shell::MsgIcon::None, this);
}

shell::Op frmMem_card::cmdAddR_Click() {
    const QString title = QString::fromLatin1(kTitleWriteRepair);
    // A record that is not added ends with refuseRepair's box.
    const int n = grRepair->rowCount() - 1; // records listed before this one
    if (n >= kRepairRecordCapacity) co_return co_await refuseRepair(QString::fromLatin1(kMsgTableFull));

    const QString whenWho = (co_await shell::showInput(QString::fromLatin1(kPromptWhenWho), title, {},
                                                       shell::InputEcho::Normal, this))
                                .value_or(QString());
    if (whenWho.trimmed().isEmpty()) co_return;
    if (whenWho.size() > kWhenWhoMax)
        co_return co_await refuseRepair(QString::fromLatin1(kMsgWhenWhoTooLong).arg(kWhenWhoMax));
    if (!fitsOneByteEach(whenWho)) co_return co_await refuseRepair(QString::fromLatin1(kMsgNotOneByte));
    // A record the table's rule does not count would be lost: never listed, and written over by the next.
    if (!whenWhoListed(whenWho)) co_return co_await refuseRepair(QString::fromLatin1(kMsgWhenWhoNotListed));

    const QString what = (co_await shell::showInput(QString::fromLatin1(kPromptWhat), title, {},
                                                    shell::InputEcho::Normal, this))
                             .value_or(QString());
    if (what.isEmpty()) co_return;
    if (what.size() > whatMaxOfRecord(n))
        co_return co_await refuseRepair(QString::fromLatin1(kMsgWhatTooLong).arg(whatMaxOfRecord(n)));
    if (!fitsOneByteEach(what)) co_return co_await refuseRepair(QString::fromLatin1(kMsgNotOneByte));
    if (!whatShown(what)) co_return co_await refuseRepair(QString::fromLatin1(kMsgWhatNotShown));

    if (co_await shell::showMessage(repairConfirmation(whenWho, what), shell::MsgButtons::YesNo, title,
                                    shell::MsgIcon::None, this) != shell::MsgAnswer::Yes)
        co_return;

    const int row = grRepair->rowCount();
    grRepair->insertRow(row);
    grRepair->setItem(row, 0, new QTableWidgetItem(whenWho));
    grRepair->setItem(row, 1, new QTableWidgetItem(what));
    setAddress(repairRecordAddress(n));

    const QList<SlotWrite> writes = repairRecordWrites(n, whenWho, what);
    for (qsizetype k = 0; k < writes.size(); ++k) {
        if (co_await writeAndCheck(writes[k].address, writes[k].data, kSlotCount)) continue;
        co_await shell::showMessage(QString::fromLatin1(kMsgWrongRepair), shell::MsgButtons::Ok, {},
                                    shell::MsgIcon::None, this);
        // Without its When/Who the record is not on the card: its row goes, and the next Add takes its place.
        if (k == 0) {
            grRepair->removeRow(row);
            co_return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Clear

shell::Op frmMem_card::cmdClear_Click() {
    cmdClear->setEnabled(false);
    if (co_await shell::showMessage(QString::fromLatin1(kMsgClearMemory), shell::MsgButtons::YesNo, {},
                                    shell::MsgIcon::Question, this) == shell::MsgAnswer::Yes) {
        bool done = false;
        for (int attempt = 0; attempt < kResetAttempts && !done; ++attempt)
            done = co_await writeAndCheck(kRunningTimeAddress, runningTimeResetValue(), kTextCount,
                                          kRunningTimeResetChecked);
        if (done) {
            for (QLineEdit* b : {txtDays, txtTemp, txtDuration})
                b->setText(QStringLiteral("0"));
        } else {
            co_await shell::showMessage(QString::fromLatin1(kMsgWrongReset), shell::MsgButtons::Ok, {},
                                        shell::MsgIcon::None, this);
        }
    }
    if (co_await shell::showMessage(QString::fromLatin1(kMsgEraseTable), shell::MsgButtons::YesNo,
                                    QString::fromLatin1(kTitleEraseTable), shell::MsgIcon::None,
                                    this) == shell::MsgAnswer::Yes)
        co_await eraseRepairTable();
}

cardlink::LinkTask<void> frmMem_card::eraseRepairTable() {
    // The last record first: a record that cannot be erased ends the erase, so the records left on the
    // card stay one unbroken table that the next opening lists whole.
    const QByteArray zeros(kSlotBytes, '\0');
    for (int n = grRepair->rowCount() - 2; n >= 0; --n) {
        if (!co_await writeAndCheck(repairRecordAddress(n), zeros, kTextCount, kTextCount)) {
            co_await shell::showMessage(QString::fromLatin1(kMsgNotErased), shell::MsgButtons::Ok, {},
                                        shell::MsgIcon::None, this);
            co_return;
        }
        grRepair->removeRow(n + 1);
        co_await cardlink::pause(kBetweenErasesMs);
    }
}

void frmMem_card::mnuClose_Click() {
    close();
}

} // namespace service
