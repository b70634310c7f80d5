#include "colors.h"

#include <QWidget>

#include <QGuiApplication>

namespace controls {

namespace {
constexpr quint32 kSystemFlag = 0x80000000;
}

std::optional<QPalette::ColorRole> systemColorRole(int n) {
    switch (n) {
    case 4:
        return QPalette::Window;
    case 5:
        return QPalette::Base;
    case 15:
        return QPalette::Button;
    case 20:
        return QPalette::Light;
    case 24:
        return QPalette::ToolTipBase;
    default:
        return std::nullopt;
    }
}

QColor toQColor(quint32 value) {
    return toQColor(value, QGuiApplication::palette());
}

QColor toQColor(quint32 value, const QPalette& palette) {
    if ((value & kSystemFlag) != 0) {
        const int n = static_cast<int>(value & ~kSystemFlag);
        return palette.color(QPalette::Active, systemColorRole(n).value_or(QPalette::Window));
    }
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

void setBackColor(QWidget* widget, quint32 value) {
    const QColor colour = toQColor(value, widget->palette());
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Base, colour);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

} // namespace controls
