#include "busy_pointer.h"

#include "link_clock.h"

#include <QCursor>
#include <QGuiApplication>

namespace shell {

namespace {
// The one that watches the holds: a program made before the last one has gone takes them over.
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
    // Counted from the start of the hold (an operation's, or its run again after its box), also where
    // the end of the one before has not been seen yet.
    if (!m_shown) m_delay.start();
}

void BusyPointer::droppingEnded() {
    // Posted: a box's operation may hold input again before the event loop runs again.
    QMetaObject::invokeMethod(this, &BusyPointer::endUnlessBusy, Qt::QueuedConnection);
}

void BusyPointer::showBusy() {
    if (m_shown || !cardlink::busyNow()) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_shown = true;
}

void BusyPointer::endUnlessBusy() {
    if (cardlink::busyNow()) return;
    m_delay.stop();
    if (!m_shown) return;
    QGuiApplication::restoreOverrideCursor();
    m_shown = false;
}

} // namespace shell
