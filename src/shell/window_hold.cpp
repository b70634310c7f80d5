#include "window_hold.h"

#include "command_gate.h"

#include <QCloseEvent>
#include <QEvent>
#include <QTimer>

namespace shell {

namespace {

// What the keeper knows of a window, kept on the window itself so that it goes with it.
constexpr char kHolds[] = "trivelmHolds";
constexpr char kClosed[] = "trivelmClosed";
constexpr char kDeletePending[] = "trivelmDeletePending";

int holds(const QObject* window) {
    return window->property(kHolds).toInt();
}

void markClosed(QWidget* window) {
    if (window->property(kClosed).toBool()) return;
    window->setProperty(kClosed, true);
    emit windowKeeper().closed(window);
}

} // namespace

bool isHeld(const QWidget* window) {
    return window != nullptr && holds(window) > 0;
}

WindowKeeper& windowKeeper() {
    static WindowKeeper* keeper = new WindowKeeper;
    return *keeper;
}

void keepWindow(QWidget* window) {
    // Installing again only moves the filter to the front; it runs once either way.
    window->installEventFilter(&windowKeeper());
}

bool isOpen(const QWidget* window) {
    return window != nullptr && !window->property(kClosed).toBool();
}

void retireWindow(QWidget* window) {
    keepWindow(window);
    markClosed(window);
    window->deleteLater();
}

bool WindowKeeper::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window == nullptr || !window->isWindow()) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Close) {
        // The close handler runs once: a closed window takes any later close as done.
        if (!isOpen(window)) {
            event->accept();
            return true;
        }
        static_cast<QObject*>(window)->event(event);
        if (event->isAccepted()) markClosed(window);
        return true;
    }
    if (event->type() == QEvent::DeferredDelete && holds(window) > 0) {
        window->setProperty(kDeletePending, true);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

WindowHold::WindowHold(QWidget* window) : m_window(window), m_held(window != nullptr) {
    if (window == nullptr) return;
    keepWindow(window);
    window->setProperty(kHolds, holds(window) + 1);
}

WindowHold::~WindowHold() {
    if (m_window.isNull()) {
        // Deleted by someone who went round the keeper: code that trusts a held window to exist would
        // find it gone.
        if (m_held) qCritical("A window was deleted while a hold kept it.");
        return;
    }
    const int left = holds(m_window) - 1;
    m_window->setProperty(kHolds, left);
    if (left > 0) return;
    if (m_window->property(kDeletePending).toBool()) {
        m_window->setProperty(kDeletePending, false);
        // Its deferred deletion was taken while it was held: it goes at the event loop's next pass.
        QTimer::singleShot(0, m_window.data(), [window = m_window.data()] { delete window; });
    }
    // A close kept for the window may be carried out now.
    runKeptClosesSoon();
}

} // namespace shell
