#pragma once

// Positions and sizes of windows and controls are given in twips (1/1440 inch). Every window converts
// them here, with the screen's logical resolution, so that one inch stays one inch on any display.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace controls {

// Logical dots per inch of the primary screen (96 when there is no screen).
double logicalDpi();

int twipsToPixels(int twips);
QPoint twipsToPixels(QPoint twips);
QSize twipsToPixels(QSize twips);
// Left, Top, Width, Height in twips. The edges are converted, so rectangles that touch in twips
// touch in pixels.
QRect twipsToPixels(const QRect& twips);

int pixelsToTwips(int pixels);
QPoint pixelsToTwips(QPoint pixels);
QSize pixelsToTwips(QSize pixels);

// Gives widget the face every window and control of the program uses: its own font, 8 points (165
// twips) high, and never less than 8 pixels.
void setEightPointFace(QWidget* widget);

} // namespace controls
