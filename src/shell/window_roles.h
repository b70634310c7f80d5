#pragma once

// What one window asks of another, as types: a window finds another through the registry and, when
// it plays the role, calls it directly. Renaming an operation breaks the build, not the program.

#include "link_task.h"
#include "window_names.h"
#include "window_registry.h"

#include <QByteArray>
#include <QPointer>

namespace shell {

// A window with card commands: once Connect has found a card they work again (its card buttons are
// enabled, or it reads the card anew). An operation of that window's, which Connect awaits.
class FollowsConnect {
public:
    virtual Op cardConnected() = 0;

protected:
    ~FollowsConnect() = default;
};

// A window that shows what the card holds and reads it anew when it has changed (a preset was loaded):
// an operation of that window's, which the window that changed the card awaits.
class ReloadsFromCard {
public:
    virtual Op reloadFromCard() = 0;

protected:
    ~ReloadsFromCard() = default;
};

// A register editor that shows a chip's register image given to it; false when the image does not fit.
// Putting the image into the controls runs their value handlers: showImage awaits each of them in turn,
// in an operation of the editor's.
class TakesRegisterImage {
public:
    virtual cardlink::LinkTask<bool> showImage(QByteArray image) = 0;
    // showImage as an operation of the editor's, for another window's operation to await (over).
    Op takeImage(QByteArray image) { co_await showImage(std::move(image)); }

protected:
    ~TakesRegisterImage() = default;
};

// The main window's menu items that other windows switch: a window that must not open twice disables
// its item while it is open; the test bars uncheck theirs when they end.
enum class SharedMenuItem { ReadAutopresets, MonitorInfo, TestBars };
class SharesMenuItems {
public:
    virtual void setMenuItemEnabled(SharedMenuItem item, bool enabled) = 0;
    virtual void setMenuItemChecked(SharedMenuItem item, bool checked) = 0;

protected:
    ~SharesMenuItems() = default;
};

// Runs the role's operation `work` as an operation of window's, which the operation whose code runs now
// awaits (Operation::over): its card work is that window's, and ends with it. Nothing runs once the
// window is gone.
template <typename Role> cardlink::Awaited<void> overAs(QPointer<QWidget> window, Op (Role::*work)()) {
    return Operation::over(window, [window, work] {
        auto* role = dynamic_cast<Role*>(window.data());
        return role == nullptr ? Op() : (role->*work)();
    });
}

// The window of that name in the role, when it is loaded and plays it.
template <typename Role> Role* loadedAs(const QString& name) {
    return dynamic_cast<Role*>(windowRegistry().find(name));
}
template <typename Role> Role* loadedAs(const char* name) {
    return loadedAs<Role>(QString::fromLatin1(name));
}

// Switches a shared item of the main window; nothing happens while no main window is loaded.
inline void enableMainMenuItem(SharedMenuItem item, bool enabled) {
    if (auto* main = loadedAs<SharesMenuItems>(windows::Start)) main->setMenuItemEnabled(item, enabled);
}
inline void checkMainMenuItem(SharedMenuItem item, bool checked) {
    if (auto* main = loadedAs<SharesMenuItems>(windows::Start)) main->setMenuItemChecked(item, checked);
}

} // namespace shell
