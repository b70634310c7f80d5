#pragma once

// One bit box of a bit-field row: shows "1", "0" or nothing on its background colour. It takes a
// click or the Space key and nothing typed, so a row can only ever hold the bits 0 and 1.

#include "clickable_label.h"

#include <QColor>
#include <QString>
#include <QWidget>

class BitBox : public QWidget {
    Q_OBJECT
public:
    explicit BitBox(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor background() const { return m_background; }
    void setBackground(const QColor& color);

signals:
    // The user clicked the enabled box (or pressed Space on it).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_text;
    QColor m_background;
    controls::ClickArming m_arming;
};
