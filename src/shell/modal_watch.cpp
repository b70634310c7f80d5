#include "modal_watch.h"

#include "command_gate.h"
#include "held_waits.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace shell {

namespace {

// A window the running modal window owns, shown by nobody's handler: the toolkit's own part of that
// window (a file dialog's question), so part of its wait.
bool partOfTheRunningModal(const QWidget* window) {
    const QWidget* running = QApplication::activeModalWidget();
    if (running == nullptr || cardlink::insideRunningHandler()) return false;
    for (const QWidget* owner = window->parentWidget(); owner != nullptr; owner = owner->parentWidget())
        if (owner == running) return true;
    return false;
}

// The event loop levels at which box functions show their windows now.
QList<int>& boxLevels() {
    static QList<int> levels;
    return levels;
}

bool shownByABoxFunction() {
    return boxLevels().contains(QThread::currentThread()->loopLevel());
}

// Sees the Show of every window of the application.
class ModalWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window the system shows again (restored from an icon) is no new wait.
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        const auto* window = static_cast<const QWidget*>(watched);
        if (!window->isWindow()) return QObject::eventFilter(watched, event);
        if (window->isModal()) {
            if (!partOfTheRunningModal(window)) {
                cardlink::checkHeldWait("a modal window");
                if (!shownByABoxFunction())
                    cardlink::reportWaitFault(QStringLiteral("a modal window"),
                                              "was shown outside the program's box functions (dialogs.h, "
                                              "runModal, the name input box)");
            }
        }
        // A menu the handler's own code shows runs its own loop (the program shows none without one).
        else if (qobject_cast<const QMenu*>(window) != nullptr && cardlink::insideRunningHandler())
            cardlink::checkHeldWait("a menu run by a handler");
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

ShowingBox::ShowingBox() : m_level(QThread::currentThread()->loopLevel()) {
    boxLevels().append(m_level);
}

ShowingBox::~ShowingBox() {
    boxLevels().removeAt(boxLevels().lastIndexOf(m_level));
}

void watchModalWindows() {
    static QPointer<ModalWatch> watch;
    if (watch || qApp == nullptr) return;
    watch = new ModalWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

} // namespace shell
