#pragma once

// The pinout window: the card's large pinout picture, drawn at its own size from the top-left
// corner (a larger window shows more of it), made larger or smaller in steps of 20 % of the
// window's size, and printed as an image.

#include "operation.h"
#include "window_names.h"
#include <QMainWindow>
#include <QPixmap>
#include <QSizeF>

#include <optional>

namespace service {

// The message of a print error in this window; the error number and its description follow.
inline constexpr char kPinoutPrintError[] = "Unable to print Layout. Error number ";

// The zoom steps on the window's outer size in twips. Zoom in gives 1.2 x W by 1.2 x H only while
// 1.2 x H stays below the screen height; zoom out gives 0.8 x W by 0.8 x H only while 0.8 x H stays
// above 5500 twips. Nothing when the step is refused.
std::optional<QSizeF> zoomedIn(QSizeF outer, double screenHeight);
std::optional<QSizeF> zoomedOut(QSizeF outer);

class imCardPinout : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::CardPinout;

    explicit imCardPinout(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }

    void mnuIncreise_Click();
    void mnuDecreise_Click();
    shell::Op mnuPrintPinout_Click();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Sets the outer size in twips; the left and top edges stay.
    void setOuterSize(QSizeF twips);

    QPixmap m_picture;
};

} // namespace service
