#pragma once

// The user's clicks and keys through the X server, each sent to a window of the program and waited for.
// Under a window manager a click on a window that is not the active one is first the window manager's
// (it gives that window the keyboard, then hands the press on); input sent while it still holds the
// previous click gets lost, and keys go to whichever window is active. So a click returns only once the
// program has received it whole, a press and then a release (its platform logs both, kInputLogRule), and
// keys are sent only once their window is the active one. When either does not come, the failure names
// the window that was active.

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
    // A click of the pointer at a point of the window that shows `in` (any of its objects); it returns
    // once the program has received it whole. The click makes that window the active one, unless what
    // it does opens another.
    testing::AssertionResult clickAt(QPoint at, const Node& in) {
        const qint64 before = m_run.programOutputSize();
        if (m_tree
                .callMethod(kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
                            "GenerateMouseEvent", {at.x(), at.y(), QString("b1c")})
                .type() != QDBusMessage::ReplyMessage)
            return testing::AssertionFailure() << "the click was not sent";
        m_lastClickSent.start();
        const QByteArray seen = waitForClick(before);
        if (pressedAndReleased(seen)) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the click at " << at.x() << "," << at.y() << " in "
               << nameOf(m_tree.windowOf(in)).toStdString() << " did not reach the program whole: it saw "
               << (seen.contains(kPress) ? "the press, but no release" : "no press")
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
            if (!at || !m_tree.movePointer(*at))
                return testing::AssertionFailure() << "the pointer did not move";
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

    // The program's log lines of the first button's press and release.
    static constexpr char kPress[] = "mouse press, button 1,";
    static constexpr char kRelease[] = "mouse release, button 1,";

    // Whether the program's log (from a click on) shows the first button pressed, then released.
    static bool pressedAndReleased(const QByteArray& log) {
        const qsizetype press = log.indexOf(kPress);
        return press >= 0 && log.indexOf(kRelease, press) >= 0;
    }
    // What the program logged from byte `from` on, once the click has come whole or the wait has ended.
    QByteArray waitForClick(qint64 from) {
        QByteArray seen;
        waitUntil([&] {
            seen = m_run.programOutput(from);
            return pressedAndReleased(seen);
        });
        return seen;
    }
    static QString nameOf(const Node& window) { return window.role + " \"" + window.name + '"'; }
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

protected:
    E2eSession& m_run;
    AccessibleTree& m_tree;

private:
    QElapsedTimer m_lastClickSent;
};

} // namespace e2e
