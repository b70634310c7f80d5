/*
 * Helpers the register editor windows share: a status box flashed over a control for a while on
 * the link's clock, a window position kept in the settings, a guard that answers "No USB
 * connection" in place of a disabled button's command, and the building of the controls above the
 * tabs and of a grid's control cell. Positions and sizes are stored and designed in twips and pass
 * through controls::pixelsToTwips and twipsToPixels on the way to and from the widgets.
 * buildEditorTopRow first puts every control at its designed rectangle, then shifts the controls
 * right of a caption or box wherever the current font needs more room than the design gave.
 */
#include "editor_window.h"

#include "colors.h"
#include "device_link.h"
#include "dialogs.h"
#include "settings_store.h"
#include "twips.h"
#include "widget_factories.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>

namespace shell {

cardlink::LinkTask<void> showStatusOver(QLineEdit* box, QString text, const QWidget* over, int ms) {
    box->setText(text);
    box->raise();
    // Only the left edge comes from over; the box keeps its own designed top.
    box->move(over->x(), box->y());
    box->show();
    // Lets the pending events through before the pause, so the text is drawn now rather than after
    // the pause.
    co_await cardlink::passPendingEvents();
    co_await cardlink::pause(ms);
    box->hide();
}

void placeEditorWindow(QWidget* window, const QString& section) {
    const auto stored = settings().windowPosition(section);
    if (!stored) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Screen, frame and position all go to restoreEditorPosition in twips, the unit the stored
    // position is kept in; the frame size counts the title bar and borders.
    const QSize screenTwips = controls::pixelsToTwips(screen->geometry().size());
    const QSize windowTwips = controls::pixelsToTwips(window->frameGeometry().size());
    const QPoint at = controls::pixelsToTwips(window->pos());
    const TwipsPosition p =
        restoreEditorPosition(stored, {at.x(), at.y()}, {screenTwips.width(), screenTwips.height()},
                              {windowTwips.width(), windowTwips.height()});
    window->move(controls::twipsToPixels(QPoint(p.left, p.top)));
}

void storeWindowPositionOf(QWidget* window, const QString& section) {
    // Stored in twips, the unit placeEditorWindow reads it back in.
    const QPoint at = controls::pixelsToTwips(window->pos());
    settings().storeWindowPosition(section, {at.x(), at.y()});
}

cardlink::LinkTask<void> clickOrSayNoConnection(QPushButton* button, std::function<cardlink::LinkTask<void>()> command,
                                                QWidget* parent) {
    // A disabled button stands for a missing connection: the message is shown instead of the
    // command, and the command does not run after it is answered.
    if (!button->isEnabled()) {
        co_await showMessage(QString::fromLatin1(kMsgNoUsbConnection), MsgButtons::Ok, {}, MsgIcon::None, parent);
        co_return;
    }
    co_await command();
}

namespace {
constexpr char kFirstCheckSumText[] = "00";
constexpr quint32 kCheckSumBackground = 0xE0E0E0; // light grey
constexpr quint32 kStatusBackground = 0xFFFFC0;   // light cyan
constexpr int kCaptionGap = 105;                  // twips between a caption and the box beside it
} // namespace

EditorTopRow buildEditorTopRow(QWidget* client, const EditorTopRowDesign& design) {
    using controls::placed;
    using controls::twipsToPixels;
    EditorTopRow row;
    auto* lblDevAddr =
        placed(new QLabel(QStringLiteral(" Device Address:"), client), "lblDevAddr", design.lblDevAddr);
    lblDevAddr->setWordWrap(true);
    auto* txtDevAddr = placed(new QLineEdit(QString::fromLatin1(design.devAddrText), client), "txtDevAddr",
                              design.txtDevAddr);
    txtDevAddr->setReadOnly(true);
    auto* lblChSum = placed(new QLabel(QStringLiteral("Check Sum :"), client), "lblChSum", design.lblChSum);
    row.txtChSum =
        placed(new QLineEdit(QString::fromLatin1(kFirstCheckSumText), client), "txtChSum", design.txtChSum);
    row.txtChSum->setReadOnly(true);
    controls::setBackColor(row.txtChSum, kCheckSumBackground);
    // Each box is named by its caption.
    lblDevAddr->setBuddy(txtDevAddr);
    lblChSum->setBuddy(row.txtChSum);

    row.cmdSave = placed(new QPushButton(QStringLiteral("&Save As"), client), "cmdSave", design.cmdSave);
    row.cmdSave->setToolTip(QStringLiteral("Save current settings"));
    row.cmdLoad = placed(new QPushButton(QStringLiteral("&Load"), client), "cmdLoad", design.cmdLoad);
    row.cmdRead = placed(new QPushButton(QStringLiteral("&Read"), client), "cmdRead", design.cmdRead);
    // The check box takes only its position from the design; its size comes from its own size
    // hint, so its text fits in the current font.
    row.ChkChange = new QCheckBox(QStringLiteral("Load Register On Change"), client);
    row.ChkChange->setObjectName(QStringLiteral("ChkChange"));
    row.ChkChange->move(twipsToPixels(design.chkChange));
    row.ChkChange->resize(row.ChkChange->sizeHint());
    row.TabStrip1 = placed(new QTabWidget(client), "TabStrip1", design.tabStrip);

    // The status text lies hidden across the lower part of the button row.
    row.txtMsg = controls::statusBox(design.txtMsg, kStatusBackground, Qt::AlignCenter, client);

    // The address caption's text clear of its box (the digitiser's design has them touch); the box and
    // what stands right of it move along.
    const QRect captionText = lblDevAddr->fontMetrics().boundingRect(
        lblDevAddr->contentsRect(), static_cast<int>(lblDevAddr->alignment()) | Qt::TextWordWrap,
        lblDevAddr->text());
    // The shift needed: where the caption's text really ends, plus the gap in pixels, minus where
    // the address box starts. Text ending at x=90 with a 7-pixel gap and the box at x=95 gives
    // 90+1+7-95 = 3, so every control in the list moves 3 pixels right; zero or less leaves them
    // all in place, and the tab strip never moves.
    const int captionClearance =
        lblDevAddr->x() + captionText.right() + 1 + twipsToPixels(kCaptionGap) - txtDevAddr->x();
    if (captionClearance > 0)
        for (QWidget* w :
             std::initializer_list<QWidget*>{txtDevAddr, lblChSum, row.txtChSum, row.cmdSave, row.cmdLoad,
                                             row.cmdRead, row.ChkChange, row.txtMsg})
            w->move(w->x() + captionClearance, w->y());
    // Wide enough for the whole address in the face at hand; what stands right of it moves along.
    const int overflow =
        txtDevAddr->fontMetrics().horizontalAdvance(txtDevAddr->text()) + 12 - txtDevAddr->width();
    if (overflow > 0) {
        txtDevAddr->resize(txtDevAddr->width() + overflow, txtDevAddr->height());
        for (QWidget* w : std::initializer_list<QWidget*>{lblChSum, row.txtChSum, row.cmdSave, row.cmdLoad,
                                                          row.cmdRead, row.ChkChange, row.txtMsg})
            w->move(w->x() + overflow, w->y());
    }
    // The check sum caption clear of the address box (the digitiser's design has them touch); what stands
    // right of it moves along.
    const int clearance = txtDevAddr->geometry().right() + 1 + twipsToPixels(kCaptionGap) - lblChSum->x();
    if (clearance > 0)
        for (QWidget* w : std::initializer_list<QWidget*>{lblChSum, row.txtChSum, row.cmdSave, row.cmdLoad,
                                                          row.cmdRead, row.ChkChange, row.txtMsg})
            w->move(w->x() + clearance, w->y());
    // The check sum caption on one line; what stands right of it moves along where it is wider.
    lblChSum->setWordWrap(false);
    // Never narrower than designed; with word wrap off the size hint is the width of one line.
    lblChSum->resize(std::max(lblChSum->width(), lblChSum->sizeHint().width()), lblChSum->height());
    // Keeps 3 pixels between the check sum caption and its box.
    const int shift = lblChSum->geometry().right() + 3 - row.txtChSum->x();
    if (shift > 0)
        for (QWidget* w : std::initializer_list<QWidget*>{row.txtChSum, row.cmdSave, row.cmdLoad, row.cmdRead,
                                                          row.ChkChange, row.txtMsg})
            w->move(w->x() + shift, w->y());
    return row;
}

QWidget* controlCell(std::initializer_list<QWidget*> widgets, int lead) {
    constexpr int kRightEndMargin = 150;
    using controls::twipsToPixels;
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    // With lead negative the widgets sit at the right end, 150 twips from it; otherwise lead twips
    // from the left with kCellMargin on the right.
    layout->setContentsMargins(lead < 0 ? 0 : twipsToPixels(lead), 0,
                               twipsToPixels(lead < 0 ? kRightEndMargin : kCellMargin), 0);
    layout->setSpacing(twipsToPixels(kCellMargin));
    if (lead < 0) layout->addStretch(1);
    bool stretches = false;
    for (QWidget* w : widgets) {
        // Equal minimum and maximum widths mean a fixed width: stretch 0 keeps it, and the other
        // widgets get stretch 1 and share the free space.
        const bool fixed = w->minimumWidth() == w->maximumWidth();
        layout->addWidget(w, fixed ? 0 : 1, Qt::AlignVCenter);
        stretches = stretches || !fixed;
    }
    // When nothing stretches, a trailing stretch takes the free space so the widgets stay packed
    // at the lead.
    if (lead >= 0 && !stretches) layout->addStretch(1);
    return cell;
}

} // namespace shell
