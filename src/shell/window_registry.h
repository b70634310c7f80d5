#pragma once

// The program's windows by name. A window is created on first use through the factory registered
// under its name and is unloaded when it closes. A window closed by the program (the link's error
// paths included) leaves the registry and closes at once: its close handler runs and marks it
// unloaded, so that a handler of it still on the stack sees that and stops. Its deletion runs later
// from the event loop, and never while a modal window runs (a message box of it, or one a handler
// beneath is waiting on): it then waits until that modal window is gone. A message box shown by a
// window survives its window's closing; a handler that made a card call checks through a QPointer
// that its window still exists before it goes on.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace shell {

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    using OpeningSteps = std::function<void(QWidget*)>;

    // Registers how the window of that name is made (a later registration replaces an earlier one).
    void registerFactory(const QString& name, Factory factory);
    bool hasFactory(const QString& name) const;
    // Steps a window of that name runs once it is first shown by show(), for a window that talks to
    // the card when it opens (the rest of its loading runs when it is made).
    void setOpeningSteps(const QString& name, OpeningSteps steps);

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
    // one. Its deletion waits as said above.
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
    // Deletes a window the registry made and has closed, once that is safe (see above).
    void retire(QWidget* window);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QHash<QString, Factory> m_factories;
    QHash<QString, OpeningSteps> m_openingSteps;
    QHash<QString, Entry> m_windows;
};

// The program's one registry.
WindowRegistry& windowRegistry();

// Whether the registry has closed this window and only waits to delete it.
bool isRetiring(const QObject* window);

// A handler's hold on its window across card exchanges and message boxes: false once the window is
// deleted or closed by the program (the link's error paths close every window), so that the handler
// stops there instead of going on with exchanges and messages for a window that is gone.
template <typename T> class OpenWindow {
public:
    explicit OpenWindow(T* window) : m_window(window) {}
    explicit operator bool() const { return m_window && !isRetiring(m_window.data()); }
    // Whether the window is not deleted yet (it may be closed).
    bool exists() const { return !m_window.isNull(); }
    T* operator->() const { return m_window.data(); }
    T* data() const { return m_window.data(); }

private:
    QPointer<T> m_window;
};

} // namespace shell
