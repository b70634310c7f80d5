#pragma once

// How a window outlives the operations of it that are still running.
//
// An operation suspends between its steps, and the program goes on meanwhile, so a window can be closed
// while an operation of it still stands (the link's loss path closes every window, and Exit closes them
// all). The rule, written once here:
//
// - An operation keeps its window (WindowHold) for its whole run.
// - A kept window can be closed: its close handler runs (once, however often the window is closed
//   afterwards) and it leaves the registry. It is deleted only when the last hold on it ends; the
//   operation ends at its next step of its own (operation.h).
// - A close request the user makes while an operation runs or a modal box is open is kept, and carried
//   out once the operation is over (command_gate.h).
//
// The registry keeps every window it tracks this way (keepWindow).

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace shell {

// Puts the window under the rule above: its close handler runs once, and its deletion waits for its
// holds.
void keepWindow(QWidget* window);

// Whether the window exists and is neither closed nor retired.
bool isOpen(const QWidget* window);

// Closes the window for good: it counts as closed even when its close handler refused, and it is
// deleted as soon as the rule above allows.
void retireWindow(QWidget* window);

// Whether a hold keeps the window now.
bool isHeld(const QWidget* window);

// Emits closed() when a kept window closes or is retired (once per window).
class WindowKeeper : public QObject {
    Q_OBJECT
signals:
    void closed(QWidget* window);

private:
    friend WindowKeeper& windowKeeper();
    WindowKeeper() = default;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
WindowKeeper& windowKeeper();

// Keeps a window from being deleted while it stands (an operation's, for its whole run).
class WindowHold {
public:
    explicit WindowHold(QWidget* window);
    ~WindowHold();
    WindowHold(const WindowHold&) = delete;
    WindowHold& operator=(const WindowHold&) = delete;

    // Whether the window is still open (see the free isOpen).
    bool isOpen() const { return shell::isOpen(m_window.data()); }
    explicit operator bool() const { return isOpen(); }

private:
    QPointer<QWidget> m_window;
    bool m_held = false;
};

} // namespace shell
