#pragma once

// A horizontal scroll bar with the events the windows are written against: Change for an arrow or
// trough click, a key, the end of a thumb drag and a different position set by the program (at
// once, nested in the code that sets it); Scroll for each position while the thumb is dragged.
// Setting the position it already has raises nothing. Like the platform's bar it starts with the
// range 0 to 32767, steps of 1 for both arrow and trough clicks, and takes the keyboard focus.

#include <QScrollBar>

class HScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit HScrollBar(QWidget* parent = nullptr);

signals:
    void Change();
    void Scroll();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void valueMoved();
    void dragStarted();
    void dragEnded();

    int m_dragStart = 0;
};
