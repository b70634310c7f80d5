#pragma once

// Text cursors blink only while someone works with the program: after a while without keyboard or
// mouse input they stop blinking (the cursor stays shown, as desktop environments do it), and the
// next input sets them blinking again. An idle window then sleeps instead of waking twice a second.
// One stands for the whole application; it works through the application's cursor flash time, which
// line edits, spin boxes and the text editors all follow at once.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace shell {

class CursorBlinkRest : public QObject {
public:
    static constexpr int kIdleMs = 10000;

    // Watches the application's input from now on. idleMs: the time without input before the
    // cursors stop blinking.
    explicit CursorBlinkRest(int idleMs = kIdleMs, QObject* parent = nullptr);
    // Gives the cursors their blinking back.
    ~CursorBlinkRest() override;
    CursorBlinkRest(const CursorBlinkRest&) = delete;
    CursorBlinkRest& operator=(const CursorBlinkRest&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The idle timer's turn: stops the blinking once idleMs have passed since the last input, else
    // comes back when they will have.
    void check();
    void wake();

    int m_idleMs;
    int m_flashTime;
    bool m_resting = false;
    QElapsedTimer m_sinceInput;
    QTimer m_idle;
};

} // namespace shell
