#pragma once

// What one window asks of another, as types: a window finds another through the registry and, when
// it plays the role, calls it directly. Renaming an operation breaks the build, not the program.

#include "link_task.h"
#include "window_names.h"
#include "window_registry.h"

#include <QByteArray>

namespace shell {

// A window with card commands: once Connect has found a card they work again (its card buttons are
// enabled, or it reads the card anew).
class FollowsConnect {
public:
    virtual void cardConnected() = 0;

protected:
    ~FollowsConnect() = default;
};

// A window that shows what the card holds and reads it anew when it has changed (a preset was loaded).
class ReloadsFromCard {
public:
    virtual void reloadFromCard() = 0;

protected:
    ~ReloadsFromCard() = default;
};

// A register editor that shows a chip's register image given to it; false when the image does not fit.
// Putting the image into the controls runs their value handlers: an operation awaits showImage, which
// awaits each of them in turn; SetToTable is for code that waits where it stands. A window whose
// controls take the image without handlers of their own need not give showImage.
class TakesRegisterImage {
public:
    virtual cardlink::LinkTask<bool> showImage(QByteArray image) { co_return SetToTable(image); }
    virtual bool SetToTable(const QByteArray& image) = 0;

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
