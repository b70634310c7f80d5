// Text cursors stop blinking after a while without input and blink again at the next key.

#include "cursor_blink.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Counts the timer events that reach a widget or anything inside it: a blinking cursor's timer.
class TimerCount : public QObject {
public:
    explicit TimerCount(QWidget* widget) : m_widget(widget) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TimerCount() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The timer events during ms milliseconds of event handling.
    int during(int ms) {
        m_count = 0;
        QTest::qWait(ms);
        return m_count;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            for (QObject* o = watched; o != nullptr; o = o->parent())
                if (o == m_widget) {
                    ++m_count;
                    break;
                }
        return false;
    }

private:
    QWidget* m_widget;
    int m_count = 0;
};

int flashTime() {
    return QGuiApplication::styleHints()->cursorFlashTime();
}

} // namespace

TEST(CursorBlinkRest, cursorsStopBlinkingWhenIdleAndBlinkAgainAtTheNextKey) {
    // A quick blink (every 100 ms) and a short idle time keep the test short.
    const int systemFlash = flashTime();
    constexpr int kBlinking = 200;
    constexpr int kIdleMs = 400;
    constexpr int kWatchMs = 300; // three blinks
    QGuiApplication::styleHints()->setCursorFlashTime(kBlinking);
    const std::pair<const char*, std::function<QWidget*()>> editors[] = {
        {"line edit", [] { return new QLineEdit; }},
        {"spin box", [] { return new QSpinBox; }},
        {"text edit", [] { return new QTextEdit; }},
        {"plain text edit", [] { return new QPlainTextEdit; }},
    };
    for (const auto& [name, make] : editors) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> editor(make());
        editor->show();
        QApplication::setActiveWindow(editor.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        editor->setFocus();
        QWidget* typedInto = QApplication::focusWidget();
        ASSERT_NE(typedInto, nullptr);
        TimerCount timers(editor.get());
        ASSERT_GE(timers.during(kWatchMs), 2); // the count sees the blinking
        {
            shell::CursorBlinkRest rest(kIdleMs);
            // Typing keeps the cursor blinking past the idle time.
            QElapsedTimer typing;
            typing.start();
            while (typing.elapsed() < 2 * kIdleMs) {
                QTest::keyClick(typedInto, Qt::Key_1);
                QTest::qWait(kIdleMs / 8);
                ASSERT_EQ(flashTime(), kBlinking);
            }

            // Left alone, it stops: the flash time is 0 and no blink timer runs.
            ASSERT_TRUE(testsupport::pumpUntil([] { return flashTime() == 0; }, 10 * kIdleMs));
            EXPECT_EQ(timers.during(kWatchMs), 0);

            // A key sets it blinking again.
            QTest::keyClick(typedInto, Qt::Key_2);
            EXPECT_EQ(flashTime(), kBlinking);
            EXPECT_GE(timers.during(kWatchMs), 2);

            // Resting once more, then the piece goes: the blinking comes back with it.
            ASSERT_TRUE(testsupport::pumpUntil([] { return flashTime() == 0; }, 10 * kIdleMs));
        }
        EXPECT_EQ(flashTime(), kBlinking);
    }
    QGuiApplication::styleHints()->setCursorFlashTime(systemFlash);
}
