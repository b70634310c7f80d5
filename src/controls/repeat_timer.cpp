#include "repeat_timer.h"

#include <QTimer>

namespace controls {

QtRepeatTimer::QtRepeatTimer(QObject* owner, const char* name) : m_timer(new QTimer(owner)) {
    m_timer->setObjectName(QString::fromLatin1(name));
    // A coarse timer may fire up to 5 % early or late; a held arrow steps at its exact pace.
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
        if (onTick) onTick();
    });
}

QtRepeatTimer::~QtRepeatTimer() {
    delete m_timer.data();
}

void QtRepeatTimer::setInterval(int ms) {
    if (m_timer) m_timer->setInterval(ms);
}

int QtRepeatTimer::interval() const {
    return m_timer ? m_timer->interval() : 0;
}

void QtRepeatTimer::setEnabled(bool on) {
    if (!m_timer) return;
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

bool QtRepeatTimer::isEnabled() const {
    return m_timer && m_timer->isActive();
}

} // namespace controls
