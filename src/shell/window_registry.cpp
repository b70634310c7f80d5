#include "window_registry.h"

#include "command_gate.h"
#include "module_state.h"
#include "window_hold.h"

#include <QScopeGuard>

#include <optional>

namespace shell {

namespace {

// A window made by its factory.
QWidget* build(const WindowRegistry::Factory& factory) {
    return factory();
}

} // namespace

WindowRegistry::WindowRegistry() {
    connect(&windowKeeper(), &WindowKeeper::closed, this, &WindowRegistry::releaseWindow);
}

void WindowRegistry::registerFactory(const QString& name, Factory factory) {
    m_factories.insert(name, std::move(factory));
}

bool WindowRegistry::hasFactory(const QString& name) const {
    return m_factories.contains(name);
}

QStringList WindowRegistry::registeredNames() const {
    QStringList names = m_factories.keys();
    names.sort();
    return names;
}

void WindowRegistry::setOpening(const QString& name, Opening opening) {
    m_openings.insert(name, std::move(opening));
}

bool WindowRegistry::readsAsItOpens(const QString& name) const {
    const auto opening = m_openings.constFind(name);
    return opening != m_openings.constEnd() && opening->reads();
}

void WindowRegistry::prepare(const QString& name) {
    if (isLoaded(name) || !m_prepared.value(name).isNull() || !m_factories.contains(name)) return;
    m_prepared.insert(name, build(m_factories.value(name)));
}

void WindowRegistry::dropPrepared(const QString& name) {
    delete m_prepared.take(name).data();
}

void WindowRegistry::addWindow(const QString& name, QWidget* window) {
    track(name, window, false);
}

void WindowRegistry::track(const QString& name, QWidget* window, bool owned) {
    m_windows.insert(name, Entry{window, owned});
    keepWindow(window);
    connect(window, &QObject::destroyed, this, [this, name] {
        // Only the entry whose window is gone: a new window of the same name may stand there now.
        auto it = m_windows.find(name);
        if (it != m_windows.end() && it->window.isNull()) release(name);
    });
}

void WindowRegistry::release(const QString& name) {
    if (m_windows.remove(name) > 0) emit unloaded(name);
}

void WindowRegistry::releaseWindow(const QWidget* window) {
    for (auto it = m_windows.constBegin(); it != m_windows.constEnd(); ++it) {
        if (it->window == window) {
            release(it.key());
            return;
        }
    }
}

QWidget* WindowRegistry::find(const QString& name) const {
    auto it = m_windows.constFind(name);
    return it == m_windows.constEnd() ? nullptr : it->window.data();
}

QWidget* WindowRegistry::make(const QString& name) {
    auto factory = m_factories.constFind(name);
    if (factory == m_factories.constEnd()) return nullptr;
    QWidget* made = m_prepared.take(name).data();
    return made != nullptr ? made : build(*factory);
}

QWidget* WindowRegistry::admit(const QString& name, QWidget* made) {
    // A window made while the link ended the program (every window closed meanwhile) does not open.
    if (cardlink::state().ExitRequested) {
        made->deleteLater();
        return nullptr;
    }
    made->setAttribute(Qt::WA_DeleteOnClose);
    if (made->objectName().isEmpty()) made->setObjectName(name);
    track(name, made, true);
    return made;
}

QWidget* WindowRegistry::window(const QString& name) {
    if (QWidget* loaded = find(name)) return loaded;
    QWidget* made = make(name);
    return made == nullptr ? nullptr : admit(name, made);
}

namespace {
// Runs one step of a window's opening: an operation of that window's, awaited by the operation that
// opens it; or code that does not wait, a start of the window it opens (what it sets is part of it).
cardlink::LinkTask<void> openingStep(QWidget* window, std::function<Op()> op, std::function<void()> runs) {
    if (op) {
        co_await Operation::over(window, std::move(op));
    } else if (runs) {
        const HandlerRuns own(window);
        runs();
    }
}
} // namespace

cardlink::Awaited<QPointer<QWidget>> WindowRegistry::open(QString name) {
    return cardlink::Awaited(openSteps(std::move(name)));
}

cardlink::LinkTask<QPointer<QWidget>> WindowRegistry::openSteps(QString name) {
    if (QWidget* loaded = find(name)) {
        presentWindow(loaded);
        co_return loaded;
    }
    const Opening opening = m_openings.value(name);
    const bool reads = opening.reads();
    const auto showing = [](const QPointer<QWidget>& w) {
        return [w] {
            if (isOpen(w)) presentWindow(w);
        };
    };
    const auto load = [&opening](QWidget* w) {
        return openingStep(w, opening.loadOp ? [&opening, w] { return opening.loadOp(w); } : std::function<Op()>(),
                           opening.load ? [&opening, w] { opening.load(w); } : std::function<void()>());
    };
    const auto read = [&opening, &showing](QWidget* w) {
        const QPointer<QWidget> guarded(w);
        return openingStep(
            w,
            opening.readOp ? [&opening, guarded, &showing] { return opening.readOp(guarded, showing(guarded)); }
                           : std::function<Op()>(),
            opening.read ? [&opening, guarded, &showing] { opening.read(guarded, showing(guarded)); }
                         : std::function<void()>());
    };
    // The opening (its load and its read) is an operation of the window being opened, made as it opens,
    // which the opener awaits.
    QPointer<QWidget> w;
    if (reads && opening.shows == Opening::Shows::AfterRead) {
        QPointer<QWidget> made = make(name);
        if (made.isNull()) co_return nullptr;
        // A window made here that has not joined the registry goes however this ends: the operation
        // that opens it may end first (its own window closed), and its opening then ends as it closes.
        const auto unadmitted = qScopeGuard([&made, &w] {
            if (made && w != made) retireWindow(made);
        });
        // A window its load or its read closed does not open.
        const auto closed = [&made] {
            if (isOpen(made)) return false;
            delete made.data();
            return true;
        };
        co_await load(made);
        if (closed()) co_return nullptr;
        co_await read(made);
        if (closed()) co_return nullptr;
        w = admit(name, made);
        if (w.isNull()) co_return nullptr;
        presentWindow(w);
    } else {
        w = window(name);
        if (w.isNull()) co_return nullptr;
        if (opening.load || opening.loadOp) {
            co_await load(w);
            if (!isOpen(w)) co_return nullptr;
        }
        if (!reads || opening.shows == Opening::Shows::BeforeRead) presentWindow(w);
        if (reads) co_await read(w);
    }
    co_return w.isNull() || find(name) != w ? nullptr : w.data();
}

QStringList WindowRegistry::loadedNames() const {
    QStringList names;
    for (auto it = m_windows.constBegin(); it != m_windows.constEnd(); ++it)
        if (!it->window.isNull()) names << it.key();
    names.sort();
    return names;
}

void WindowRegistry::close(const QString& name) {
    auto it = m_windows.find(name);
    if (it == m_windows.end()) return;
    const Entry entry = *it;
    release(name);
    QWidget* w = entry.window.data();
    if (w == nullptr) return;
    w->close();
    if (entry.owned) retireWindow(w);
}

void WindowRegistry::closeAllExcept(const QStringList& keep) {
    for (const QString& name : loadedNames())
        if (!keep.contains(name)) close(name);
}

void presentWindow(QWidget* w) {
    if (w->isMinimized()) w->showNormal();
    w->show();
    if (w->isActiveWindow()) return;
    w->raise();
    w->activateWindow();
}

WindowRegistry& windowRegistry() {
    static WindowRegistry* registry = new WindowRegistry;
    return *registry;
}

} // namespace shell
