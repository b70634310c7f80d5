#include "window_registry.h"

#include "module_state.h"
#include "window_hold.h"

namespace shell {

WindowRegistry::WindowRegistry() {
    connect(&windowKeeper(), &WindowKeeper::closed, this, &WindowRegistry::releaseWindow);
}

void WindowRegistry::registerFactory(const QString& name, Factory factory) {
    m_factories.insert(name, std::move(factory));
    m_loadings.remove(name);
}

void WindowRegistry::registerFactory(const QString& name, Factory build, Loading load) {
    m_factories.insert(name, std::move(build));
    m_loadings.insert(name, std::move(load));
}

void WindowRegistry::prepare(const QString& name) {
    if (isLoaded(name) || !m_prepared.value(name).isNull() || !m_loadings.contains(name)) return;
    m_prepared.insert(name, m_factories.value(name)());
}

void WindowRegistry::dropPrepared(const QString& name) {
    delete m_prepared.take(name).data();
}

bool WindowRegistry::hasFactory(const QString& name) const {
    return m_factories.contains(name);
}

void WindowRegistry::setOpeningSteps(const QString& name, OpeningSteps steps) {
    m_builtInOpening.remove(name);
    m_openingSteps.insert(name, [steps = std::move(steps)](QWidget* w, const std::function<void()>&) {
        if (steps) steps(w);
    });
}

void WindowRegistry::setBuildingSteps(const QString& name, BuildingSteps steps) {
    m_builtInOpening.insert(name);
    m_openingSteps.insert(name, std::move(steps));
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

QWidget* WindowRegistry::window(const QString& name) {
    if (QWidget* loaded = find(name)) return loaded;
    auto factory = m_factories.constFind(name);
    if (factory == m_factories.constEnd()) return nullptr;
    QWidget* created = m_prepared.take(name).data();
    if (created == nullptr) created = (*factory)();
    if (created == nullptr) return nullptr;
    const Loading load = m_loadings.value(name);
    if (load && !load(created)) {
        delete created;
        return nullptr;
    }
    // A window whose loading met the link's end of the program (it was made while every window
    // closed) is not shown after that.
    if (cardlink::state().ExitRequested) {
        created->deleteLater();
        return nullptr;
    }
    created->setAttribute(Qt::WA_DeleteOnClose);
    if (created->objectName().isEmpty()) created->setObjectName(name);
    track(name, created, true);
    return created;
}

QWidget* WindowRegistry::show(const QString& name) {
    const bool loaded = isLoaded(name);
    QPointer<QWidget> w = window(name);
    if (w.isNull()) return nullptr;
    const BuildingSteps steps = loaded ? BuildingSteps{} : m_openingSteps.value(name);
    if (!steps || !m_builtInOpening.contains(name)) presentWindow(w);
    if (steps)
        steps(w, [w] {
            if (isOpen(w)) presentWindow(w);
        });
    return w.isNull() || find(name) != w ? nullptr : w.data();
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
