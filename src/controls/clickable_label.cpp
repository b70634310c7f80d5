/*
 * Implements the click rule: a press arms ClickArming (only the left button, or any button with
 * AnyPress), and the release reports a click only when it was armed, is the left button and lies
 * inside the control, disarming either way. ClickableLabel routes its mouse events through it and
 * emits pressed, released and clicked in that order.
 */
#include "clickable_label.h"

#include <QMouseEvent>

namespace controls {

void ClickArming::press(const QMouseEvent& event) {
    m_armed = m_arms == Arms::AnyPress || event.button() == Qt::LeftButton;
}

bool ClickArming::release(const QMouseEvent& event, const QWidget& control) {
    const bool click =
        m_armed && event.button() == Qt::LeftButton && control.rect().contains(event.position().toPoint());
    m_armed = false;
    return click;
}

ClickableLabel::ClickableLabel(QWidget* parent, ClickArming::Arms arms, DoubleClick doubleClick)
    : QLabel(parent), m_arming(arms), m_doubleClick(doubleClick) {}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    m_arming.press(*event);
    emit pressed(event->button());
}

// A double-click arrives in place of the second press, so with Presses two quick clicks still make
// two clicks.
void ClickableLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_doubleClick == DoubleClick::Presses)
        mousePressEvent(event);
    else
        QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_arming.release(*event, *this);
    emit released(click);
    if (click) emit clicked();
}

} // namespace controls
