#pragma once

// The program's windows by name. A window is created on first use through the factory registered
// under its name and leaves the registry when it closes, however it is closed (by the user, by itself,
// or by the program: the link's error paths close every window); the next use makes a new one. Every
// window the registry tracks lives under the rule of window_hold.h: its close handler runs once, and a
// window the registry made is deleted once no operation of it runs any more.
//
// A factory only builds: no window talks to the card in its constructor. A window that reads the card
// as it opens has an opening (Opening below), registered beside its factory, and open() runs it; the
// window's opening read is a member of its own, called by nothing else when it opens.

#include "operation.h"
#include "window_hold.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace shell {

// How a window that reads the card as it opens is opened: open() makes it, runs its opening read once
// and shows it before, during or after that read. Every such window is opened this way; what tells
// them apart is `shows`.
struct Opening {
    enum class Shows {
        // Shown at once; the read then fills it (its first exchange's pauses paint it).
        BeforeRead,
        // Built by the read while its first exchange runs and shown through the read's `show` step, so
        // that it appears whole; a window that closed before does not show.
        WhenBuilt,
        // Read before it joins the registry and shown once the read is over (the read may show it
        // earlier, as the console does during its last read). A failing read's closing of the other
        // windows does not reach it, and a window that closed itself during its read does not open.
        AfterRead,
    };
    // The opening read; `show` shows the window while it is open. Written as an operation of the
    // window's (readOp), or as code that does not wait (read).
    using Read = std::function<void(QWidget* window, const std::function<void()>& show)>;
    Read read;
    Shows shows = Shows::BeforeRead;
    // For a window whose loading may wait on a box (no constructor waits): run once it is made, before
    // it shows and before its read, without card traffic. A window its loading closed does not open.
    using Load = std::function<void(QWidget* window)>;
    Load load;
    using ReadOp = std::function<Op(QWidget* window, std::function<void()> show)>;
    ReadOp readOp = {};
    using LoadOp = std::function<Op(QWidget* window)>;
    LoadOp loadOp = {};

    bool reads() const { return read || readOp; }
};

// The opening read of window class W: its member `read`, run on a window of that class (on a window of
// another class, as a test's stand-in, nothing).
template <typename W>
Opening openingRead(void (W::*read)(), Opening::Shows shows = Opening::Shows::BeforeRead) {
    Opening opening;
    opening.read = [read](QWidget* window, const std::function<void()>&) {
        if (auto* w = qobject_cast<W*>(window)) (w->*read)();
    };
    opening.shows = shows;
    return opening;
}
// The same for a read that is an operation of the window's (operation.h).
template <typename W> Opening openingRead(Op (W::*read)(), Opening::Shows shows = Opening::Shows::BeforeRead) {
    Opening opening;
    opening.readOp = [read](QWidget* window, std::function<void()>) {
        auto* w = qobject_cast<W*>(window);
        return w == nullptr ? Op() : (w->*read)();
    };
    opening.shows = shows;
    return opening;
}
// The same for a read that shows the window itself once it is built.
template <typename W>
Opening openingRead(void (W::*read)(const std::function<void()>& show), Opening::Shows shows) {
    Opening opening;
    opening.read = [read](QWidget* window, const std::function<void()>& show) {
        if (auto* w = qobject_cast<W*>(window)) (w->*read)(show);
    };
    opening.shows = shows;
    return opening;
}

// The same for an operation that shows the window itself once it is built.
template <typename W> Opening openingRead(Op (W::*read)(std::function<void()> show), Opening::Shows shows) {
    Opening opening;
    opening.readOp = [read](QWidget* window, std::function<void()> show) {
        auto* w = qobject_cast<W*>(window);
        return w == nullptr ? Op() : (w->*read)(std::move(show));
    };
    opening.shows = shows;
    return opening;
}

// The same opening with W's member `load` run first (see Opening::load).
template <typename W> Opening loadedFirst(void (W::*load)(), Opening opening) {
    opening.load = [load](QWidget* window) {
        if (auto* w = qobject_cast<W*>(window)) (w->*load)();
    };
    return opening;
}
// The same for a load that is an operation of the window's (it waits on a box).
template <typename W> Opening loadedFirst(Op (W::*load)(), Opening opening) {
    opening.loadOp = [load](QWidget* window) {
        auto* w = qobject_cast<W*>(window);
        return w == nullptr ? Op() : (w->*load)();
    };
    return opening;
}

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    WindowRegistry();
    // Makes a window without talking to the card.
    using Factory = std::function<QWidget*()>;

    // Registers how the window of that name is made (a later registration replaces an earlier one).
    void registerFactory(const QString& name, Factory factory);
    bool hasFactory(const QString& name) const;
    // The names of the windows with a factory, sorted.
    QStringList registeredNames() const;
    // Registers the opening of a window that reads the card as it opens (see Opening); open() runs
    // it for a window it makes. A window without one is only shown.
    void setOpening(const QString& name, Opening opening);
    // Whether the window of that name reads the card as it opens.
    bool readsAsItOpens(const QString& name) const;
    // Registers window class W under its name (W::kName): made by its constructor, opened by
    // `opening` (none: only shown).
    template <typename W> void registerWindow(Opening opening = {}) {
        const QString name = QString::fromLatin1(W::kName);
        registerFactory(name, [] { return new W; });
        setOpening(name, std::move(opening));
    }
    // Makes the window of that name now, neither read nor shown, for the next open() to take: run
    // during a card exchange that comes before its opening. Nothing when it is loaded or prepared
    // already, or has no factory.
    void prepare(const QString& name);
    // Deletes a window prepare() made that no open() took.
    void dropPrepared(const QString& name);

    // Adds a window made elsewhere (the main window). The registry closes it but never deletes it.
    void addWindow(const QString& name, QWidget* window);

    // The loaded window of that name, or none.
    QWidget* find(const QString& name) const;
    template <typename T> T* findAs(const QString& name) const { return qobject_cast<T*>(find(name)); }
    bool isLoaded(const QString& name) const { return find(name) != nullptr; }
    // The loaded window of that name, created through its factory when it is not loaded (without its
    // opening); none when no factory is registered. A created window is unloaded (deleted) when it
    // closes.
    QWidget* window(const QString& name);
    // Names of the loaded windows.
    QStringList loadedNames() const;
    // Shows the window of that name without waiting for it (not modal). A loaded window is only
    // brought up again; one made now runs its opening, if it has one, as an operation of that window's,
    // and the operation that opens it awaits its end. None when the window has no factory, or when it
    // closed during its opening.
    cardlink::Awaited<QPointer<QWidget>> open(QString name);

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
    // Shows the window of that name as open() says.
    cardlink::LinkTask<QPointer<QWidget>> openSteps(QString name);
    // A prepared window, or a new one from the factory; not yet in the registry.
    QWidget* make(const QString& name);
    // Puts a window make() made into the registry; none (it goes) once the program is ending.
    QWidget* admit(const QString& name, QWidget* made);
    void track(const QString& name, QWidget* window, bool owned);
    void release(const QString& name);
    // Releases whichever name the window stands under.
    void releaseWindow(const QWidget* window);

    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_prepared;
    QHash<QString, Opening> m_openings;
    QHash<QString, Entry> m_windows;
};

// Shows the window, raised and active (an active window is only shown, it is up already).
void presentWindow(QWidget* window);

// The program's one registry.
WindowRegistry& windowRegistry();

} // namespace shell
