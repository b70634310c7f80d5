#include "h_scroll_bar.h"

HScrollBar::HScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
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
