#pragma once

// The plain controls the windows place by their design in twips: labels, buttons, boxes that only
// show a value, and the hidden status text of a window's button row.

#include "twips.h"

#include <QRect>
#include <QString>
#include <QtGlobal>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace controls {

// Names a control and puts it at its place, given in twips.
template <typename T> T* placed(T* widget, const char* name, const QRect& twips) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twipsToPixels(twips));
    return widget;
}

// A label whose text stands at the top of its place, aligned across as align says.
QLabel* label(const QString& text, const char* name, const QRect& twips, Qt::Alignment align,
              QWidget* parent);

// A button that never becomes its window's default button.
QPushButton* button(const QString& text, const char* name, const QRect& twips, QWidget* parent);

// Makes a box only show its value: read-only, and never taking the focus.
QLineEdit* displayBox(QLineEdit* box);

// The status text of a window's button row ("txtMsg"): a display box on the given background,
// hidden until the window has something to say, and named "Status" on the accessibility bus.
QLineEdit* statusBox(const QRect& twips, quint32 background, Qt::Alignment align, QWidget* parent);

} // namespace controls
