/*
 * Paints the main window's small pieces with QPainter: a spinner of two stacked arrow buttons that
 * re-emit their commands as the SpinUp and SpinDown signals, a filled circle in a given colour, a
 * gradient background crossed by one line, and the title picture and 32-pixel application icon.
 * The pictures share the three colours below. Each widget keeps only its own members, and the two
 * picture functions draw a fresh pixmap on every call.
 */
#include "main_window_widgets.h"

#include "command_gate.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace mainwindow {

namespace {
// Colours of the pictures drawn for the window.
const QColor kDeepBlue(0x10, 0x2a, 0x5c);
const QColor kLightBlue(0xdc, 0xe8, 0xf6);
const QColor kFibreOrange(0xf0, 0x8a, 0x24);
} // namespace

SpinButton::SpinButton(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both buttons get the same setup. NoFocus keeps keyboard focus where it was when an arrow is
    // clicked, and the Expanding policy makes the two buttons share the spinner's whole height.
    for (auto [button, arrow] : {std::pair{m_up, Qt::UpArrow}, std::pair{m_down, Qt::DownArrow}}) {
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
    }
    shell::onCommand(m_up, this, &SpinButton::SpinUp);
    shell::onCommand(m_down, this, &SpinButton::SpinDown);
}

Shape::Shape(QColor fill, QWidget* parent) : QWidget(parent), m_fill(fill) {}

void Shape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_fill.darker(160), 1));
    p.setBrush(m_fill);
    // The ellipse is inset by one pixel on every side so its 1-pixel outline is not clipped at the
    // widget's edge.
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

void MainBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, kLightBlue);
    g.setColorAt(1.0, Qt::white);
    p.fillRect(rect(), g);
    // A thin fibre line across the lower part of the window.
    p.setPen(QPen(kFibreOrange, 2));
    // The line sits at three fifths of the height, using integer division: a 500-pixel-high window
    // draws it at y = 300.
    p.drawLine(0, height() * 3 / 5, width(), height() * 3 / 5);
}

QPixmap titlePicture(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setBold(true);
    // The font is two thirds of the picture's height but never under 8 pixels: a 30-pixel-high
    // picture gets 20, and a 9-pixel one gets 8 rather than 6.
    font.setPixelSize(qMax(8, size.height() * 2 / 3));
    p.setFont(font);
    p.setPen(kDeepBlue);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Trivelm"));
    return pixmap;
}

QIcon applicationIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kDeepBlue);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(QPen(kFibreOrange, 3));
    p.drawLine(6, 22, 26, 10);
    return QIcon(pixmap);
}

} // namespace mainwindow
