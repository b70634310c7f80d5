/*
 * A small focusable box showing one short text: it paints a background, a sunken border, the
 * centred text and a dotted focus frame, and emits clicked for a left-button press and release
 * that m_arming accepts, or for Space.
 */
#include "bit_box.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

BitBox::BitBox(QWidget* parent) : QWidget(parent), m_background(Qt::white) {
    setFocusPolicy(Qt::StrongFocus);
    // The paint event fills the whole rect, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BitBox::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    update();
    // A text change is announced as a change of the checked state, and only while an accessibility
    // client is active.
    if (QAccessible::isActive()) {
        QAccessible::State checked;
        checked.checked = true;
        QAccessibleStateChangeEvent change(this, checked);
        QAccessible::updateAccessibility(&change);
    }
}

void BitBox::setBackground(const QColor& color) {
    if (color == m_background) return;
    m_background = color;
    update();
}

void BitBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, m_background);
    // A sunken single-line border: dark on the top and left, light on the bottom and right.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    // A box the user cannot click still shows its bit legibly; its background tells it apart.
    p.setPen(palette().color(QPalette::Active, QPalette::Text));
    p.drawText(r, Qt::AlignCenter, m_text);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(r.adjusted(1, 1, -2, -2));
    }
}

void BitBox::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored so they pass on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_arming.press(*event);
    setFocus(Qt::MouseFocusReason);
}

void BitBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // clicked is emitted only when m_arming accepts this release as ending the press it saw.
    if (m_arming.release(*event, *this)) emit clicked();
}

void BitBox::keyPressEvent(QKeyEvent* event) {
    // Space without modifiers clicks at once, on the key press; any other key goes to QWidget's
    // own handling.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
