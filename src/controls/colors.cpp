#include "colors.h"

#include <QEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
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

namespace {

// Fills a widget with a colour before the widget paints itself.
class BackgroundFill : public QObject {
public:
    BackgroundFill(QWidget* widget, const QColor& colour) : QObject(widget), m_colour(colour) {
        setObjectName(QStringLiteral("backgroundFill"));
    }
    void setColour(const QColor& colour) { m_colour = colour; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QPainter painter(static_cast<QWidget*>(watched));
            painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), m_colour);
        }
        return false;
    }

private:
    QColor m_colour;
};

} // namespace

void setBackColor(QWidget* widget, quint32 value) {
    const QColor colour = toQColor(value, widget->palette());
    // An edit box paints its base from its palette.
    if (qobject_cast<QLineEdit*>(widget) != nullptr) {
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Window, colour);
        pal.setColor(QPalette::Base, colour);
        widget->setPalette(pal);
        widget->setAutoFillBackground(true);
        return;
    }
    // A window or a container keeps the application's palette and has its background painted: a
    // palette of its own would be a new one at every opening and pass on to its buttons and scroll bars,
    // which the style draws once per palette and keeps in the shared pixmap cache, so every opening
    // would leave its pictures there.
    auto* fill =
        widget->findChild<BackgroundFill*>(QStringLiteral("backgroundFill"), Qt::FindDirectChildrenOnly);
    if (fill != nullptr) {
        fill->setColour(colour);
    } else {
        widget->installEventFilter(new BackgroundFill(widget, colour));
    }
    widget->update();
}

} // namespace controls
