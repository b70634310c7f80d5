#pragma once

// The user's clicks and keys through the X server, each sent to a window of the program and waited for.
// Under a window manager a click on a window that is not the active one is first the window manager's
// (it gives that window the keyboard, then hands the press on); input sent while it still holds the
// previous click gets lost, and keys go to whichever window is active. So a click returns only once the
// program has received it whole, a press and then a release, and its window is the active one; keys are
// sent only once their window is the active one. When either does not come, the failure names the
// window that was active.

#include "e2e_harness.h"

#include <QElapsedTimer>
#include <QThread>

#include <initializer_list>
#include <iterator>

namespace e2e {

class Input {
public:
    explicit Input(E2eSession& run) : m_run(run), m_tree(run.tree()) {}

    // Where the middle of what node shows stands on the screen.
    std::optional<QPoint> centreOf(const Node& node) {
        const std::optional<QRect> at = m_tree.extents(node);
        if (!at || at->isEmpty()) return std::nullopt;
        return at->center();
    }
    // A click of the pointer at a point of the window that shows `in` (any of its objects), once the
    // program has received it whole and that window is the active one, or it has closed (the click
    // closed it).
    testing::AssertionResult clickAt(QPoint at, const Node& in) {
        const Node window = m_tree.windowOf(in);
        const qint64 before = m_run.programOutputSize();
        if (m_tree
                .callMethod(kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
                             "GenerateMouseEvent", {at.x(), at.y(), QString("b1c")})
                 .type() != QDBusMessage::ReplyMessage)
            return testing::AssertionFailure() << "the click was not sent";
        m_lastClickSent.start();
        const auto arrived = [&] { return pressedAndReleased(m_run.programOutput(before)); };
        const auto taken = [&] { return !shown(window) || m_tree.isActive(window); };
        if (waitUntil([&] { return arrived() && taken(); })) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the click at " << at.x() << "," << at.y() << " in " << nameOf(window).toStdString()
               << (arrived() ? " came whole, but the window did not become the active one"
                             : " did not reach the program whole (a press, then a release)")
               << "; the active window was " << activeWindowName().toStdString();
    }
    // When the last click was sent: a click made while an operation waits reaches the program only as
    // the wait ends, when the program takes in and drops what came meanwhile.
    const QElapsedTimer& lastClickSent() const { return m_lastClickSent; }
    // A click at the middle of what node shows.
    testing::AssertionResult click(const Node& node) {
        const std::optional<QPoint> at = centreOf(node);
        if (!at) return testing::AssertionFailure() << "no place for " << node.name.toStdString();
        return clickAt(*at, node);
    }
    // A key, with the keys held pressed around it, for the window that shows `in`. Under a window
    // manager they are sent once that window is the active one; without one, keys go to the window under
    // the pointer, so the pointer goes over `in` first.
    testing::AssertionResult keys(const Node& in, std::initializer_list<int> held, int key) {
        const Node window = m_tree.windowOf(in);
        if (m_run.hasWindowManager()) {
            if (!waitUntil([&] { return m_tree.isActive(window); }))
                return testing::AssertionFailure()
                       << "keys for " << nameOf(window).toStdString()
                       << " not sent: it did not become the active window; the active window was "
                       << activeWindowName().toStdString();
        } else {
            const std::optional<QPoint> at = centreOf(in);
            if (!at || !m_tree.movePointer(*at)) return testing::AssertionFailure() << "the pointer did not move";
        }
        bool sent = true;
        for (int k : held)
            sent = sent && m_tree.key(k, true);
        sent = sent && m_tree.key(key, true) && m_tree.key(key, false);
        for (auto k = std::rbegin(held); k != std::rend(held); ++k)
            sent = sent && m_tree.key(*k, false);
        if (!sent) return testing::AssertionFailure() << "the keys were not sent";
        return testing::AssertionSuccess();
    }

    // The program's window that is the active one, by its role and title, for a failure's message.
    QString activeWindowName() {
        if (m_run.app().state() != QProcess::Running) return "none: the program has ended";
        for (const Node& window : m_tree.windowsOf(kAppName))
            if (m_tree.isActive(window)) return nameOf(window);
        return "none of the program's";
    }

private:
    static constexpr char kAppName[] = "Trivelm";
    static constexpr int kTimeoutMs = 5000;

    // Whether the program's log (from the click on) shows the first button pressed, then released.
    static bool pressedAndReleased(const QByteArray& log) {
        const qsizetype press = log.indexOf("mouse press, button 1,");
        return press >= 0 && log.indexOf("mouse release, button 1,", press) >= 0;
    }
    static QString nameOf(const Node& window) { return window.role + " \"" + window.name + '"'; }

    // Whether the window is still one of the program's.
    bool shown(const Node& window) {
        if (m_run.app().state() != QProcess::Running) return false;
        for (const Node& w : m_tree.windowsOf(kAppName))
            if (w.path == window.path) return true;
        return false;
    }
    // Looks every 10 ms, so that what the test does next follows within milliseconds.
    bool waitUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > kTimeoutMs) return false;
            QThread::msleep(10);
        }
        return true;
    }

    E2eSession& m_run;
    AccessibleTree& m_tree;
    QElapsedTimer m_lastClickSent;
};

} // namespace e2e
