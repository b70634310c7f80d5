/*
 * Converts between twips and logical pixels using the primary screen's horizontal logical
 * resolution, falling back to 96 dpi before a GUI application or a screen exists, and sizes widget
 * fonts from the same conversion.
 */
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace controls {

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;
constexpr int kEightPointsInTwips = 165;
constexpr int kSmallestFacePixels = 8;
} // namespace

double logicalDpi() {
    if (qGuiApp == nullptr) return kFallbackDpi;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return kFallbackDpi;
    const double dpi = screen->logicalDotsPerInchX();
    return dpi > 0 ? dpi : kFallbackDpi;
}

int twipsToPixels(int twips) {
    // Rounds half away from zero: at 96 dpi 1440 twips give 96 pixels, and 10 twips give 0.67, so
    // 1.
    return static_cast<int>(std::lround(twips * logicalDpi() / kTwipsPerInch));
}

QPoint twipsToPixels(QPoint twips) {
    return {twipsToPixels(twips.x()), twipsToPixels(twips.y())};
}

QSize twipsToPixels(QSize twips) {
    return {twipsToPixels(twips.width()), twipsToPixels(twips.height())};
}

QRect twipsToPixels(const QRect& twips) {
    const int left = twipsToPixels(twips.x());
    const int top = twipsToPixels(twips.y());
    // Edges rather than sizes are rounded: at 96 dpi two 22-twip rects at x 0 and x 22 become
    // pixels 0 to 1 and 1 to 3, touching, though their widths come out as 1 and 2.
    const int right = twipsToPixels(twips.x() + twips.width());
    const int bottom = twipsToPixels(twips.y() + twips.height());
    return {left, top, right - left, bottom - top};
}

int pixelsToTwips(int pixels) {
    return static_cast<int>(std::lround(pixels * kTwipsPerInch / logicalDpi()));
}

QPoint pixelsToTwips(QPoint pixels) {
    return {pixelsToTwips(pixels.x()), pixelsToTwips(pixels.y())};
}

QSize pixelsToTwips(QSize pixels) {
    return {pixelsToTwips(pixels.width()), pixelsToTwips(pixels.height())};
}

void setEightPointFace(QWidget* widget) {
    QFont face = widget->font();
    // At 96 dpi 165 twips give 11 pixels; the 8-pixel floor applies only when the screen reports
    // under about 65 dpi.
    face.setPixelSize(std::max(kSmallestFacePixels, twipsToPixels(kEightPointsInTwips)));
    widget->setFont(face);
}

} // namespace controls
