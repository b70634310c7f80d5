/*
 * Stops text cursors blinking after a spell without input and restarts them on the next input,
 * through the application's cursor flash time. The event filter only notes each input's time; the
 * single-shot timer then checks whether the idle time has passed since, so input never restarts
 * the timer.
 */
#include "cursor_blink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace shell {

namespace {

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

} // namespace

CursorBlinkRest::CursorBlinkRest(int idleMs, QObject* parent)
    : QObject(parent), m_idleMs(idleMs), m_flashTime(QGuiApplication::styleHints()->cursorFlashTime()) {
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &CursorBlinkRest::check);
    m_sinceInput.start();
    m_idle.start(m_idleMs);
    QCoreApplication::instance()->installEventFilter(this);
}

CursorBlinkRest::~CursorBlinkRest() {
    if (m_resting) QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

bool CursorBlinkRest::eventFilter(QObject*, QEvent* event) {
    // Cheap for the many events of a busy pointer: the time is noted, the timer left to run.
    if (isInput(event->type())) {
        m_sinceInput.restart();
        if (m_resting) wake();
    }
    return false;
}

void CursorBlinkRest::check() {
    // What is left of the idle time rearms the timer. With 10000 ms idle and input 4000 ms ago, it
    // waits 6000 ms more.
    const qint64 left = m_idleMs - m_sinceInput.elapsed();
    if (left > 0) {
        m_idle.start(static_cast<int>(left));
        return;
    }
    m_resting = true;
    // Read again at rest, so wake restores the flash time in force when blinking stopped.
    m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CursorBlinkRest::wake() {
    m_resting = false;
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
    m_idle.start(m_idleMs);
}

} // namespace shell
