#include "h_scroll_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>

HScrollBar::HScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setRange(0, 32767);
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QScrollBar::valueChanged, this, &HScrollBar::valueMoved);
    connect(this, &QScrollBar::sliderPressed, this, &HScrollBar::dragStarted);
    connect(this, &QScrollBar::sliderReleased, this, &HScrollBar::dragEnded);
}

void HScrollBar::valueMoved() {
    if (isSliderDown())
        emit Scroll();
    else
        emit Change();
}

void HScrollBar::dragStarted() {
    m_dragStart = value();
}

void HScrollBar::dragEnded() {
    if (value() != m_dragStart) emit Change();
}

// A modal window now blocks this one and takes the mouse: the release of a held arrow, trough or thumb
// will not come here, so the bar lets go as on a release (a thumb drag ends as usual).
bool HScrollBar::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked && (isSliderDown() || repeatAction() != SliderNoAction)) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QScrollBar::mouseReleaseEvent(&release);
    }
    return QScrollBar::event(event);
}

// The arrow keys move the way they point (Up and Page Up decrease, Down and Page Down increase, as
// the base class already does).
void HScrollBar::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        triggerAction(event->key() == Qt::Key_Left ? SliderSingleStepSub : SliderSingleStepAdd);
        return;
    }
    QScrollBar::keyPressEvent(event);
}
