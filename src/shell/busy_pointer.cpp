#include "busy_pointer.h"

#include "link_clock.h"

#include <QCursor>
#include <QGuiApplication>

namespace shell {

namespace {
// The one that watches the waits: a program made before the last one has gone takes them over.
BusyPointer* g_watching = nullptr;
} // namespace

BusyPointer::BusyPointer() {
    m_delay.setSingleShot(true);
    m_delay.setTimerType(Qt::PreciseTimer);
    m_delay.setInterval(kBusyAfterMs);
    connect(&m_delay, &QTimer::timeout, this, &BusyPointer::showBusy);
    g_watching = this;
    cardlink::setInputDroppingHooks([this] { droppingBegan(); }, [this] { droppingEnded(); });
}

BusyPointer::~BusyPointer() {
    if (g_watching == this) {
        cardlink::setInputDroppingHooks({}, {});
        g_watching = nullptr;
    }
    if (m_shown) QGuiApplication::restoreOverrideCursor();
}

void BusyPointer::droppingBegan() {
    // The next exchange of a running operation goes on counting from its first one.
    if (!m_shown && !m_delay.isActive()) m_delay.start();
}

void BusyPointer::droppingEnded() {
    // Posted: the handler may begin its next wait before the event loop runs again.
    QMetaObject::invokeMethod(this, &BusyPointer::endUnlessWaiting, Qt::QueuedConnection);
}

void BusyPointer::showBusy() {
    if (m_shown || !cardlink::busyNow()) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_shown = true;
}

void BusyPointer::endUnlessWaiting() {
    if (cardlink::busyNow()) return;
    m_delay.stop();
    if (!m_shown) return;
    QGuiApplication::restoreOverrideCursor();
    m_shown = false;
}

} // namespace shell
