#pragma once

// The stepping value bar: a track with a filled bar whose width shows Value, a read-out of Value
// (or of its percentage of the range), and a left and a right arrow that step Value by OneStep,
// repeating while an arrow is held down (first after 600 ms, then every 200 ms). The host hears each
// step through StepLeft or StepRight and reads Value, Min and Max then. Value counts from 0 at Min;
// the control never adds Min.

#include "repeat_timer.h"

#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace controls {
class ClickableLabel;
}

class ucScrollChange : public QWidget {
    Q_OBJECT
public:
    explicit ucScrollChange(QWidget* parent = nullptr);
    ~ucScrollChange() override;

    int Value() const { return m_value; }
    // A negative number is stored as 0; there is no upper limit. Redraws the bar and the read-out.
    void setValue(int value);

    // Names the arrows on the accessibility bus after the bar, barName, and their direction. The bar
    // itself shows there as a slider with its Value, from 0 to Max - Min, named as any box is.
    void nameArrows(const QString& barName);

    bool MValue() const { return m_mValue; }
    void setMValue(bool value) { m_mValue = value; }

    // Store the bound and recompute the scale; the bar is redrawn at the next Value write or resize.
    // A bound that would make the range empty (Max equal to Min) is refused: nothing changes and
    // the result is false.
    int Max() const { return m_max; }
    bool setMax(int max);
    int Min() const { return m_min; }
    bool setMin(int min);

    // The bar's fill colour as a colour value (&HBBGGRR or a system colour).
    quint32 ColorChange() const { return m_colorChange; }
    void setColorChange(quint32 color);

    // One step right when Value + OneStep stays below Max - Min; one step left when Value - OneStep
    // stays above 0. Otherwise nothing.
    void ChangeR();
    void ChangeL();

    // Takes effect at the next Value write.
    bool Percent() const { return m_percent; }
    void setPercent(bool percent) { m_percent = percent; }

    int OneStep() const { return m_oneStep; }
    void setOneStep(int step) { m_oneStep = step; }

    // The design properties by name ("Max", "Min", "Value", "ColorChange", "Percent", "MValue",
    // "OneStep"). Writing leaves out a value equal to its default; reading applies each property, a
    // missing one by its default, in that order.
    QVariantMap WriteProperties() const;
    void ReadProperties(const QVariantMap& bag);

    // Puts in the timer behind a held arrow (the control owns it).
    void setRepeatTimer(std::unique_ptr<controls::RepeatTimer> timer);
    controls::RepeatTimer& repeatTimer() const { return *m_timer; }

    QSize sizeHint() const override;

signals:
    void StepLeft();
    void StepRight();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Direction { None = 0, Left = 1, Right = 2 };

    void computeScale();
    void drawBar();
    void arrowPressed(Direction direction);
    void arrowReleased(Direction direction, bool click);
    void tick();

    controls::ClickableLabel* m_imLeft = nullptr;
    QWidget* m_shpRite = nullptr;
    QWidget* m_shpLeft = nullptr;
    QLabel* m_lblValue = nullptr;
    controls::ClickableLabel* m_imRite = nullptr;
    std::unique_ptr<controls::RepeatTimer> m_timer;

    int m_value = 0;
    int m_max = 255;
    int m_min = 0;
    int m_oneStep = 0;
    bool m_percent = false;
    bool m_mValue = false;
    quint32 m_colorChange = 0;
    quint32 m_fillValue;
    int m_trackTwips;
    int m_scale = 0;
    Direction m_direction = None;
};
