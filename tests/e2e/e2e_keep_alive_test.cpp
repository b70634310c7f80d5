// Input made on the real display while the main loop's own card work waits for a slow card: the
// keep-alive (its identity answer comes 700 ms late) and the Check Sync cycle (its parameter read's
// answer comes 700 ms late). Pointer clicks and keys go through the X server under a window manager. What
// they start runs as it comes, once; what it sends comes after the loop's exchange, never between its
// frames; a close is carried out at once; after Exit nothing goes to the card; and both of the loop's
// services go on afterwards.

#include "e2e_service_code.h"

#include <QThread>

using namespace e2e;

namespace {

constexpr char kIdentityRequest[] = "35 55 53 42"; // "5USB"
constexpr char kWrite[] = "57 52 45 45";           // "WREE"
constexpr char kParameterRead[] = "50 41 52 52";   // "PARR"

// X key codes of the virtual display's keyboard.
constexpr int kAltL = 64;
constexpr int kF4 = 70;
constexpr int kDigit7 = 16;

// A frame line of the simulator's log without its time stamp.
QByteArray bytesOf(const QByteArray& line) {
    return line.mid(line.indexOf(' ') + 1);
}

// The commands of frame lines: their first four bytes.
QList<QByteArray> commandsOf(const QList<QByteArray>& lines) {
    QList<QByteArray> commands;
    for (const QByteArray& line : lines)
        commands << bytesOf(line).left(11);
    return commands;
}

class LoopWork {
public:
    explicit LoopWork(E2eSession& run) : m_run(run) {}

    // Waits for the next frame that starts with command (the keep-alive comes after about 10 s without an
    // exchange); returns the number of frames up to and including it.
    int awaitFrame(const char* command, int timeoutMs = 20000) {
        const int before = static_cast<int>(m_run.frames().size());
        int at = -1;
        waitFor(
            [&] {
                const QList<QByteArray> lines = m_run.frames();
                for (int i = before; i < lines.size() && at < 0; ++i)
                    if (bytesOf(lines[i]).startsWith(command)) at = i + 1;
                return at > 0;
            },
            timeoutMs);
        return at;
    }
    // The frames after the first count ones, once the program has been quiet for a while.
    QList<QByteArray> framesAfter(int count) {
        QThread::msleep(2500);
        return m_run.frames().mid(count);
    }

private:
    E2eSession& m_run;
};

// The right arrow of the console's bar captioned caption: the second picture after its caption.
std::optional<Node> rightArrowOf(const QList<Node>& nodes, const QString& caption) {
    bool seen = false;
    int pictures = 0;
    for (const Node& n : nodes) {
        seen = seen || (n.role == "label" && n.name == caption);
        if (seen && n.role == "graphic" && ++pictures == 2) return n;
    }
    return std::nullopt;
}

class KeepAliveRun {
public:
    explicit KeepAliveRun(E2eSession& run) : m_run(run), m_tree(run.tree()) {}

    // A click of the pointer through the X server, at the middle of what node shows.
    testing::AssertionResult click(const Node& node) {
        const std::optional<QRect> at = m_tree.extents(node);
        if (!at || at->isEmpty()) return testing::AssertionFailure() << "no place for " << node.name.toStdString();
        const bool sent =
            m_tree
                .callMethod(kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
                            "GenerateMouseEvent", {at->center().x(), at->center().y(), QString("b1c")})
                .type() == QDBusMessage::ReplyMessage;
        if (!sent) return testing::AssertionFailure() << "the click was not sent";
        return testing::AssertionSuccess();
    }
    // A menu item chosen by two clicks: its menu in the menu bar, then the item once it shows.
    testing::AssertionResult choose(const QString& menu, const QString& item) {
        QList<Node> nodes = m_run.tree().nodesOf("Trivelm");
        const std::optional<Node> menuNode = find(nodes, "menu item", menu);
        if (!menuNode) return testing::AssertionFailure() << "no menu " << menu.toStdString();
        if (testing::AssertionResult clicked = click(*menuNode); !clicked) return clicked;
        std::optional<Node> itemNode;
        if (!m_run.waitForNodes(
                nodes,
                [&](const QList<Node>& n) {
                    itemNode = find(n, "menu item", item);
                    if (!itemNode) return false;
                    const std::optional<QRect> at = m_tree.extents(*itemNode);
                    return at && !at->isEmpty() && at->y() > 0 &&
                           servicecode::visibleAndEnabled(m_tree, *itemNode);
                },
                5000))
            return testing::AssertionFailure() << "the item " << item.toStdString() << " did not show";
        return click(*itemNode);
    }
    bool keys(std::initializer_list<int> held, int key) {
        bool sent = true;
        for (int k : held)
            sent = sent && m_tree.key(k, true);
        sent = sent && m_tree.key(key, true) && m_tree.key(key, false);
        for (auto k = std::rbegin(held); k != std::rend(held); ++k)
            sent = sent && m_tree.key(*k, false);
        return sent;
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

private:
    E2eSession& m_run;
    AccessibleTree& m_tree;
};

// Opens the console from the main menu and waits until it has read the card.
testing::AssertionResult openConsole(KeepAliveRun& user) {
    if (testing::AssertionResult chosen = user.choose("Settings", "Display Adjustment"); !chosen) return chosen;
    if (!user.shows("push button", "Save", 60000)) return testing::AssertionFailure() << "no console";
    return testing::AssertionSuccess();
}

// Starts the program under the window manager against a card whose answers of one kind come 700 ms late
// (lateOption: --late-identity or --late-parameters), and waits until it has connected.
testing::AssertionResult startWithSlowCard(E2eSession& run, const QString& lateOption, QList<Node>& nodes) {
    run.useWindowManager("openbox");
    if (testing::AssertionResult started = run.start({"--firmware", "2.7", "--mode", "1024x768x60", lateOption, "700"});
        !started)
        return started;
    return run.waitUntilConnected(nodes);
}

} // namespace

TEST(EndToEnd, whatTheUserStartsDuringASlowKeepAliveRunsAsItComesAndTalksAfterIt) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    QList<Node> nodes;
    ASSERT_TRUE(startWithSlowCard(run, "--late-identity", nodes));
    KeepAliveRun user(run);
    LoopWork loop(run);
    const std::optional<Node> port = find(nodes, "text", "Virtual COMM#  for USB");
    const std::optional<Node> checkSync = find(nodes, "push button", "Check Sync");
    ASSERT_TRUE(port && checkSync) << describe(nodes).toStdString();

    // A digit typed in the port box, then a click on Check Sync: the digit shows at once, and the sync
    // cycle the click asks for comes after the keep-alive.
    {
        SCOPED_TRACE("a digit, then Check Sync");
        ASSERT_TRUE(run.tree().grabFocus(*port));
        const QString before = user.node("text", "Virtual COMM#  for USB")->text;
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(user.keys({}, kDigit7));
        ASSERT_TRUE(user.click(*checkSync));
        const QList<QByteArray> after = loop.framesAfter(at);
        ASSERT_FALSE(after.isEmpty()) << "Check Sync did not read the card";
        EXPECT_EQ(commandsOf(after).first(), kParameterRead) << after.join('\n').toStdString();
        EXPECT_EQ(user.node("text", "Virtual COMM#  for USB")->text, before + "7");
    }
    // Ctrl+Shift+E: the access code's prompt opens as the keys come, while the keep-alive still waits;
    // cancelled, it has sent nothing.
    {
        SCOPED_TRACE("Ctrl+Shift+E");
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(user.keys({servicecode::kControlL, servicecode::kShiftL}, servicecode::kKeyE));
        ASSERT_TRUE(user.shows("label", "Enter your password :", 5000)) << "no prompt";
        const std::optional<Node> cancel = user.node("push button", "Cancel");
        ASSERT_TRUE(cancel);
        ASSERT_TRUE(run.tree().doAction(*cancel));
        ASSERT_TRUE(user.gone("label", "Enter your password :"));
        EXPECT_TRUE(loop.framesAfter(at).isEmpty());
    }
    // A click on a console arrow: its step writes once the keep-alive has ended.
    ASSERT_TRUE(openConsole(user));
    {
        SCOPED_TRACE("a console arrow");
        const std::optional<Node> arrow = rightArrowOf(run.tree().nodesOf("Trivelm"), "R");
        ASSERT_TRUE(arrow);
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(user.click(*arrow));
        const QList<QByteArray> after = loop.framesAfter(at);
        ASSERT_FALSE(after.isEmpty()) << "the step wrote nothing";
        for (const QByteArray& command : commandsOf(after))
            EXPECT_EQ(command, kWrite) << after.join('\n').toStdString();
    }
    // The console's close box (the window manager's Alt+F4): the console closes at once.
    {
        SCOPED_TRACE("the console's close box");
        ASSERT_TRUE(user.click(*user.node("label", "Coarse"))); // the console is the active window
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(user.keys({kAltL}, kF4));
        EXPECT_TRUE(user.gone("push button", "Save", 3000)) << "the console stayed open";
        EXPECT_TRUE(loop.framesAfter(at).isEmpty());
    }
    // Card Status chosen by clicks in the menu: it reads the card's parameters once the keep-alive has
    // ended, and shows.
    {
        SCOPED_TRACE("Card Status");
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(user.choose("View", "Card Status"));
        ASSERT_TRUE(user.shows("push button", "Refresh"));
        const QList<QByteArray> after = loop.framesAfter(at);
        ASSERT_FALSE(after.isEmpty());
        EXPECT_EQ(commandsOf(after).first(), kParameterRead) << after.join('\n').toStdString();
        ASSERT_TRUE(user.keys({kAltL}, kF4));
        ASSERT_TRUE(user.gone("push button", "Refresh"));
    }
    // Exit chosen by clicks: the program ends, and nothing more goes to the card.
    {
        SCOPED_TRACE("Exit");
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(user.choose("File", "Exit"));
        EXPECT_TRUE(run.app().waitForFinished(10000)) << "the program did not end";
        const QList<QByteArray> after = run.frames().mid(at);
        EXPECT_TRUE(after.isEmpty()) << after.join('\n').toStdString();
    }
}

TEST(EndToEnd, aWindowClosedDuringASlowCheckSyncClosesAndBothServicesGoOn) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    QList<Node> nodes;
    ASSERT_TRUE(startWithSlowCard(run, "--late-parameters", nodes));
    KeepAliveRun user(run);
    LoopWork loop(run);
    ASSERT_TRUE(openConsole(user));
    const std::optional<Node> checkSync = user.node("push button", "Check Sync");
    ASSERT_TRUE(checkSync);
    ASSERT_TRUE(user.click(*user.node("label", "Coarse"))); // the console is the active window

    // The console closed by its close box while the cycle waits for the parameters.
    const int at = static_cast<int>(run.frames().size());
    ASSERT_TRUE(user.click(*checkSync));
    ASSERT_GT(loop.awaitFrame(kParameterRead, 5000), at) << "no sync cycle";
    ASSERT_TRUE(user.click(*user.node("label", "Coarse")));
    ASSERT_TRUE(user.keys({kAltL}, kF4));
    EXPECT_TRUE(user.gone("push button", "Save", 3000)) << "the console stayed open";
    const QList<QByteArray> cycle = loop.framesAfter(at);
    ASSERT_FALSE(cycle.isEmpty());
    EXPECT_EQ(commandsOf(cycle).first(), kParameterRead) << cycle.join('\n').toStdString();

    // Both services go on: the keep-alive comes, and so does the next cycle asked for.
    EXPECT_GT(loop.awaitFrame(kIdentityRequest), 0) << "no keep-alive after the cycle";
    const int next = static_cast<int>(run.frames().size());
    ASSERT_TRUE(user.click(*checkSync));
    EXPECT_GT(loop.awaitFrame(kParameterRead, 5000), next) << "no sync cycle after the first";
}
