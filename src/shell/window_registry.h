#pragma once

// The program's windows by name. A window is created on first use through the factory registered
// under its name and leaves the registry when it closes, however it is closed (by the user, by itself,
// or by the program: the link's error paths close every window); the next use makes a new one. Every
// window the registry tracks lives under the rule of window_hold.h: its close handler runs once, and a
// window the registry made is deleted once no handler holds it and no modal window runs.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace shell {

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    WindowRegistry();
    using Factory = std::function<QWidget*()>;

    using OpeningSteps = std::function<void(QWidget*)>;
    // Opening steps that build the window during their first card exchange: `built` shows it.
    using BuildingSteps = std::function<void(QWidget*, const std::function<void()>& built)>;
    // Loads a window made by its building step; false: it does not open (it is deleted).
    using Loading = std::function<bool(QWidget*)>;

    // Registers how the window of that name is made (a later registration replaces an earlier one).
    void registerFactory(const QString& name, Factory factory);
    // Registers how it is made in two steps, building (no card traffic) and loading, for a window that
    // may be built ahead by prepare().
    void registerFactory(const QString& name, Factory build, Loading load);
    bool hasFactory(const QString& name) const;
    // Steps a window of that name runs once it is first shown by show(), for a window that talks to
    // the card when it opens (the rest of its loading runs when it is made).
    void setOpeningSteps(const QString& name, OpeningSteps steps);
    // Steps of a window that is built while its first card exchange runs: show() leaves a window it
    // made hidden and runs these, which build it inside that exchange's pauses and then call `built`,
    // so that it shows whole (and only while still open).
    void setBuildingSteps(const QString& name, BuildingSteps steps);
    // Builds the window of that name now, neither loaded nor shown, for its next making to take: run
    // during the card exchange that decides whether it opens. Nothing when it is loaded or prepared
    // already, or when it has no building step.
    void prepare(const QString& name);
    // Deletes a window prepare() built that no making took.
    void dropPrepared(const QString& name);

    // Adds a window made elsewhere (the main window). The registry closes it but never deletes it.
    void addWindow(const QString& name, QWidget* window);

    // The loaded window of that name, or none.
    QWidget* find(const QString& name) const;
    template <typename T> T* findAs(const QString& name) const { return qobject_cast<T*>(find(name)); }
    bool isLoaded(const QString& name) const { return find(name) != nullptr; }
    // The loaded window of that name, created through its factory when it is not loaded; none when
    // no factory is registered. A created window is unloaded (deleted) when it closes.
    QWidget* window(const QString& name);
    // Names of the loaded windows.
    QStringList loadedNames() const;
    // Shows the window of that name without waiting for it (not modal). A loaded window is only
    // brought up again; one made now is shown and then runs its opening steps. None when the window
    // has no factory, or when it closed during its opening steps.
    QWidget* show(const QString& name);

    // Closes every loaded window whose name is not in keep (see above).
    void closeAllExcept(const QStringList& keep);
    void closeAll() { closeAllExcept({}); }
    // Closes one window when it is loaded; it leaves the registry at once, so the next use makes a new
    // one. A window the registry made counts as closed even when its close handler refused, and its
    // deletion waits as said above.
    void close(const QString& name);

signals:
    // A window left the registry (closed by the user, by the program or deleted).
    void unloaded(const QString& name);

private:
    struct Entry {
        QPointer<QWidget> window;
        bool owned = false;
    };
    void track(const QString& name, QWidget* window, bool owned);
    void release(const QString& name);
    // Releases whichever name the window stands under.
    void releaseWindow(const QWidget* window);

    QHash<QString, Factory> m_factories;
    QHash<QString, Loading> m_loadings;
    QHash<QString, QPointer<QWidget>> m_prepared;
    QHash<QString, BuildingSteps> m_openingSteps;
    QSet<QString> m_builtInOpening;
    QHash<QString, Entry> m_windows;
};

// Shows the window, raised and active (an active window is only shown, it is up already).
void presentWindow(QWidget* window);

// The program's one registry.
WindowRegistry& windowRegistry();

} // namespace shell
