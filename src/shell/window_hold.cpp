#include "window_hold.h"

#include "command_gate.h"
#include "link_clock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QThread>
#include <QTimer>

namespace shell {

namespace {

// What the keeper knows of a window, kept on the window itself so that it goes with it.
constexpr char kHolds[] = "trivelmHolds";
constexpr char kClosed[] = "trivelmClosed";
constexpr char kDeletePending[] = "trivelmDeletePending";
// On a modal window the box functions showed.
constexpr char kShownAsBox[] = "trivelmShownAsBox";

int holds(const QObject* window) {
    return window->property(kHolds).toInt();
}

void markClosed(QWidget* window) {
    if (window->property(kClosed).toBool()) return;
    window->setProperty(kClosed, true);
    emit windowKeeper().closed(window);
}

// The close requests kept until their windows can take them. While any is kept they are looked at
// again at this pace: the request is carried out within that much of the operation's end.
constexpr int kKeptCloseCheckMs = 50;

struct KeptCloses {
    QList<QPointer<QWidget>> windows;
    QTimer* check = nullptr;
};

KeptCloses& keptCloses() {
    static KeptCloses kept;
    return kept;
}

bool mayCloseNow(const QWidget* window) {
    // The start rule (no operation runs, no modal box over the window), no handler of the window on the
    // stack, and no wait beneath a modal box of the window's own.
    if (startAnswer(window, true) != StartAnswer::Now || cardlink::waitRunning()) return false;
    // A modal window may close itself; another one over it waits for its answer first.
    const QWidget* modal = QApplication::activeModalWidget();
    return (modal == nullptr || modal == window) && holds(window) == 0;
}

void carryOutKeptCloses() {
    KeptCloses& kept = keptCloses();
    QList<QPointer<QWidget>> due;
    for (qsizetype i = kept.windows.size() - 1; i >= 0; --i) {
        QWidget* window = kept.windows.at(i);
        if (!isOpen(window)) {
            kept.windows.removeAt(i);
        } else if (mayCloseNow(window)) {
            due.prepend(window);
            kept.windows.removeAt(i);
        }
    }
    if (kept.windows.isEmpty()) kept.check->stop();
    for (const QPointer<QWidget>& window : due)
        if (window) window->close();
}

// The event loop levels at which box functions show their windows now.
QList<int>& boxLevels() {
    static QList<int> levels;
    return levels;
}

// Sees every modal window of the program as it shows: one that no box function shows is reported.
class ModalShows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !window->testAttribute(Qt::WA_ShowModal)) return false;
        const QWidget* over = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
        if (boxLevels().contains(QThread::currentThread()->loopLevel()) ||
            (over != nullptr && over->property(kShownAsBox).toBool()))
            window->setProperty(kShownAsBox, true);
        else
            cardlink::reportWaitFault(QStringLiteral("a modal window"),
                                      "was shown outside the program's box functions (dialogs.h, runModal)");
        return false;
    }
};

} // namespace

ShowingBox::ShowingBox() : m_level(QThread::currentThread()->loopLevel()) {
    boxLevels().append(m_level);
}

ShowingBox::~ShowingBox() {
    boxLevels().removeAt(boxLevels().lastIndexOf(m_level));
}

void keepCloseRequest(QWidget* window) {
    if (!isOpen(window)) return;
    KeptCloses& kept = keptCloses();
    if (kept.check == nullptr) {
        kept.check = new QTimer(&windowKeeper());
        kept.check->setInterval(kKeptCloseCheckMs);
        QObject::connect(kept.check, &QTimer::timeout, kept.check, carryOutKeptCloses);
    }
    if (!kept.windows.contains(window)) kept.windows.append(window);
    if (!kept.check->isActive()) kept.check->start();
}

void keepCloseRequestsDuringWaits() {
    cardlink::setCloseRequestHook([](QObject* receiver) {
        if (auto* widget = qobject_cast<QWidget*>(receiver); widget != nullptr && widget->isWindow())
            keepCloseRequest(widget);
    });
}

WindowKeeper& windowKeeper() {
    static WindowKeeper* keeper = [] {
        auto* made = new WindowKeeper;
        // The waits ask the keeper whether a held window is open; it sees every modal window show.
        cardlink::setWindowOpenQuery(
            [](const QObject* window) { return isOpen(qobject_cast<const QWidget*>(window)); });
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(new ModalShows(app));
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
    // A window shown to be run modally (exec) is a wait of the code that shows it.
    if (event->type() == QEvent::Show && window->testAttribute(Qt::WA_ShowModal))
        cardlink::checkHeldWait("a modal window");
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

WindowHoldBase::WindowHoldBase(QWidget* window) : m_window(window), m_held(window != nullptr) {
    if (window == nullptr) return;
    m_level.emplace(window->window());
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
    if (left == 0 && m_window->property(kDeletePending).toBool()) {
        m_window->setProperty(kDeletePending, false);
        m_window->deleteLater();
    }
}

cardlink::Waited<int> runModal(QDialog& dialog, const WindowHoldBase& /*opener*/) {
    // The keeper checks as the dialog shows that the hold stands at this level.
    const ShowingBox showing;
    return {"a modal window", dialog.exec()};
}

} // namespace shell
