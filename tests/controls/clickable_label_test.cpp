#include "clickable_label.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

using controls::ClickableLabel;
using Arms = controls::ClickArming::Arms;
using DoubleClick = ClickableLabel::DoubleClick;

namespace {

// Plays a sequence of mouse steps on the label: "p" press, "d" double-click, "r" release, each
// followed by the button ("L" or "R"); a release ending in "-out" comes up outside the label; "x"
// forgets the press. Steps are separated by blanks.
void play(ClickableLabel& label, const QString& steps) {
    Qt::MouseButtons held;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        if (step == QLatin1String("x")) {
            label.disarm();
            continue;
        }
        const Qt::MouseButton button = step[1] == QLatin1Char('L') ? Qt::LeftButton : Qt::RightButton;
        const QPointF at =
            step.endsWith(QLatin1String("-out")) ? QPointF(label.width() + 5, 1) : QPointF(1, 1);
        QEvent::Type type = QEvent::MouseButtonRelease;
        if (step[0] == QLatin1Char('p')) type = QEvent::MouseButtonPress;
        if (step[0] == QLatin1Char('d')) type = QEvent::MouseButtonDblClick;
        if (type == QEvent::MouseButtonRelease)
            held &= ~button;
        else
            held |= button;
        QMouseEvent event(type, at, label.mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&label, &event);
    }
}

} // namespace

TEST(ClickableLabel, clicksOnlyWhenTheLeftButtonComesUpOverItAfterAnArmingPress) {
    const struct {
        const char* steps;
        Arms arms;
        DoubleClick doubleClick;
        int presses;
        int clicks;
    } cases[] = {
        {"pL rL", Arms::LeftPress, DoubleClick::Presses, 1, 1},
        {"pL rL-out", Arms::LeftPress, DoubleClick::Presses, 1, 0},
        {"pR rR", Arms::AnyPress, DoubleClick::Presses, 1, 0},
        {"pL x rL", Arms::LeftPress, DoubleClick::Presses, 1, 0},
        {"pL rR rL", Arms::LeftPress, DoubleClick::Presses, 1, 0}, // any release disarms
        // A second button's press disarms a left-press label, not an any-press one.
        {"pL pR rL", Arms::LeftPress, DoubleClick::Presses, 2, 0},
        {"pL pR rL", Arms::AnyPress, DoubleClick::Presses, 2, 1},
        // A double-click presses again, or is passed on and makes no second click.
        {"pL rL dL rL", Arms::LeftPress, DoubleClick::Presses, 2, 2},
        {"pL rL dL rL", Arms::AnyPress, DoubleClick::PassesOn, 1, 1},
    };
    for (const auto& c : cases) {
        ClickableLabel label(nullptr, c.arms, c.doubleClick);
        label.resize(40, 20);
        QSignalSpy presses(&label, &ClickableLabel::pressed);
        QSignalSpy releases(&label, &ClickableLabel::released);
        QSignalSpy clicks(&label, &ClickableLabel::clicked);
        play(label, QString::fromLatin1(c.steps));
        EXPECT_EQ(presses.count(), c.presses) << c.steps;
        EXPECT_EQ(clicks.count(), c.clicks) << c.steps;
        int clickingReleases = 0;
        for (const QList<QVariant>& release : releases)
            clickingReleases += release.at(0).toBool() ? 1 : 0;
        EXPECT_EQ(clickingReleases, c.clicks) << c.steps;
    }
}
