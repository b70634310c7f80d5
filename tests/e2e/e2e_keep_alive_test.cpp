// Input made on the real display while the main loop's own card work waits for a slow card: the
// keep-alive (its identity answer comes 700 ms late) and the Check Sync cycle (its parameter read's
// answer comes 700 ms late). Pointer clicks and keys go through the X server under a window manager. What
// they start runs as it comes, once; what it sends comes after the loop's exchange, never between its
// frames; a close is carried out at once; after Exit nothing goes to the card; and both of the loop's
// services go on afterwards.

#include "e2e_user.h"

using namespace e2e;

namespace {

constexpr char kWrite[] = "WREE";
constexpr int kDigit7 = 16;              // an X key code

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

// Opens the console from the main menu and waits until it has read the card.
testing::AssertionResult openConsole(E2eSession& run, User& user) {
    if (testing::AssertionResult chosen = user.choose("Settings", "Display Adjustment"); !chosen) return chosen;
    if (!user.shows("push button", "Save", 60000)) return testing::AssertionFailure() << "no console";
    // The console shows during its last read, which drops what the user does meanwhile.
    if (!waitUntilTheCardIsQuiet(run)) return testing::AssertionFailure() << "the console's reads never ended";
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
    User user(run);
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
        ASSERT_TRUE(user.keys(*port, {}, kDigit7));
        ASSERT_TRUE(user.click(*checkSync));
        const QList<QByteArray> after = loop.framesAfter(at);
        ASSERT_FALSE(after.isEmpty()) << "Check Sync did not read the card";
        EXPECT_EQ(commandsOf(after).first(), kParameterRead) << framesOf(after).lines();
        EXPECT_EQ(user.node("text", "Virtual COMM#  for USB")->text, before + "7");
    }
    // Ctrl+Shift+E: the access code's prompt opens as the keys come, while the keep-alive still waits;
    // cancelled, it has sent nothing.
    {
        SCOPED_TRACE("Ctrl+Shift+E");
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(user.keys(*port, {servicecode::kControlL, servicecode::kShiftL}, servicecode::kKeyE));
        ASSERT_TRUE(user.shows("label", "Enter your password :", 5000)) << "no prompt";
        const std::optional<Node> cancel = user.node("push button", "Cancel");
        ASSERT_TRUE(cancel);
        ASSERT_TRUE(run.tree().doAction(*cancel));
        ASSERT_TRUE(user.gone("label", "Enter your password :"));
        EXPECT_TRUE(loop.framesAfter(at).isEmpty());
    }
    // A click on a console arrow: its step writes once the keep-alive has ended.
    ASSERT_TRUE(openConsole(run, user));
    {
        SCOPED_TRACE("a console arrow");
        const std::optional<Node> arrow = rightArrowOf(run.tree().nodesOf("Trivelm"), "R");
        ASSERT_TRUE(arrow);
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(user.click(*arrow));
        const QList<QByteArray> after = loop.framesAfter(at);
        ASSERT_FALSE(after.isEmpty()) << "the step wrote nothing";
        for (const std::string& command : commandsOf(after))
            EXPECT_EQ(command, kWrite) << framesOf(after).lines();
    }
    // The console's close box (the window manager's Alt+F4): the console closes at once.
    {
        SCOPED_TRACE("the console's close box");
        const std::optional<Node> coarse = user.node("label", "Coarse");
        ASSERT_TRUE(coarse);
        ASSERT_TRUE(user.click(*coarse)); // the console is the active window
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(user.keys(*coarse, {kAltL}, kF4));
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
        EXPECT_EQ(commandsOf(after).first(), kParameterRead) << framesOf(after).lines();
        ASSERT_TRUE(user.keys(*user.node("push button", "Refresh"), {kAltL}, kF4));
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
        EXPECT_TRUE(after.isEmpty()) << framesOf(after).lines();
    }
}

TEST(EndToEnd, aWindowClosedDuringASlowCheckSyncClosesAndBothServicesGoOn) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    QList<Node> nodes;
    ASSERT_TRUE(startWithSlowCard(run, "--late-parameters", nodes));
    User user(run);
    LoopWork loop(run);
    ASSERT_TRUE(openConsole(run, user));
    const std::optional<Node> checkSync = user.node("push button", "Check Sync");
    const std::optional<Node> coarse = user.node("label", "Coarse");
    ASSERT_TRUE(checkSync && coarse);
    ASSERT_TRUE(user.click(*coarse)); // the console is the active window

    // The console closed by its close box while the cycle waits for the parameters.
    const int at = static_cast<int>(run.frames().size());
    ASSERT_TRUE(user.click(*checkSync));
    ASSERT_GT(loop.awaitFrame(kParameterRead), at) << "no sync cycle";
    ASSERT_TRUE(user.click(*coarse));
    ASSERT_TRUE(user.keys(*coarse, {kAltL}, kF4));
    EXPECT_TRUE(user.gone("push button", "Save", 3000)) << "the console stayed open";
    const QList<QByteArray> cycle = loop.framesAfter(at);
    ASSERT_FALSE(cycle.isEmpty());
    EXPECT_EQ(commandsOf(cycle).first(), kParameterRead) << framesOf(cycle).lines();

    // Both services go on: the keep-alive comes, and so does the next cycle asked for.
    EXPECT_GT(loop.awaitFrame(kIdentityRequest), 0) << "no keep-alive after the cycle";
    const int next = static_cast<int>(run.frames().size());
    ASSERT_TRUE(user.click(*checkSync));
    EXPECT_GT(loop.awaitFrame(kParameterRead), next) << "no sync cycle after the first";
}
