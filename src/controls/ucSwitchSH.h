#pragma once

// A bank of twelve levers, spread evenly over the control's width. A lever stands up (on) or down
// (off). ZoneSelect tells which twelfth of the bank the mouse went down on or moved over.

#include <QWidget>

#include <array>

class QFrame;

class ucSwitchSH : public QWidget {
    Q_OBJECT
public:
    static constexpr int LeverCount = 12;

    explicit ucSwitchSH(QWidget* parent = nullptr);

    // Puts lever Index up when State is true, down when it is false; returns State. An Index
    // outside 0 to 11 moves nothing.
    bool SetSwitch(int Index, bool State = false);
    // Whether lever Index stands up; false outside 0 to 11.
    bool isUp(int Index) const { return Index >= 0 && Index < LeverCount && m_up[Index]; }
    int Zone() const { return m_zone; }

    QSize sizeHint() const override;

signals:
    void ZoneSelect();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeLever(int i);

    std::array<QFrame*, LeverCount> m_lever{};
    std::array<bool, LeverCount> m_up{};
    int m_zone = 0;
};
