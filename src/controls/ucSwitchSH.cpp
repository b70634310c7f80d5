/*
 * Lays out twelve framed levers in twips across the widget's width, each at its upper or lower
 * position as m_up says. The constructor creates the levers, filters their events, sizes the
 * widget to its design and places them; resizeEvent places them again. A press on a lever (caught
 * by eventFilter) or a move over the free area sets m_zone and emits ZoneSelect, while presses and
 * releases on the bank itself are accepted here so they stop at it.
 */
#include "ucSwitchSH.h"

#include "colors.h"
#include "twips.h"

#include <QFrame>
#include <QMouseEvent>

namespace {

using controls::pixelsToTwips;
using controls::twipsToPixels;

constexpr QSize kDesignSize{1440, 195};
constexpr int kLeverSize = 80;
constexpr int kUpTop = 0;
constexpr int kDownTop = 60;

void fillWith(QWidget* widget, quint32 color) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, controls::toQColor(color));
    pal.setColor(QPalette::WindowText, Qt::black);
    widget->setPalette(pal);
}

} // namespace

ucSwitchSH::ucSwitchSH(QWidget* parent) : QWidget(parent) {
    fillWith(this, controls::syscolor::Window);
    // Move events arrive without a held button, so hovering alone selects zones.
    setMouseTracking(true);
    for (int i = 0; i < LeverCount; ++i) {
        auto* lever = new QFrame(this);
        lever->setObjectName(QStringLiteral("picSwitch_%1").arg(i));
        lever->setFrameStyle(QFrame::Box | QFrame::Plain);
        lever->setLineWidth(1);
        fillWith(lever, controls::syscolor::Window);
        lever->installEventFilter(this);
        m_lever[i] = lever;
        m_up[i] = true;
    }
    resize(twipsToPixels(kDesignSize));
    for (int i = 0; i < LeverCount; ++i)
        placeLever(i);
}

QSize ucSwitchSH::sizeHint() const {
    return twipsToPixels(kDesignSize);
}

bool ucSwitchSH::SetSwitch(int Index, bool State) {
    if (Index < 0 || Index >= LeverCount) return State;
    m_up[Index] = State;
    placeLever(Index);
    return State;
}

void ucSwitchSH::placeLever(int i) {
    // Each lever gets a twelfth of the width: at the design width of 1440 twips a zone is 120, so
    // lever 3 starts at 360, with its top at 60 when down.
    const double zone = pixelsToTwips(width()) / 12.0;
    const int left = i == 0 ? 0 : static_cast<int>(std::lround(i * zone));
    m_lever[i]->setGeometry(twipsToPixels(QRect(left, m_up[i] ? kUpTop : kDownTop, kLeverSize, kLeverSize)));
}

void ucSwitchSH::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (int i = 0; i < LeverCount; ++i)
        placeLever(i);
}

bool ucSwitchSH::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < LeverCount; ++i) {
            if (watched == m_lever[i]) {
                m_zone = i;
                emit ZoneSelect();
                // Returning true consumes the press before the lever frame sees it.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The bank keeps its clicks: a click on it is no click on the picture that holds it.
void ucSwitchSH::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ucSwitchSH::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void ucSwitchSH::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (childAt(pos) != nullptr) return; // over a lever, not the free area
    const int zoneWidth = pixelsToTwips(width()) / 12;
    // Guards the division below; at 1440 twips wide, x at 500 twips gives 500 / 120 = zone 4.
    if (zoneWidth <= 0) return;
    m_zone = pixelsToTwips(pos.x()) / zoneWidth;
    emit ZoneSelect();
}
