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

cardlink::Waited<std::optional<QByteArray>> frmMem_card::readMemory(int address, int count) {
    const shell::WindowHold hold(this);
    return cardlink::deviceLink()
        .ReadDBBlockWaiting(cardlink::selector::CardMemory, count, pageOf(address), offsetOf(address))
        .map([](const cardlink::ReadReply& reply) {
            return reply.failed ? std::nullopt : std::optional<QByteArray>(reply.data);
        });
}

cardlink::Waited<bool> frmMem_card::writeAndCheck(int address, const QByteArray& data, int count,
                                                  int compared) {
    const shell::WindowHold hold(this);
    const auto notChecked = [](const auto&...) { return false; };
    if (compared < 0) compared = static_cast<int>(data.size());
    setAddress(address);
    cardlink::Waited<void> written =
        cardlink::deviceLink().WriteDBBlockWaiting(CardMemAddrHigh, CardMemAddrLow, data);
    if (!written.windowOpen()) return std::move(written).map(notChecked);
    cardlink::Waited<void> settled = cardlink::pauseWaiting(kAfterWriteMs);
    if (!settled.windowOpen()) return std::move(settled).map(notChecked);
    cardlink::Waited<std::optional<QByteArray>> back = readMemory(address, count);
    if (!back.windowOpen()) return std::move(back).map(notChecked);
    ReadBackText = back->value_or(QByteArray());
    return std::move(back).map([&](const std::optional<QByteArray>& read) {
        return read && read->size() >= compared && read->left(compared) == data.left(compared);
    });
}

void frmMem_card::setAddress(int address) {
    CardMemAddrHigh = pageOf(address);
    CardMemAddrLow = offsetOf(address);
}

// ---------------------------------------------------------------------------------------------
// Opening

void frmMem_card::Form_Load(const std::function<void()>& built) {
    const shell::WindowHold hold(this);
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

    // A read that failed because the link closed the window still ends with this window's message.
    // Each field is read once; a short answer gives a shorter text. The counters are shown only from an
    // answer that holds them all: a card that does not answer shows nothing, not made-up counters.
    const cardlink::Waited<std::optional<QByteArray>> block = readMemory(kRunningTimeAddress, kTextCount);
    building.flush();
    const bool open = block.windowOpen();
    const std::optional<RunningTime> time = *block ? decodeRunningTime(**block) : std::nullopt;
    if (!time) return failOpening();
    if (!open) return;
    showRunningTime(*time);

    // A field not read (or a window closed meanwhile) fails the opening.
    const auto readField = [this](int address, int count) {
        const cardlink::Waited<std::optional<QByteArray>> read = readMemory(address, count);
        return read.windowOpen() ? *read : std::nullopt;
    };
    for (int i = 1; i <= 5; ++i) {
        const IdTextField& field = kIdTextFields[static_cast<size_t>(i - 1)];
        const std::optional<QByteArray> text = readField(field.address, kTextCount);
        if (!text) return failOpening();
        box(i)->setText(decodeIdText(field, *text));
        CardMemSaved[static_cast<size_t>(i)] = {*text, box(i)->text()};
    }

    const std::optional<QList<RepairRecord>> records =
        walkRepairTable([&readField](int address) { return readField(address, kSlotCount); });
    if (!records) return failOpening();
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

void frmMem_card::failOpening() {
    const shell::WindowHold hold(this);
    // The link says why the read failed; anything but a missing or held port reads as no answer. A held
    // port the link has told of itself.
    const cardlink::DeviceLink& link = cardlink::deviceLink();
    QString text = QString::fromLatin1(kMsgNotRead);
    if (link.lastFailure() == cardlink::LinkFailure::PortMissing)
        text = QString::fromLatin1(kMsgPortMissing).arg(link.device());
    if (link.lastFailure() != cardlink::LinkFailure::PortHeld && !cardlink::state().ExitRequested) {
        // The link may have closed this window already: its last word then opens over the main window,
        // whose hold answers for it. A program that ends shows no box.
        const shell::WindowHold over(shell::boxOwner(this));
        if (!shell::showMessageWaiting(text, shell::MsgButtons::Ok, {}, shell::MsgIcon::None, this).windowOpen())
            return;
    }
    // The box may have been the main window's wait: this window's hold says whether it is still open.
    if (!hold) return;
    // The window leaves the registry at once: the menu item that opened it sees it closed.
    shell::WindowRegistry& registry = shell::windowRegistry();
    if (registry.find(QString::fromLatin1(kName)) == this)
        registry.close(QString::fromLatin1(kName));
    else
        close();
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

void frmMem_card::cmdApplyMem_Click() {
    if (EditState != 2) return;
    const shell::WindowHold hold(this);
    const cardlink::Waited<shell::MsgAnswer> save = shell::showMessageWaiting(
        QString::fromLatin1(kMsgSaveChanges), shell::MsgButtons::YesNo, {}, shell::MsgIcon::Question, this);
    if (!save.windowOpen() || *save != shell::MsgAnswer::Yes) return;
    for (int i = 1; i <= 5; ++i) {
        const IdTextField& field = kIdTextFields[static_cast<size_t>(i - 1)];
        cardlink::ShownCardText& saved = CardMemSaved[static_cast<size_t>(i)];
        if (!saved.edited(box(i)->text())) continue;
        // The whole field is written and compared, so nothing of a longer old text stays behind.
        const QByteArray data = encodeIdText(field, box(i)->text());
        const cardlink::Waited<bool> written = writeAndCheck(field.address, data, kTextCount);
        if (!written.windowOpen()) return;
        if (*written) {
            // The box shows what the card now holds, as the next opening will show it.
            box(i)->setText(decodeIdText(field, data));
            saved = {data, box(i)->text()};
        } else {
            if (!shell::showMessageWaiting(QString::fromLatin1(field.failureMessage), shell::MsgButtons::Ok, {},
                                    shell::MsgIcon::None, this)
                     .windowOpen())
                return;
            box(i)->setText(saved.shown);
        }
    }
    EditState = 0;
}

// ---------------------------------------------------------------------------------------------
// Add

void frmMem_card::cmdAddR_Click() {
    const shell::WindowHold hold(this);
    const QString title = QString::fromLatin1(kTitleWriteRepair);
    // The last step of a record that is not added.
    auto refuse = [this](const QString& text) {
        shell::showMessageWaiting(text, shell::MsgButtons::Ok, QString::fromLatin1(kTitleWriteRepair),
                           shell::MsgIcon::None, this)
            .lastStep();
    };
    const int n = grRepair->rowCount() - 1; // records listed before this one
    if (n >= kRepairRecordCapacity) return refuse(QString::fromLatin1(kMsgTableFull));

    const cardlink::Waited<std::optional<QString>> whenWhoTyped =
        shell::showInputWaiting(QString::fromLatin1(kPromptWhenWho), title, {}, shell::InputEcho::Normal, this);
    if (!whenWhoTyped.windowOpen()) return;
    const QString whenWho = whenWhoTyped->value_or(QString());
    if (whenWho.trimmed().isEmpty()) return;
    if (whenWho.size() > kWhenWhoMax) return refuse(QString::fromLatin1(kMsgWhenWhoTooLong).arg(kWhenWhoMax));
    if (!fitsOneByteEach(whenWho)) return refuse(QString::fromLatin1(kMsgNotOneByte));
    // A record the table's rule does not count would be lost: never listed, and written over by the next.
    if (!whenWhoListed(whenWho)) return refuse(QString::fromLatin1(kMsgWhenWhoNotListed));

    const cardlink::Waited<std::optional<QString>> whatTyped =
        shell::showInputWaiting(QString::fromLatin1(kPromptWhat), title, {}, shell::InputEcho::Normal, this);
    if (!whatTyped.windowOpen()) return;
    const QString what = whatTyped->value_or(QString());
    if (what.isEmpty()) return;
    if (what.size() > whatMaxOfRecord(n))
        return refuse(QString::fromLatin1(kMsgWhatTooLong).arg(whatMaxOfRecord(n)));
    if (!fitsOneByteEach(what)) return refuse(QString::fromLatin1(kMsgNotOneByte));
    if (!whatShown(what)) return refuse(QString::fromLatin1(kMsgWhatNotShown));

    const cardlink::Waited<shell::MsgAnswer> confirmed = shell::showMessageWaiting(
        repairConfirmation(whenWho, what), shell::MsgButtons::YesNo, title, shell::MsgIcon::None, this);
    if (!confirmed.windowOpen() || *confirmed != shell::MsgAnswer::Yes) return;

    const int row = grRepair->rowCount();
    grRepair->insertRow(row);
    grRepair->setItem(row, 0, new QTableWidgetItem(whenWho));
    grRepair->setItem(row, 1, new QTableWidgetItem(what));
    setAddress(repairRecordAddress(n));

    const QList<SlotWrite> writes = repairRecordWrites(n, whenWho, what);
    for (qsizetype k = 0; k < writes.size(); ++k) {
        const cardlink::Waited<bool> written = writeAndCheck(writes[k].address, writes[k].data, kSlotCount);
        if (!written.windowOpen()) return;
        if (*written) continue;
        if (!shell::showMessageWaiting(QString::fromLatin1(kMsgWrongRepair), shell::MsgButtons::Ok, {},
                                shell::MsgIcon::None, this)
                 .windowOpen())
            return;
        // Without its When/Who the record is not on the card: its row goes, and the next Add takes its place.
        if (k == 0) {
            grRepair->removeRow(row);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Clear

void frmMem_card::cmdClear_Click() {
    const shell::WindowHold hold(this);
    cmdClear->setEnabled(false);
    const cardlink::Waited<shell::MsgAnswer> clear = shell::showMessageWaiting(
        QString::fromLatin1(kMsgClearMemory), shell::MsgButtons::YesNo, {}, shell::MsgIcon::Question, this);
    if (!clear.windowOpen()) return;
    if (*clear == shell::MsgAnswer::Yes) {
        bool done = false;
        for (int attempt = 0; attempt < kResetAttempts && !done; ++attempt) {
            const cardlink::Waited<bool> reset = writeAndCheck(kRunningTimeAddress, runningTimeResetValue(),
                                                               kTextCount, kRunningTimeResetChecked);
            if (!reset.windowOpen()) return;
            done = *reset;
        }
        if (done) {
            for (QLineEdit* b : {txtDays, txtTemp, txtDuration})
                b->setText(QStringLiteral("0"));
        } else if (!shell::showMessageWaiting(QString::fromLatin1(kMsgWrongReset), shell::MsgButtons::Ok, {},
                                       shell::MsgIcon::None, this)
                        .windowOpen()) {
            return;
        }
    }
    const cardlink::Waited<shell::MsgAnswer> erase =
        shell::showMessageWaiting(QString::fromLatin1(kMsgEraseTable), shell::MsgButtons::YesNo,
                           QString::fromLatin1(kTitleEraseTable), shell::MsgIcon::None, this);
    if (erase.windowOpen() && *erase == shell::MsgAnswer::Yes) eraseRepairTable().lastStep();
}

cardlink::Waited<void> frmMem_card::eraseRepairTable() {
    const shell::WindowHold hold(this);
    // The last record first: a record that cannot be erased ends the erase, so the records left on the
    // card stay one unbroken table that the next opening lists whole.
    const QByteArray zeros(kSlotBytes, '\0');
    for (int n = grRepair->rowCount() - 2; n >= 0; --n) {
        cardlink::Waited<bool> erased = writeAndCheck(repairRecordAddress(n), zeros, kTextCount, kTextCount);
        if (!erased.windowOpen()) return std::move(erased).map([](bool) {});
        if (!*erased)
            return shell::showMessageWaiting(QString::fromLatin1(kMsgNotErased), shell::MsgButtons::Ok, {},
                                      shell::MsgIcon::None, this)
                .map([](shell::MsgAnswer) {});
        grRepair->removeRow(n + 1);
        cardlink::Waited<void> between = cardlink::pauseWaiting(kBetweenErasesMs);
        if (!between.windowOpen() || n == 0) return std::move(between).handOn();
    }
    return cardlink::Waited<void>("no record to erase");
}

void frmMem_card::mnuClose_Click() {
    close();
}

} // namespace service
