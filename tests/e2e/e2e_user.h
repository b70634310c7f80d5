#pragma once

// What the end-to-end tests of the main loop's own card work share: the user's clicks and keys through
// the X server under a window manager, and the frames the card receives around the loop's exchanges.

#include "e2e_service_code.h"

#include <QElapsedTimer>
#include <QThread>

namespace e2e {

inline constexpr char kIdentityRequest[] = "5USB";
inline constexpr char kParameterRead[] = "PARR";

// X key codes of the virtual display's keyboard.
inline constexpr int kAltL = 64;
inline constexpr int kF4 = 70;
inline constexpr int kEscape = 9;

// The commands of frame lines, as text ("5USB", "PARR").
inline QList<std::string> commandsOf(const QList<QByteArray>& lines) {
    QList<std::string> commands;
    const testsupport::Frames frames = framesOf(lines);
    for (const QByteArray& frame : frames.list()) {
        const std::string text = testsupport::frameText(frame);
        commands << text.substr(0, text.find(' '));
    }
    return commands;
}

// Waits until the card has heard nothing for quietMs: the last window's opening has ended. A press made
// while a window's operation runs is dropped, as any input then is; the keep-alive comes only after 10 s
// without traffic.
inline bool waitUntilTheCardIsQuiet(E2eSession& run, int quietMs = 2000) {
    qsizetype heard = -1;
    QElapsedTimer since;
    return waitFor(
        [&] {
            const qsizetype now = run.frames().size();
            if (now != heard) {
                heard = now;
                since.start();
            }
            return since.elapsed() >= quietMs;
        },
        60000);
}

class LoopWork {
public:
    explicit LoopWork(E2eSession& run) : m_run(run) {}

    // Waits for the next frame that starts with command (the keep-alive comes after about 10 s without an
    // exchange); returns the number of frames up to and including it. It looks every 10 ms, so that what
    // the test does next comes within a few milliseconds of the frame.
    int awaitFrame(const char* command, int timeoutMs = 20000) {
        testsupport::stepReached(QStringLiteral("waiting for a frame, at most %1 ms").arg(timeoutMs));
        const int before = static_cast<int>(m_run.frames().size());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() <= timeoutMs) {
            const QList<QByteArray> lines = m_run.frames();
            for (int i = before; i < lines.size(); ++i)
                if (QByteArray::fromHex(bytesOf(lines[i])).startsWith(command)) {
                    testsupport::stepReached(QStringLiteral("the frame came"));
                    return i + 1;
                }
            QThread::msleep(10);
        }
        return -1;
    }
    // The frames after the first count ones, once the program has been quiet for a while.
    QList<QByteArray> framesAfter(int count) {
        QThread::msleep(2500);
        return m_run.frames().mid(count);
    }

private:
    E2eSession& m_run;
};

// The user at the display: clicks of the pointer and keys through the X server (e2e_input.h), and what
// the windows show, read through the accessibility bus.
class User : public Input {
public:
    explicit User(E2eSession& run) : Input(run) {}

    // The menu item named item once its menu shows it, usable and on the screen.
    std::optional<Node> shownMenuItem(const QString& item) {
        QList<Node> nodes;
        std::optional<Node> itemNode;
        m_run.waitForNodes(
            nodes,
            [&](const QList<Node>& n) {
                itemNode = find(n, "menu item", item);
                if (!itemNode) return false;
                const std::optional<QRect> at = m_tree.extents(*itemNode);
                return at && !at->isEmpty() && at->y() > 0 && servicecode::visibleAndEnabled(m_tree, *itemNode);
            },
            5000);
        return itemNode;
    }
    // A menu item chosen by two clicks: its menu (the first of that name, or menuNode), then the item
    // once it shows.
    testing::AssertionResult choose(const QString& menu, const QString& item,
                                    std::optional<Node> menuNode = std::nullopt) {
        if (!menuNode) menuNode = find(m_run.tree().nodesOf("Trivelm"), "menu item", menu);
        if (!menuNode) return testing::AssertionFailure() << "no menu " << menu.toStdString();
        if (testing::AssertionResult clicked = click(*menuNode); !clicked) return clicked;
        const std::optional<Node> itemNode = shownMenuItem(item);
        if (!itemNode) return testing::AssertionFailure() << "the item " << item.toStdString() << " did not show";
        return click(*itemNode);
    }
    bool shows(const QString& role, const QString& name, int timeoutMs = 10000) {
        QList<Node> nodes;
        return m_run.waitForNodes(
            nodes, [&](const QList<Node>& n) { return find(n, role, name).has_value(); }, timeoutMs);
    }
    bool gone(const QString& role, const QString& name, int timeoutMs = 10000) {
        QList<Node> nodes;
        return m_run.waitForNodes(
            nodes, [&](const QList<Node>& n) { return !find(n, role, name).has_value(); }, timeoutMs);
    }
    std::optional<Node> node(const QString& role, const QString& name) {
        return find(m_run.tree().nodesOf("Trivelm"), role, name);
    }
    // Whether the object of that role and name is there and can be used.
    bool usable(const QString& role, const QString& name) {
        const std::optional<Node> n = node(role, name);
        return n && servicecode::visibleAndEnabled(m_tree, *n);
    }
};

} // namespace e2e
