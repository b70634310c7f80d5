/*
 * Creates each control on the given parent, names and places it in twips through placed, then sets
 * its behaviour: labels aligned to the top, buttons that never act as default, read-only boxes
 * without focus, and a hidden status box.
 */
#include "widget_factories.h"

#include "colors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace controls {

QLabel* label(const QString& text, const char* name, const QRect& twips, Qt::Alignment align,
              QWidget* parent) {
    auto* l = placed(new QLabel(text, parent), name, twips);
    // AlignTop is added to whatever alignment the caller passes.
    l->setAlignment(align | Qt::AlignTop);
    return l;
}

QPushButton* button(const QString& text, const char* name, const QRect& twips, QWidget* parent) {
    auto* b = placed(new QPushButton(text, parent), name, twips);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* displayBox(QLineEdit* box) {
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QLineEdit* statusBox(const QRect& twips, quint32 background, Qt::Alignment align, QWidget* parent) {
    auto* box = displayBox(placed(new QLineEdit(parent), "txtMsg", twips));
    box->setAccessibleName(QStringLiteral("Status")); // no caption stands beside it
    box->setAlignment(align);
    setBackColor(box, background);
    // Stays hidden until the window shows it.
    box->hide();
    return box;
}

} // namespace controls
