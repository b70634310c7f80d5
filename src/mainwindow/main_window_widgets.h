#pragma once

// Small widgets of the main window: the port spinner, the sync lamp and the window's background.

#include <QColor>
#include <QWidget>

class QToolButton;

namespace mainwindow {

// Two small arrow buttons, one above the other. Holding an arrow repeats it.
class SpinButton : public QWidget {
    Q_OBJECT
public:
    explicit SpinButton(QWidget* parent = nullptr);
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void SpinUp();
    void SpinDown();

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

// A filled circle (the lamp lit during a sync read).
class Shape : public QWidget {
    Q_OBJECT
public:
    Shape(QColor fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};

// The main window's client area with its background picture, drawn here.
class MainBackground : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The title picture and the application icon, drawn here.
QPixmap titlePicture(QSize size);
QIcon applicationIcon();

} // namespace mainwindow
