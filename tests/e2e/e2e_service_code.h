#pragma once

// What the end-to-end tests of the service windows share: the service access code stored in the
// program's settings, typed into the main window as a user does (Ctrl+Shift+E, then the code in the
// masked prompt), and a revealed menu item opened from its menu.

#include "e2e_input.h"

#include <QCryptographicHash>

namespace e2e {

// A stored access code of the settings' form, "salt:sha256(salt + CODE)".
inline QString storedAccessCode(const QByteArray& code) {
    const QByteArray salt = "0123456789abcdef0123456789abcdef";
    return QString::fromLatin1(salt + ':' +
                               QCryptographicHash::hash(salt + code, QCryptographicHash::Sha256).toHex());
}

// The objects as lines "role "name" text", for failure messages.
inline QString describe(const QList<Node>& nodes) {
    QString s;
    for (const Node& n : nodes)
        s += n.role + " \"" + n.name + "\" " + n.text + "\n";
    return s;
}

// How many frames of the simulator's log end with the bytes hexTail ("52 44 45 45 40 ff").
inline int countFrames(const QList<QByteArray>& lines, const char* hexTail) {
    int n = 0;
    for (const QByteArray& line : lines)
        n += line.endsWith(hexTail);
    return n;
}

namespace servicecode {

// X key codes of the virtual display's keyboard.
inline constexpr int kControlL = 37;
inline constexpr int kShiftL = 50;
inline constexpr int kKeyE = 26;
// AT-SPI state bits (first word of GetState).
inline constexpr uint kStateEnabled = 1u << 8;
inline constexpr uint kStateVisible = 1u << 30;

// Whether an object is shown and can be used (a hidden menu item is still in the tree).
inline bool visibleAndEnabled(AccessibleTree& tree, const Node& node) {
    const QDBusMessage reply = tree.callMethod(node.service, node.path, kAccessible, "GetState");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    QList<uint> words;
    arg >> words;
    const uint wanted = kStateEnabled | kStateVisible;
    return !words.isEmpty() && (words[0] & wanted) == wanted;
}

} // namespace servicecode

// With the program connected (nodes its last look): Ctrl+Shift+E in the main window opens the prompt,
// the code goes into its masked box and OK closes it.
inline testing::AssertionResult enterServiceCode(E2eSession& run, const QByteArray& code,
                                                 QList<Node>& nodes) {
    using namespace servicecode;
    AccessibleTree& tree = run.tree();
    const auto label = find(nodes, "label", "Virtual COMM#  for USB");
    if (!label) return testing::AssertionFailure() << "no main window:\n" << describe(nodes).toStdString();
    if (testing::AssertionResult sent = Input(run).keys(*label, {kControlL, kShiftL}, kKeyE); !sent)
        return sent;

    if (!run.waitForNodes(
            nodes, [](const QList<Node>& n) { return find(n, "label", "Enter your password :").has_value(); },
            10000))
        return testing::AssertionFailure()
               << "no access code prompt:\n"
               << describe(nodes).toStdString() << run.programOutput().toStdString();
    // The prompt's masked box, named by its label.
    const auto answer = find(nodes, "text", "Enter your password :");
    if (!answer) return testing::AssertionFailure() << "no answer box:\n" << describe(nodes).toStdString();
    if (!tree.setText(*answer, QString::fromLatin1(code)))
        return testing::AssertionFailure() << "the code could not be entered";
    const auto ok = find(nodes, "push button", "OK");
    if (!ok || !tree.doAction(*ok)) return testing::AssertionFailure() << "no OK";
    if (!run.waitForNodes(
            nodes, [&](const QList<Node>& n) { return !find(n, "dialog", "Trivelm").has_value(); }, 10000))
        return testing::AssertionFailure() << "the prompt stayed open";
    return testing::AssertionSuccess();
}

// Starts the program against a card that the simulator plays with cardArgs and with code as the stored
// service access code, waits until it has connected and enters the code (nodes holds the last look).
inline testing::AssertionResult startWithServiceCode(E2eSession& run, const QStringList& cardArgs,
                                                     const QByteArray& code, QList<Node>& nodes) {
    if (testing::AssertionResult started =
            run.start(cardArgs, {{"AccessCodes/Service", storedAccessCode(code)}});
        !started)
        return started;
    if (testing::AssertionResult connected = run.waitUntilConnected(nodes); !connected) return connected;
    return enterServiceCode(run, code, nodes);
}

// Waits until the menu item shows and can be used (nodes holds the last look).
inline testing::AssertionResult waitForUsableMenuItem(E2eSession& run, const QString& item,
                                                      QList<Node>& nodes, int timeoutMs = 10000) {
    if (run.waitForNodes(
            nodes,
            [&](const QList<Node>& n) {
                const auto itemNode = find(n, "menu item", item);
                return itemNode && servicecode::visibleAndEnabled(run.tree(), *itemNode);
            },
            timeoutMs))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the item \"" << item.toStdString() << "\" stayed hidden or disabled:\n"
           << describe(nodes).toStdString();
}

// Opens the menu, as a click on it does, waits until its item shows and can be used, and chooses it.
inline testing::AssertionResult chooseMenuItem(E2eSession& run, const QString& menu, const QString& item,
                                               QList<Node>& nodes) {
    AccessibleTree& tree = run.tree();
    const auto menuNode = find(nodes, "menu item", menu);
    if (!menuNode || !tree.doAction(*menuNode))
        return testing::AssertionFailure() << "no menu " << menu.toStdString();
    if (testing::AssertionResult usable = waitForUsableMenuItem(run, item, nodes); !usable) return usable;
    if (!tree.doAction(*find(nodes, "menu item", item)))
        return testing::AssertionFailure() << "the item \"" << item.toStdString() << "\" did not act";
    return testing::AssertionSuccess();
}

} // namespace e2e
