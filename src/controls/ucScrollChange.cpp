/*
 * Implements the stepping value bar as a white widget holding two arrow labels, an outline track,
 * a filled bar and a value label, all placed in twips. Pressing an arrow steps Value at once and
 * starts the repeat timer; each tick steps again and emits the step signal until a release or a
 * blocking modal window stops it. computeScale turns the range and the track width into twips per
 * unit, and drawBar sizes the bar by that scale and moves the read-out off the fill's edge.
 */
#include "ucScrollChange.h"

#include "accessible_controls.h"
#include "arrow_pictures.h"
#include "busy_probe.h"
#include "clickable_label.h"
#include "colors.h"
#include "twips.h"
#include "value_conversions.h"

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using controls::ArrowSide;
using controls::twipsToPixels;

// Design layout in twips.
constexpr QSize kDesignSize{3060, 435};
constexpr int kChildTop = 12;
constexpr int kDesignChildHeight = 375;
constexpr int kImLeftLeft = 10;
constexpr int kArrowWidth = 255;
constexpr int kTrackLeft = 240;
constexpr int kDesignTrackWidth = 2535;
constexpr int kDesignBarWidth = 375;
constexpr int kDesignImRiteLeft = 2760;
constexpr QRect kLblValuePlace{300, 30, 195, 195};

constexpr quint32 kDesignFill = 0xC0C0C0;
constexpr int kFirstRepeatMs = 600;
constexpr int kRepeatMs = 200;

// Property names and their defaults.
constexpr int kDefaultMax = 255;
constexpr int kDefaultMin = 0;
constexpr int kDefaultValue = 0;
constexpr bool kDefaultPercent = true;
constexpr bool kDefaultMValue = false;
constexpr int kDefaultOneStep = 1;

// A rectangle shape: an outline, or a solid fill inside the outline.
class ShapeRect : public QWidget {
public:
    ShapeRect(QWidget* parent, const char* name, bool filled) : QWidget(parent), m_filled(filled) {
        setObjectName(QString::fromLatin1(name));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setFill(const QColor& color) {
        m_fill = color;
        update();
    }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (m_filled) p.fillRect(rect(), m_fill);
        p.setPen(Qt::black);
        // The outline is drawn one pixel in from the right and bottom so that it stays inside the
        // widget's rect.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    bool m_filled;
    QColor m_fill;
};

controls::ClickableLabel* makeArrow(QWidget* parent, const char* name, ArrowSide side) {
    auto* label = new controls::ClickableLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setScaledContents(true);
    label->setPixmap(QPixmap::fromImage(controls::drawArrow(side, false)));
    return label;
}

} // namespace

ucScrollChange::ucScrollChange(QWidget* parent)
    : QWidget(parent), m_fillValue(kDesignFill), m_trackTwips(kDesignTrackWidth) {
    controls::installAccessibleControls();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_imLeft = makeArrow(this, "imLeft", ArrowSide::Left);
    m_shpRite = new ShapeRect(this, "shpRite", false);
    auto* bar = new ShapeRect(this, "shpLeft", true);
    bar->setFill(controls::toQColor(kDesignFill));
    m_shpLeft = bar;
    m_lblValue = new QLabel(this);
    m_lblValue->setObjectName(QStringLiteral("lblValue"));
    m_lblValue->setAlignment(Qt::AlignCenter);
    m_lblValue->setAttribute(Qt::WA_TransparentForMouseEvents);
    controls::setEightPointFace(m_lblValue);
    m_imRite = makeArrow(this, "imRite", ArrowSide::Right);
    // An arrow acts on any button's press and steps once more on a click's release.
    for (const auto& [arrow, direction] : {std::pair{m_imLeft, Left}, std::pair{m_imRite, Right}}) {
        connect(arrow, &controls::ClickableLabel::pressed, this, [this, d = direction] { arrowPressed(d); });
        connect(arrow, &controls::ClickableLabel::released, this,
                [this, d = direction](bool click) { arrowReleased(d, click); });
    }

    setRepeatTimer(std::make_unique<controls::QtRepeatTimer>(this, "tmScrl"));

    m_imLeft->setGeometry(twipsToPixels(QRect(kImLeftLeft, kChildTop, kArrowWidth, kDesignChildHeight)));
    m_shpRite->setGeometry(
        twipsToPixels(QRect(kTrackLeft, kChildTop, kDesignTrackWidth, kDesignChildHeight)));
    m_shpLeft->setGeometry(twipsToPixels(QRect(kTrackLeft, kChildTop, kDesignBarWidth, kDesignChildHeight)));
    m_lblValue->setGeometry(twipsToPixels(kLblValuePlace));
    m_imRite->setGeometry(
        twipsToPixels(QRect(kDesignImRiteLeft, kChildTop, kArrowWidth, kDesignChildHeight)));
    // Children stack in creation order, so the bar would cover the value label; raising the label
    // keeps it on top.
    m_lblValue->raise();
    resize(twipsToPixels(kDesignSize));
    // With the design track of 2535 twips and the default range 0 to 255, the scale is 2535 / 255
    // = 9.94, so 10 twips per unit.
    computeScale();
}

ucScrollChange::~ucScrollChange() = default;

QSize ucScrollChange::sizeHint() const {
    return twipsToPixels(kDesignSize);
}

void ucScrollChange::setValue(int value) {
    // Negative input is stored as 0; there is no upper clamp here, and drawBar cuts the bar at the
    // control's edge instead. Accessibility clients hear of the value only while one is active.
    m_value = std::max(value, 0);
    drawBar();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, m_value);
        QAccessible::updateAccessibility(&change);
    }
}

void ucScrollChange::nameArrows(const QString& barName) {
    m_imLeft->setAccessibleName(barName + QStringLiteral(" Left"));
    m_imRite->setAccessibleName(barName + QStringLiteral(" Right"));
}

bool ucScrollChange::setMax(int max) {
    if (max == m_min) return false;
    m_max = max;
    computeScale();
    return true;
}

bool ucScrollChange::setMin(int min) {
    if (min == m_max) return false;
    m_min = min;
    computeScale();
    return true;
}

void ucScrollChange::setColorChange(quint32 color) {
    m_colorChange = color;
    // m_fillValue follows the colour, and ReadProperties uses it for a missing ColorChange, so
    // such a read keeps the current fill.
    m_fillValue = color;
    static_cast<ShapeRect*>(m_shpLeft)->setFill(controls::toQColor(color));
}

void ucScrollChange::ChangeR() {
    const qint64 next = qint64(m_value) + m_oneStep;
    // Widened to 64 bits before adding. The test is strict: with Min 0, Max 255 and OneStep 1,
    // Value rises to 254 and stops there.
    if (next < qint64(m_max) - m_min) setValue(static_cast<int>(next));
}

void ucScrollChange::ChangeL() {
    const qint64 next = qint64(m_value) - m_oneStep;
    // Also strict: with OneStep 1 a Value of 1 stays 1, since 0 is not above 0.
    if (next > 0) setValue(static_cast<int>(next));
}

QVariantMap ucScrollChange::WriteProperties() const {
    QVariantMap bag;
    if (m_max != kDefaultMax) bag.insert(QStringLiteral("Max"), m_max);
    if (m_min != kDefaultMin) bag.insert(QStringLiteral("Min"), m_min);
    if (m_value != kDefaultValue) bag.insert(QStringLiteral("Value"), m_value);
    // ColorChange and Percent are written whatever their value; the other five only when they
    // differ from their defaults.
    bag.insert(QStringLiteral("ColorChange"), m_colorChange);
    bag.insert(QStringLiteral("Percent"), m_percent);
    if (m_mValue != kDefaultMValue) bag.insert(QStringLiteral("MValue"), m_mValue);
    if (m_oneStep != kDefaultOneStep) bag.insert(QStringLiteral("OneStep"), m_oneStep);
    return bag;
}

void ucScrollChange::ReadProperties(const QVariantMap& bag) {
    // Max is applied before Min, and each setter refuses a bound equal to the other's current
    // value, so the result depends on the bounds held before the call.
    setMax(bag.value(QStringLiteral("Max"), kDefaultMax).toInt());
    setMin(bag.value(QStringLiteral("Min"), kDefaultMin).toInt());
    setValue(bag.value(QStringLiteral("Value"), kDefaultValue).toInt());
    setColorChange(bag.value(QStringLiteral("ColorChange"), m_fillValue).toUInt());
    setPercent(bag.value(QStringLiteral("Percent"), kDefaultPercent).toBool());
    setMValue(bag.value(QStringLiteral("MValue"), kDefaultMValue).toBool());
    setOneStep(bag.value(QStringLiteral("OneStep"), kDefaultOneStep).toInt());
}

void ucScrollChange::setRepeatTimer(std::unique_ptr<controls::RepeatTimer> timer) {
    // The outgoing timer is stopped before the move destroys it; the new one starts idle at the
    // first-repeat interval and calls tick on this control.
    if (m_timer) m_timer->setEnabled(false);
    m_timer = std::move(timer);
    m_timer->setInterval(kFirstRepeatMs);
    m_timer->setEnabled(false);
    m_timer->onTick = [this] { tick(); };
}

void ucScrollChange::computeScale() {
    const qint64 range = qint64(m_max) - m_min;
    // Whole twips of bar per unit of value, halves to even.
    m_scale = range == 0 ? 0 : static_cast<int>(std::nearbyint(double(m_trackTwips) / double(range)));
}

void ucScrollChange::drawBar() {
    // Wide product; a bar beyond the control is cut at the control's right edge.
    const int roomTwips = std::max(controls::pixelsToTwips(width()) - kTrackLeft, 0);
    // With scale 10 and Value 100 the bar is 1000 twips, at 96 dpi pixels 16 to 83, so 67 wide;
    // the clamp keeps it within the room right of the track's left.
    const qint64 barTwips = std::clamp<qint64>(qint64(m_scale) * m_value, 0, roomTwips);
    QRect bar = twipsToPixels(QRect(kTrackLeft, kChildTop, static_cast<int>(barTwips), 0));
    bar.setHeight(m_shpRite->height());
    m_shpLeft->setGeometry(bar);

    qint64 shown = m_value;
    const qint64 range = qint64(m_max) - m_min;
    // Percent of the range, rounded down: Value 128 on 0 to 255 shows 50.
    if (m_percent && range != 0)
        shown = static_cast<qint64>(std::floor(double(m_value) / double(range) * 100.0));
    m_lblValue->setText(cardlink::StrNumber(shown));
    const QRect place = twipsToPixels(kLblValuePlace);
    const int advance = m_lblValue->fontMetrics().horizontalAdvance(m_lblValue->text());
    const int labelWidth = std::max(place.width(), advance + 2);
    // The text is centred in its place; where the fill's right edge (its outline's last column) would
    // cross it, the text moves to the nearer side of the edge: inside the fill where it fits there,
    // else right of it, two pixels clear of the edge either way.
    constexpr int kClear = 2;
    int textLeft = place.x() + (labelWidth - advance) / 2;
    // The fill's last column; a bar of zero width is ignored by the test below.
    const int edge = bar.x() + bar.width() - 1;
    if (bar.width() > 0 && edge >= textLeft - kClear && edge < textLeft + advance + kClear) {
        const int rightOf = edge + 1 + kClear;
        const int leftOf = edge - kClear - advance;
        const bool fitsInside = leftOf > bar.x();
        // The inside place is used only when it lies right of the fill's left edge and is nearer
        // the centred position than the place right of the edge.
        textLeft = fitsInside && textLeft - leftOf < rightOf - textLeft ? leftOf : rightOf;
        m_lblValue->setGeometry(textLeft - 1, place.y(), advance + 2, place.height());
        return;
    }
    m_lblValue->setGeometry(place.x(), place.y(), labelWidth, place.height());
}

void ucScrollChange::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = controls::pixelsToTwips(width());
    const int h = controls::pixelsToTwips(height());
    // Children keep 12 twips at the top and get the control's height less 20; at a width of 3060
    // twips the right arrow starts at 2795 and the track is 2560 twips wide.
    const int childHeight = h - 20;
    const int imRiteLeft = w - kArrowWidth - 10;
    m_trackTwips = w - kTrackLeft - kArrowWidth - 5;
    m_imLeft->setGeometry(twipsToPixels(QRect(kImLeftLeft, kChildTop, kArrowWidth, childHeight)));
    m_imRite->setGeometry(twipsToPixels(QRect(imRiteLeft, kChildTop, kArrowWidth, childHeight)));
    m_shpRite->setGeometry(twipsToPixels(QRect(kTrackLeft, kChildTop, m_trackTwips, childHeight)));
    computeScale();
    drawBar();
}

bool ucScrollChange::event(QEvent* event) {
    // A modal window now blocks this one and takes the mouse: the held arrow's release will not come
    // here, so the arrow lets go at once, without the step a click's release makes.
    if (event->type() == QEvent::WindowBlocked && m_direction != None) {
        m_imLeft->disarm();
        m_imRite->disarm();
        arrowReleased(m_direction, false);
    }
    return QWidget::event(event);
}

void ucScrollChange::arrowPressed(Direction direction) {
    const ArrowSide side = direction == Left ? ArrowSide::Left : ArrowSide::Right;
    (direction == Left ? m_imLeft : m_imRite)->setPixmap(controls::arrowPicture(side, true));
    // The first step comes at once on press; the timer, idle at 600 ms, brings the first repeat.
    if (direction == Left)
        ChangeL();
    else
        ChangeR();
    m_timer->setEnabled(true);
    m_direction = direction;
}

void ucScrollChange::arrowReleased(Direction direction, bool click) {
    const ArrowSide side = direction == Left ? ArrowSide::Left : ArrowSide::Right;
    (direction == Left ? m_imLeft : m_imRite)->setPixmap(controls::arrowPicture(side, false));
    m_timer->setEnabled(false);
    // Back to 600 ms so the next press waits the long delay again; with m_direction None a tick
    // already queued does nothing.
    m_timer->setInterval(kFirstRepeatMs);
    m_direction = None;
    // Value was already stepped at the press; a click's release only emits the signal, so the host
    // hears the step then.
    if (!click) return;
    if (direction == Left)
        emit StepLeft();
    else
        emit StepRight();
}

void ucScrollChange::tick() {
    // Stopped first, so each tick runs to its end before the timer is armed again; from here on it
    // repeats every 200 ms.
    m_timer->setEnabled(false);
    m_timer->setInterval(kRepeatMs);
    if (m_direction == None) return;
    // While programBusy reports the program busy, the step is skipped but the timer is armed
    // again, so stepping resumes once it is free.
    if (!controls::programBusy(this)) {
        QPointer<ucScrollChange> self(this);
        if (m_direction == Left) {
            ChangeL();
            emit StepLeft();
        } else {
            ChangeR();
            emit StepRight();
        }
        // The host's handler may delete the control; the guard returns before any member is
        // touched.
        if (!self) return;
    }
    // A release inside the host's handler has already set the timer back to idle.
    if (m_direction != None) m_timer->setEnabled(true);
}
