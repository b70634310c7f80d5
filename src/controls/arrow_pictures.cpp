/*
 * Supplies the value bar's arrow pictures: arrowPicture reads the file arrowFileName names from
 * the program's folder and, when that read yields a null image, uses drawArrow's 32-pixel bevelled
 * button with a triangle.
 */
#include "arrow_pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QPolygonF>

namespace controls {

// The side gives the stem and a pressed arrow adds "D": right and pressed is "ARRRD.ICO".
QString arrowFileName(ArrowSide side, bool pressed) {
    QString name = side == ArrowSide::Left ? QStringLiteral("ARRL") : QStringLiteral("ARRR");
    if (pressed) name += QLatin1Char('D');
    return name + QStringLiteral(".ICO");
}

QImage drawArrow(ArrowSide side, bool pressed, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A grey button face is filled first, so the bevel lines and the antialiased triangle stand on
    // an opaque background.
    image.fill(QColor(0xD4, 0xD0, 0xC8));
    QPainter p(&image);
    const int last = size - 1;

    // Raised button: light top and left, dark bottom and right; pressed: the other way round.
    const QColor light(Qt::white), dark(0x80, 0x80, 0x80), black(Qt::black);
    const QColor& topLeft = pressed ? dark : light;
    const QColor& bottomRight = pressed ? light : dark;
    // The outermost bottom and right lines are black when raised, dark grey when pressed.
    p.setPen(pressed ? dark : black);
    p.drawLine(0, last, last, last);
    p.drawLine(last, 0, last, last);
    p.setPen(topLeft);
    p.drawLine(0, 0, last - 1, 0);
    p.drawLine(0, 0, 0, last - 1);
    p.setPen(bottomRight);
    p.drawLine(1, last - 1, last - 1, last - 1);
    p.drawLine(last - 1, 1, last - 1, last - 1);

    // The arrow, a solid triangle; a pressed button shows it one step down and to the right.
    p.setRenderHint(QPainter::Antialiasing);
    // At the default 32 pixels: shift 1, half 8.96, depth 9.6, so a raised left arrow's tip is at
    // (11.2, 16) and its base runs from y 7.04 to 24.96 at x 20.8.
    const double shift = pressed ? size / 32.0 : 0.0;
    const double mid = size / 2.0 + shift;
    const double half = size * 0.28;
    const double depth = size * 0.30;
    const double x0 = size / 2.0 + shift;
    QPolygonF triangle;
    if (side == ArrowSide::Left)
        triangle << QPointF(x0 - depth / 2, mid) << QPointF(x0 + depth / 2, mid - half)
                 << QPointF(x0 + depth / 2, mid + half);
    else
        triangle << QPointF(x0 + depth / 2, mid) << QPointF(x0 - depth / 2, mid - half)
                 << QPointF(x0 - depth / 2, mid + half);
    p.setPen(Qt::NoPen);
    p.setBrush(black);
    p.drawPolygon(triangle);
    return image;
}

QPixmap arrowPicture(ArrowSide side, bool pressed) {
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(arrowFileName(side, pressed));
    QImageReader reader(path);
    // read() gives a null image for a missing or unreadable file, which selects the drawn arrow.
    const QImage image = reader.read();
    return QPixmap::fromImage(image.isNull() ? drawArrow(side, pressed) : image);
}

} // namespace controls
