#pragma once

// The picture of the card's ten-position DIP switch: a direction marker (lever up means 1) and the
// switch body with its ten numbered slots, with a lever bank over the slots (levers 0 to 9 stand
// over slots 1 to 10; levers 10 and 11 lie outside the picture). The control keeps the size its
// pictures give it.

#include "clickable_label.h"

#include <QWidget>

class QLabel;
class ucSwitchSH;

class ucSwitchD10 : public QWidget {
    Q_OBJECT
public:
    explicit ucSwitchD10(QWidget* parent = nullptr);

    // Lever Index up when State is true, down when false.
    void SetValue(int Index, bool State);

signals:
    // A click on the marker, on the body where the levers do not cover it, or on the background.
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The switch picture is named by its levers' positions on the accessibility bus.
    void nameByPositions();

    QLabel* m_picDir = nullptr;
    QLabel* m_picSwitch = nullptr;
    ucSwitchSH* m_bank = nullptr;
    controls::ClickArming m_arming;
};
