#pragma once

// A horizontal scroll bar with the events the windows are written against: Change for an arrow or
// trough click, a key, the end of a thumb drag and a different position set by the program (at
// once, nested in the code that sets it); Scroll for each position while the thumb is dragged.
// Setting the position it already has raises nothing.

#include <QScrollBar>

class HScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit HScrollBar(QWidget* parent = nullptr);

signals:
    void Change();
    void Scroll();

private:
    void valueMoved();
    void dragStarted();
    void dragEnded();

    int m_dragStart = 0;
};
