#pragma once

// A click as a button makes it: the left button goes down on the control and comes up over it.
// ClickArming keeps that rule for any control; ClickableLabel is the picture or caption that acts on
// it, with a signal for the press (for a pressed look) and for the release.

#include <QLabel>

class QMouseEvent;

namespace controls {

class ClickArming {
public:
    // Which presses arm a click: only the left button's, or any button's.
    enum class Arms { LeftPress, AnyPress };

    explicit ClickArming(Arms arms = Arms::LeftPress) : m_arms(arms) {}

    void press(const QMouseEvent& event);
    // True when the release completes a click on `control`: an armed press, the left button, and the
    // pointer still over the control. Every release disarms.
    bool release(const QMouseEvent& event, const QWidget& control);
    // Forgets the press: the release that follows makes no click.
    void disarm() { m_armed = false; }

private:
    Arms m_arms;
    bool m_armed = false;
};

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    // What a double-click is to the label: a press like any other, or nothing (the label then passes
    // it on as a plain label does).
    enum class DoubleClick { Presses, PassesOn };

    explicit ClickableLabel(QWidget* parent = nullptr, ClickArming::Arms arms = ClickArming::Arms::LeftPress,
                            DoubleClick doubleClick = DoubleClick::Presses);

    // Forgets the press: the release that follows makes no click.
    void disarm() { m_arming.disarm(); }

signals:
    // Any button went down on the label.
    void pressed(Qt::MouseButton button);
    // A button came up; click tells whether it completed a click.
    void released(bool click);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClickArming m_arming;
    DoubleClick m_doubleClick;
};

} // namespace controls
