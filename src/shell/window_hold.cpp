#include "window_hold.h"

#include "command_gate.h"
#include "link_clock.h"
#include "modal_watch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>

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
    static WindowKeeper* keeper = [] {
        auto* made = new WindowKeeper;
        // The waits ask the keeper whether a held window is open.
        cardlink::setWindowOpenQuery(
            [](const QObject* window) { return isOpen(qobject_cast<const QWidget*>(window)); });
        return made;
    }();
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
    if (event->type() == QEvent::DeferredDelete) {
        if (holds(window) > 0) {
            window->setProperty(kDeletePending, true);
            return true;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != window) {
            connect(
                modal, &QObject::destroyed, window, [window] { window->deleteLater(); },
                Qt::SingleShotConnection);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

WindowHoldBase::WindowHoldBase(QWidget* window, Answers answers) : m_window(window), m_held(window != nullptr) {
    if (window == nullptr) return;
    if (answers == Answers::AtItsLevel) m_level.emplace(window->window());
    keepWindow(window);
    window->setProperty(kHolds, holds(window) + 1);
}

WindowHoldBase::~WindowHoldBase() {
    if (m_window.isNull()) {
        // Deleted by someone who went round the keeper: the handler stopped (the hold said closed),
        // but code that trusts a held window to exist would not have.
        if (m_held) qCritical("A window was deleted while a handler held it.");
        return;
    }
    const int left = holds(m_window) - 1;
    m_window->setProperty(kHolds, left);
    if (left > 0) return;
    if (m_window->property(kDeletePending).toBool()) {
        m_window->setProperty(kDeletePending, false);
        m_window->deleteLater();
    }
    // A close kept for the window may be carried out now.
    runKeptClosesSoon();
}

cardlink::Waited<int> runModalWaiting(QDialog& dialog, const WindowHoldBase& /*opener*/) {
    // The modal watch checks as the dialog shows that a hold answers for it here (modal_watch.h).
    const ShowingBox showing;
    return {"a modal window", dialog.exec()};
}

} // namespace shell
