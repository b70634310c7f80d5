/*
 * Shows the card's status. It reads the whole parameter block through the device link, stores it
 * in the shared module state and decodes it into a StatusView. That view is spread over the name
 * and picture labels, the lever switch, the LED shapes, a two-column value grid and the firmware
 * label. Form_Load reads once with the opening extras (card picture, hidden LED, firmware text),
 * while Show_Status and Refresh read again without them. A click on the switch shows the legend
 * over the window until Timer1 fires or the legend is clicked, and a click on the card picture
 * hands a pinout picture, chosen from the last decoded card word and fibre flag, to the pinout
 * window.
 */
#include "frmStatus.h"

#include "cell_names.h"
#include "colors.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "imCardPinout.h"
#include "module_state.h"
#include "status_decoding.h"
#include "status_pictures.h"
#include "twips.h"
#include "ucSwitchD10.h"
#include "window_print.h"
#include "window_registry.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace service {

using controls::twipsToPixels;

namespace {

// The design, in twips.
constexpr int kClientWidth = 7200;
constexpr int kClientHeight = 4260;
constexpr QRect kNamePlace{120, 60, 2640, 420};
constexpr QRect kCardPlace{120, 540, 2640, 1650};
constexpr QRect kDescrPlace{120, 2250, 900, 300};
constexpr QRect kOpticPlace{1080, 2250, 1680, 300};
constexpr QPoint kSwitchPlace{120, 2700};
constexpr QPoint kLegendPlace{120, 120};
constexpr QSize kBuiltInLegendSize{3600, 1500};
constexpr QRect kLedsPlace{2940, 60, 1800, 3120};
// LED row k starts at 330 + 300k twips, and its 120-twip dot is centred in the row 90 twips down;
// for k = 2 the row starts at 930 with the dot at 1020.
constexpr int kLedRowTop = 330;
constexpr int kLedRowHeight = 300;
constexpr int kLedSize = 120;
constexpr QPoint kGridPlace{4920, 150};
constexpr int kGridColumn0 = 1200;
constexpr int kGridColumn1 = 1000;
constexpr int kGridRowHeight = 300;
// This is the bottom band: 3360 + 900 = 4260, the client height.
constexpr int kFrameTop = 3360;
constexpr int kFrameHeight = 900;
constexpr QRect kFwCaptionPlace{180, 330, 1260, 300};
constexpr QRect kFwPlace{1440, 330, 1200, 300};
constexpr QSize kRefreshSize{1215, 420};

} // namespace

// ---------------------------------------------------------------------------------------------
// Small controls

LedShape::LedShape(quint32 fill, const QString& caption, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_caption(caption) {
    // The accessible name carries the caption and the state from the start.
    nameByState();
}

void LedShape::setFillColor(quint32 fill) {
    // An unchanged colour skips both the repaint and the renaming.
    if (fill == m_fill) return;
    m_fill = fill;
    update();
    nameByState();
}

void LedShape::nameByState() {
    setAccessibleName(m_caption + QStringLiteral(": ") + QString::fromLatin1(ledStateOf(m_fill)));
}

void LedShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(controls::toQColor(m_fill));
    // The ellipse is inset by half a pixel so the 1-pixel outline stays inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---------------------------------------------------------------------------------------------
// The window

frmStatus::frmStatus(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QStringLiteral("Card Status"));
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    // The grid is built last because the width below depends on it.
    buildMenu();
    buildControls(client);
    buildLeds(client);
    buildGrid(client);
    // A grid widened for its titles widens the window with it.
    const int width =
        qMax(twipsToPixels(kClientWidth), grPar->geometry().right() + twipsToPixels(kGridPlace.y()));
    // The width is the larger of the design width and the grid's right edge plus its top margin
    // (kGridPlace.y(), 150 twips); at 15 twips per pixel, a grid ending at 480 pixels asks for
    // 490. The design height is the client area's, so the menu bar's height is added.
    resize(width, twipsToPixels(kClientHeight) + menuBar()->sizeHint().height());
}

void frmStatus::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction* print = file->addAction(QStringLiteral("&Print"));
    print->setObjectName(QStringLiteral("mnuPrintStatusDigCard"));
    shell::onCommand(print, this, &frmStatus::mnuPrintStatusDigCard_Click);
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuCloseDigStatus"));
    // Exit closes the window directly and is registered as a closing command.
    shell::onCommand(exit, this, &QWidget::close, shell::Command::Closes);
}

void frmStatus::buildControls(QWidget* client) {
    lblName = new QLabel(QStringLiteral("xxxx-vvvv"), client);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setGeometry(twipsToPixels(kNamePlace));
    QFont big = lblName->font();
    // The label takes 1.5 times its font size in bold, so 8 points become 12.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblName->setFont(big);

    imCard = new controls::ClickableLabel(client);
    imCard->setObjectName(QStringLiteral("imCard"));
    imCard->setGeometry(twipsToPixels(kCardPlace));
    imCard->setAlignment(Qt::AlignCenter);
    imCard->setCursor(Qt::PointingHandCursor);
    imCard->setToolTip(QStringLiteral("Pinout"));
    // The built-in picture stays until an opening read loads the card's own.
    imCard->setPixmap(builtInCardPicture(imCard->size()));
    imCard->setAccessibleName(QStringLiteral("Card Picture")); // no caption stands beside it
    shell::onCommand(imCard, &controls::ClickableLabel::clicked, this, &frmStatus::imCard_Click);

    lblDescr = new QLabel(QStringLiteral("RGB/DVI"), client);
    lblDescr->setObjectName(QStringLiteral("lblDescr"));
    lblDescr->setGeometry(twipsToPixels(kDescrPlace));
    lblOpticType = new QLabel(QStringLiteral("1 fiber"), client);
    lblOpticType->setObjectName(QStringLiteral("lblOpticType"));
    lblOpticType->setGeometry(twipsToPixels(kOpticPlace));

    ucSwitchDig2 = new ucSwitchD10(client);
    ucSwitchDig2->setObjectName(QStringLiteral("ucSwitchDig2"));
    ucSwitchDig2->move(twipsToPixels(kSwitchPlace));
    ucSwitchDig2->setCursor(Qt::PointingHandCursor);
    shell::onCommand(ucSwitchDig2, &ucSwitchD10::Click, this, &frmStatus::ucSwitchDig2_Click);

    SSFrame1 = new QFrame(client);
    SSFrame1->setObjectName(QStringLiteral("SSFrame1"));
    SSFrame1->setFrameShape(QFrame::Panel);
    SSFrame1->setFrameShadow(QFrame::Raised);
    // The frame starts at the client's full width, and resizeEvent keeps it spanning the window.
    SSFrame1->setGeometry(0, twipsToPixels(kFrameTop), client->width(), twipsToPixels(kFrameHeight));
    auto* caption = new QLabel(QStringLiteral("F/W Version :"), SSFrame1);
    caption->setObjectName(QStringLiteral("lblCaptionvver"));
    caption->setGeometry(twipsToPixels(kFwCaptionPlace));
    lblFWVersion = new QLabel(QStringLiteral("0"), SSFrame1);
    lblFWVersion->setObjectName(QStringLiteral("lblFWVersion"));
    lblFWVersion->setGeometry(twipsToPixels(kFwPlace));
    cmdRefresh = new QPushButton(QStringLiteral("&Refresh"), SSFrame1);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    // The button is only sized here; resizeEvent places it.
    cmdRefresh->resize(twipsToPixels(kRefreshSize));
    shell::onCommand(cmdRefresh, this, &frmStatus::cmdRefresh_Click);

    // The legend lies over everything else while it is shown.
    picTipSw2 = new controls::ClickableLabel(client);
    // The legend is created last of the client's children, so it stacks above them, and
    // ucSwitchDig2_Click raises it as well.
    picTipSw2->setObjectName(QStringLiteral("picTipSw2"));
    picTipSw2->move(twipsToPixels(kLegendPlace));
    picTipSw2->setPixmap(builtInLegend(twipsToPixels(kBuiltInLegendSize)));
    picTipSw2->adjustSize();
    picTipSw2->setAccessibleName(QStringLiteral("Switch Legend"));
    picTipSw2->hide();
    shell::onCommand(picTipSw2, &controls::ClickableLabel::clicked, this, &frmStatus::picTipSw2_Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer starts only when the legend shows, and each handler that hides the legend stops
    // it.
    Timer1->setInterval(kLegendShownMs);
    connect(Timer1, &QTimer::timeout, this, &frmStatus::Timer1_Timer);
}

void frmStatus::buildLeds(QWidget* client) {
    frLEDs = new QGroupBox(QStringLiteral("LEDs"), client);
    frLEDs->setObjectName(QStringLiteral("frLEDs"));
    frLEDs->setGeometry(twipsToPixels(kLedsPlace));
    for (int k = 0; k < kLedCount; ++k) {
        const int top = kLedRowTop + k * kLedRowHeight;
        // LED 0 starts in the power colour and no read changes it; the others start grey.
        shpLed[k] = new LedShape(k == 0 ? ledcolor::Power : ledcolor::Grey, QString::fromLatin1(kLedNames[k]),
                                 frLEDs);
        shpLed[k]->setObjectName(QStringLiteral("shpLed_%1").arg(k));
        shpLed[k]->setGeometry(
            twipsToPixels(QRect(240, top + (kLedRowHeight - kLedSize) / 2, kLedSize, kLedSize)));
        lblL1[k] = new QLabel(QString::fromLatin1(kLedNames[k]), frLEDs);
        lblL1[k]->setObjectName(QStringLiteral("lblL1_%1").arg(k));
        lblL1[k]->setGeometry(twipsToPixels(QRect(480, top, kLedsPlace.width() - 540, kLedRowHeight)));
        lblL1[k]->setBuddy(shpLed[k]);
    }
}

void frmStatus::buildGrid(QWidget* client) {
    grPar = new QTableWidget(kValueRows, 2, client);
    grPar->setObjectName(QStringLiteral("grPar"));
    grPar->setAccessibleName(QStringLiteral("Temperature and Supplies")); // no caption stands beside it
    controls::keepCellsNamed(grPar, {0});
    grPar->horizontalHeader()->hide();
    grPar->verticalHeader()->hide();
    grPar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grPar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grPar->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grPar->setSelectionMode(QAbstractItemView::NoSelection);
    grPar->setFocusPolicy(Qt::NoFocus);
    grPar->move(twipsToPixels(kGridPlace));
    // The titles column is a fixed one, in the button face colour; it is widened where a title
    // would not fit its design width.
    const QFontMetrics metrics(grPar->font());
    // The title column takes the larger of its design width and the widest title plus 12 pixels.
    int titleWidth = twipsToPixels(kGridColumn0);
    for (int r = 0; r < kValueRows; ++r) {
        auto* title = new QTableWidgetItem(QString::fromUtf8(kValueTitles[r]));
        title->setFlags(Qt::ItemIsEnabled);
        title->setBackground(controls::toQColor(controls::syscolor::ButtonFace));
        grPar->setItem(r, 0, title);
        auto* value = new QTableWidgetItem;
        value->setFlags(Qt::ItemIsEnabled);
        grPar->setItem(r, 1, value);
        grPar->setRowHeight(r, twipsToPixels(kGridRowHeight));
        titleWidth = qMax(titleWidth, metrics.horizontalAdvance(title->text()) + 12);
    }
    grPar->setColumnWidth(0, titleWidth);
    grPar->setColumnWidth(1, twipsToPixels(kGridColumn1));
    // With both scroll bars off, the grid is sized to fit exactly: both columns, all rows at row
    // 0's height, and the frame on both sides.
    const int frame = 2 * grPar->frameWidth();
    grPar->resize(grPar->columnWidth(0) + grPar->columnWidth(1) + frame,
                  grPar->rowHeight(0) * kValueRows + frame);
}

void frmStatus::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Form_Resize: the frame spans the window; the button keeps to its right end.
    const int width = centralWidget()->width();
    SSFrame1->resize(width, SSFrame1->height());
    cmdRefresh->move(width - cmdRefresh->width() - twipsToPixels(240),
                     (SSFrame1->height() - cmdRefresh->height()) / 2);
}

shell::Op frmStatus::Form_Load() {
    // Only the first call reads.
    if (m_loaded) co_return;
    m_loaded = true;
    co_await readAndShow(true);
}

cardlink::LinkTask<void> frmStatus::Show_Status() {
    co_await readAndShow(false);
}

cardlink::LinkTask<bool> frmStatus::readAndShow(bool opening) {
    cardlink::ModuleState& st = cardlink::state();
    const cardlink::ReadReply read = co_await cardlink::deviceLink().ReadParameters(cardlink::kWholeParameterBlock);
    const QByteArray block = read.data;
    // The block is stored in the shared state even when it is too short to decode.
    st.CardParams = block;
    const std::optional<StatusView> view = decodeStatus(cardlink::CardParameterBlock(block));
    if (!view) {
        showIncomplete(opening);
        // Said as the other windows say a read that failed: blank fields alone look like a card at rest.
        // A port that failed has been told of by the link, which closed this window.
        co_await shell::showMessage(QString::fromLatin1(kMsgStatusNotRead), shell::MsgButtons::Ok, {},
                                    shell::MsgIcon::None, this);
        co_return false;
    }
    // These values are kept for imCard_Click to choose the pinout picture.
    m_cardWord = view->cardWord;
    m_oneFiber = view->oneFiber;

    // The legend is replaced only when its file loads; otherwise the built-in legend stays.
    if (const QPixmap legend = loadPicture(picturePath(view->legendPicture)); !legend.isNull()) {
        picTipSw2->setPixmap(legend);
        picTipSw2->adjustSize();
    }
    lblName->setText(view->name);
    // The card picture is loaded only at opening and is scaled into the label keeping its aspect
    // ratio.
    if (opening && view->cardPicture != nullptr) {
        const QPixmap card = loadPicture(picturePath(view->cardPicture));
        if (!card.isNull())
            imCard->setPixmap(card.scaled(imCard->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    for (int i = 0; i < kLeverCount; ++i)
        ucSwitchDig2->SetValue(i, view->levers[i]);
    lblDescr->setText(view->descr);
    lblOpticType->setText(view->opticType);
    // The loop starts at 1 because LED 0 keeps its power colour.
    for (int k = 1; k < kLedCount; ++k)
        shpLed[k]->setFillColor(view->leds[k]);
    if (opening) {
        // Only LEDs 2 and 3 can be hidden, and only at opening. The one equal to hiddenLed goes
        // together with its label, so any other value leaves both shown.
        for (int k : {2, 3}) {
            const bool shown = view->hiddenLed != k;
            shpLed[k]->setVisible(shown);
            lblL1[k]->setVisible(shown);
        }
        lblFWVersion->setText(view->firmware);
    }
    // Column 1's items were created in buildGrid, so item(r, 1) exists for every row.
    for (int r = 0; r < kValueRows; ++r)
        grPar->item(r, 1)->setText(view->values[r]);
    co_return true;
}

// A block too short to decode (the card did not answer, or answered in part): nothing it did not
// say is shown. The texts it would have set go blank and the indicators it would have set go grey; an
// opening leaves no firmware text either (a refresh keeps the opening's).
void frmStatus::showIncomplete(bool opening) {
    // LED 0, the card picture, the levers and the legend are left as they were.
    for (QLabel* label : {lblName, lblDescr, lblOpticType})
        label->clear();
    if (opening) lblFWVersion->clear();
    for (int k = 1; k < kLedCount; ++k)
        shpLed[k]->setFillColor(ledcolor::Grey);
    for (int r = 0; r < kValueRows; ++r)
        grPar->item(r, 1)->setText(QString());
}

shell::Op frmStatus::cmdRefresh_Click() {
    // The button stays disabled through the read and the kRefreshSettleMs pause after it, so reads
    // cannot follow each other at once.
    cmdRefresh->setEnabled(false);
    co_await Show_Status();
    co_await cardlink::pause(kRefreshSettleMs);
    cmdRefresh->setEnabled(true);
}

void frmStatus::ucSwitchDig2_Click() {
    picTipSw2->show();
    picTipSw2->raise();
    // Restarting the timer on each click keeps the legend up for kLegendShownMs after the last
    // click.
    Timer1->start();
}

void frmStatus::Timer1_Timer() {
    // The timer is stopped so its timeout hides the legend once.
    Timer1->stop();
    picTipSw2->hide();
}

void frmStatus::picTipSw2_Click() {
    picTipSw2->hide();
    Timer1->stop();
}

void frmStatus::imCard_Click() {
    // If the picture fails to load, or the registry does not give the pinout window as an
    // imCardPinout, the click ends with nothing shown.
    const QPixmap picture = loadPicture(picturePath(pinoutPicture(m_oneFiber, m_cardWord)));
    if (picture.isNull()) return;
    shell::WindowRegistry& registry = shell::windowRegistry();
    auto* pinout = qobject_cast<imCardPinout*>(registry.window(QString::fromLatin1(imCardPinout::kName)));
    if (pinout == nullptr) return;
    pinout->setPicture(picture);
    // Made here without an opening of its own: it is only brought up.
    shell::presentWindow(pinout);
}

shell::Op frmStatus::mnuPrintStatusDigCard_Click() {
    co_await PrintWindowImage(this, QString::fromLatin1(kStatusPrintError));
}

void frmStatus::closeEvent(QCloseEvent* event) {
    // Form_Unload.
    Timer1->stop();
    // Timer1 is stopped first so it does not fire on the closed window, and then the close is
    // accepted.
    event->accept();
}

} // namespace service
