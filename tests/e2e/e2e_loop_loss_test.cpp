// The link has one owner at a time, on the real display under a window manager. What a window does while
// the main loop's own card work runs waits for that work: an editor's File > Close during a slow
// keep-alive leaves the keep-alive its port, and the card stays connected; a click made while the Close
// waits is dropped with the wait, and starts nothing once it has ended. And once the loop's work has
// lost the card, nothing reaches the card afterwards, whoever was running then: a Refresh pressed (by a
// click, or by a screen reader over the accessibility bus) in the second after Check Sync's loss box, or
// a preset loading whose question stood open while the keep-alive lost the card; and after Disconnect
// too. The card hangs up and is there again at once (trivelm-cardsim's SIGUSR2 at its next frame, SIGHUP
// at once), so that whatever the program sends after the loss reaches the card's frame log.

#include "e2e_user.h"

using namespace e2e;

namespace {

// A window of the program, by its title (which may end with a blank).
std::optional<Node> frameTitled(const QList<Node>& nodes, const QString& title) {
    for (const Node& n : nodes)
        if (n.role == "frame" && n.name.trimmed() == title) return n;
    return std::nullopt;
}

// Whether the main window shows a connected card: Connect disabled, Check Sync enabled.
testing::AssertionResult showsConnected(E2eSession& run) {
    const QList<Node> nodes = run.tree().nodesOf("Trivelm");
    const std::optional<Node> connect = find(nodes, "push button", "Connected");
    const std::optional<Node> sync = find(nodes, "push button", "Check Sync");
    if (!connect || servicecode::visibleAndEnabled(run.tree(), *connect))
        return testing::AssertionFailure() << "Connect is offered again";
    if (!sync || !servicecode::visibleAndEnabled(run.tree(), *sync))
        return testing::AssertionFailure() << "Check Sync is not enabled";
    return testing::AssertionSuccess();
}

struct EditorCase {
    const char* item;  // the main menu's item that opens the editor
    const char* title; // the editor's title
    bool syncShows;    // whether the main window's Check Sync shows beside the editor
};

// Each editor opened and closed by its File > Close while the keep-alive waits for the card's late
// answer. The first keep-alive after the editor has read the card is the one its Close meets; the next
// one must come. While the Close waits for its turn, the main window's Check Sync is clicked where the
// editor leaves it in view: the wait drops the click, so no sync cycle follows once the Close has run.
void closeEachEditorDuringTheKeepAlive(E2eSession& run, const QList<EditorCase>& editors) {
    User user(run);
    LoopWork loop(run);
    const std::optional<Node> checkSync = user.node("push button", "Check Sync");
    ASSERT_TRUE(checkSync);
    const std::optional<QPoint> sync = user.centreOf(*checkSync);
    ASSERT_TRUE(sync);
    for (const EditorCase& editor : editors) {
        SCOPED_TRACE(editor.title);
        QList<Node> nodes = run.tree().nodesOf("Trivelm");
        ASSERT_TRUE(chooseMenuItem(run, "Settings", QString::fromLatin1(editor.item), nodes));
        ASSERT_TRUE(run.waitForNodes(
            nodes, [&](const QList<Node>& n) { return frameTitled(n, editor.title).has_value(); }, 20000))
            << "the editor did not open";

        // Where its File menu and the menu's Close stand: the menu opened by a click, and closed again.
        const std::optional<Node> frame = frameTitled(nodes, editor.title);
        const std::optional<QRect> editorAt = run.tree().extents(*frame);
        ASSERT_TRUE(editorAt);
        ASSERT_EQ(!editorAt->contains(*sync), editor.syncShows) << "Check Sync is not where the case has it";
        const std::optional<Node> fileMenu = find(run.tree().nodesUnder(*frame), "menu item", "File");
        ASSERT_TRUE(fileMenu) << describe(run.tree().nodesUnder(*frame)).toStdString();
        const std::optional<QPoint> file = user.centreOf(*fileMenu);
        ASSERT_TRUE(file);
        ASSERT_TRUE(user.clickAt(*file, *fileMenu));
        const std::optional<Node> closeItem = user.shownMenuItem("Close");
        ASSERT_TRUE(closeItem) << "the File menu did not open";
        const std::optional<QPoint> close = user.centreOf(*closeItem);
        ASSERT_TRUE(close);
        ASSERT_TRUE(user.keys(*fileMenu, {}, kEscape));
        QThread::msleep(300);

        // File > Close by two clicks while the keep-alive waits 700 ms for its answer.
        const int at = loop.awaitFrame(kIdentityRequest);
        ASSERT_GT(at, 0) << "no keep-alive";
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(user.clickAt(*file, *fileMenu));
        QThread::msleep(150);
        ASSERT_TRUE(user.clickAt(*close, *closeItem));
        ASSERT_LT(took.elapsed(), 450) << "the clicks came too late to meet the keep-alive's exchange";
        if (editor.syncShows) {
            QThread::msleep(100);
            ASSERT_TRUE(user.clickAt(*sync, *checkSync));
            ASSERT_LT(took.msecsTo(user.lastClickSent()), 600)
                << "the click came too late to meet the Close's wait";
        }
        EXPECT_TRUE(run.waitForNodes(
            nodes, [&](const QList<Node>& n) { return !frameTitled(n, editor.title).has_value(); }, 3000))
            << "the editor stayed open";

        // The keep-alive ends as the card answered it: the card stays connected, and the loop goes on.
        const QList<QByteArray> after = loop.framesAfter(at);
        EXPECT_FALSE(commandsOf(after).contains(kParameterRead))
            << "the click made while the Close waited started a sync cycle once the wait had ended";
        EXPECT_TRUE(after.isEmpty()) << "the Close talked to the card:\n" << framesOf(after).lines();
        ASSERT_TRUE(showsConnected(run));
    }
    EXPECT_GT(loop.awaitFrame(kIdentityRequest), 0) << "no keep-alive after the last Close";
    EXPECT_TRUE(showsConnected(run));
}

// How a press reaches a button: a click of the pointer at its middle, or a screen reader's press on the
// accessibility bus.
enum class Press { Click, ScreenReader };

} // namespace

TEST(EndToEnd, anEditorsFileCloseDuringASlowKeepAliveLeavesTheCardConnectedAndDropsAClickMadeMeanwhile) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // The card's firmware chooses the laser driver's editor: the old one below 10, the Omron one from 10.
    const struct {
        const char* firmware;
        QList<EditorCase> editors;
    } cards[] = {
        {"7.1",
         {{"Flat Panel Interface", "Trivelm Optimization", true},
          {"PanelLink Transmitter", "PanelLink Transmitter", true},
          {"VCSEL Driver", "Laser Driver", false}}},
        {"12.3", {{"VCSEL Driver", "Omron Laser Driver", true}}},
    };
    for (const auto& card : cards) {
        SCOPED_TRACE(std::string("firmware ") + card.firmware);
        E2eSession run;
        run.useWindowManager("openbox");
        QList<Node> nodes;
        ASSERT_TRUE(startWithServiceCode(run, {"--firmware", card.firmware, "--late-identity", "700"}, "LOOPE2E",
                                         nodes));
        closeEachEditorDuringTheKeepAlive(run, card.editors);
    }
}

TEST(EndToEnd, aRefreshPressedInTheSecondAfterCheckSyncsLossSendsNothing) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    run.useWindowManager("openbox");
    ASSERT_TRUE(run.start({"--firmware", "2.7", "--mode", "1024x768x60"}));
    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));
    User user(run);
    LoopWork loop(run);
    AccessibleTree& tree = run.tree();

    for (const Press press : {Press::Click, Press::ScreenReader}) {
        SCOPED_TRACE(press == Press::Click ? "a click" : "a screen reader's press");
        // Card Status open; it has read the card, so no keep-alive comes for about 10 s.
        ASSERT_TRUE(run.waitForMenuItem(nodes, "Card Status"));
        ASSERT_TRUE(tree.doAction(*find(nodes, "menu item", "Card Status")));
        ASSERT_TRUE(user.shows("push button", "Refresh"));
        QThread::msleep(500);
        const std::optional<Node> refresh = user.node("push button", "Refresh");
        ASSERT_TRUE(refresh);
        const std::optional<QPoint> refreshAt = user.centreOf(*refresh);
        ASSERT_TRUE(refreshAt);

        // The card hangs up at the sync cycle's parameter read; the loss's box is answered.
        ASSERT_TRUE(run.hangUpAtNextFrame());
        const int lost = static_cast<int>(run.frames().size()) + 1;
        ASSERT_TRUE(tree.doAction(*user.node("push button", "Check Sync")));
        ASSERT_TRUE(run.waitForNodes(
            nodes,
            [](const QList<Node>& n) {
                return find(n, "label", "No USB connection.") && find(n, "push button", "OK");
            },
            10000))
            << "no box for the loss:\n"
            << describe(nodes).toStdString();
        ASSERT_GE(run.frames().size(), lost);
        ASSERT_EQ(commandsOf(run.frames()).at(lost - 1), kParameterRead) << "the card hung up elsewhere";
        const std::optional<Node> ok = find(nodes, "push button", "OK");
        ASSERT_TRUE(tree.doAction(*ok));

        // Refresh pressed as soon as the box has gone, in the second the loss's work goes on after it.
        QElapsedTimer boxOpen;
        boxOpen.start();
        while (servicecode::visibleAndEnabled(tree, *ok))
            ASSERT_LT(boxOpen.elapsed(), 500) << "the box stayed";
        if (press == Press::Click)
            ASSERT_TRUE(user.clickAt(*refreshAt, *refresh));
        else
            ASSERT_TRUE(tree.doAction(*refresh));
        const QList<QByteArray> after = loop.framesAfter(lost);
        EXPECT_TRUE(after.isEmpty()) << "sent after the loss:\n" << framesOf(after).lines();
        EXPECT_TRUE(user.gone("push button", "Refresh")) << "Card Status stayed open";

        // Connected again for the next round.
        ASSERT_TRUE(tree.doAction(*user.node("push button", "Connect")));
        ASSERT_TRUE(run.waitUntilConnected(nodes));
    }
}

TEST(EndToEnd, aPresetLoadingsQuestionOpenAcrossTheKeepAlivesLossSendsNothingOnceAnswered) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    run.useWindowManager("openbox");
    QList<Node> nodes;
    ASSERT_TRUE(startWithServiceCode(run, {"--firmware", "2.7", "--mode", "1024x768x60"}, "LOOPE2E", nodes));
    User user(run);
    LoopWork loop(run);
    AccessibleTree& tree = run.tree();
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Load Auto Presets"));
    const std::optional<Node> load = find(nodes, "menu item", "Load Auto Presets");

    // The card hangs up at the next keep-alive. The keep-alive's work goes on for a second before it
    // takes the card for lost: Load Auto Presets pressed then opens its question.
    ASSERT_TRUE(run.hangUpAtNextFrame());
    const int before = static_cast<int>(run.frames().size());
    const int lost = loop.awaitFrame(kIdentityRequest);
    ASSERT_EQ(lost, before + 1) << "the card hung up elsewhere";
    ASSERT_TRUE(tree.doAction(*load));
    ASSERT_TRUE(user.shows("label", "You are about to load Database of Presets to Memory of Trivelm."))
        << "no question";
    ASSERT_TRUE(waitFor([&] { return user.usable("push button", "Connect"); }, 10000))
        << "the keep-alive did not lose the card";

    // Answered OK: the loading sends nothing, and its box says that nothing was written.
    ASSERT_TRUE(tree.doAction(*user.node("push button", "OK")));
    const QList<QByteArray> after = loop.framesAfter(lost);
    EXPECT_TRUE(after.isEmpty()) << "sent after the loss:\n" << framesOf(after).lines();
    EXPECT_TRUE(user.shows("label", "Wrong Loading. Data is not written."))
        << describe(run.tree().nodesOf("Trivelm")).toStdString();
}

// Disconnect chosen while Check Sync's cycle waits for the card's late parameters, and then the card
// hangs up: the loss, found after Disconnect, still ends what the user started before it. Card Status's
// Refresh, waiting for its turn, and Load Auto Presets, whose question stands open and is answered OK,
// send nothing after the loss.
TEST(EndToEnd, aLossFoundAfterDisconnectEndsWhatWasStartedBeforeIt) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    run.useWindowManager("openbox");
    QList<Node> nodes;
    // The card answers every parameter read 800 ms late, within the program's reply timer.
    constexpr int kLateMs = 800;
    ASSERT_TRUE(startWithServiceCode(
        run, {"--firmware", "2.7", "--mode", "1024x768x60", "--late-parameters", QString::number(kLateMs)},
        "LOSSE2E", nodes));
    User user(run);
    LoopWork loop(run);
    AccessibleTree& tree = run.tree();
    // The OK button of the box that shows text.
    const auto okOf = [&](const QString& text) -> std::optional<Node> {
        const QList<Node> now = tree.nodesOf("Trivelm");
        const std::optional<Node> label = find(now, "label", text);
        if (!label) return std::nullopt;
        for (const Node& n : now)
            if (n.role == "push button" && n.name == "OK" && n.window == label->window) return n;
        return std::nullopt;
    };

    // The card's late answer leaves the test less than a second between its read and the hang-up, too
    // little to read the accessibility tree in: the controls are looked up beforehand, and the presses
    // are not waited for (a button pressed over the bus clicks itself 100 ms later).
    const struct {
        const char* name;
        std::function<std::optional<Node>()> prepare; // before the cycle: answers what starts the round
        std::function<void()> after;                  // once the loss's box is answered
    } rounds[] = {
        {"Card Status's Refresh waiting for its turn",
         [&]() -> std::optional<Node> {
             if (!run.waitForMenuItem(nodes, "Card Status")) return std::nullopt;
             if (!tree.doAction(*find(nodes, "menu item", "Card Status"))) return std::nullopt;
             if (!user.shows("push button", "Refresh")) return std::nullopt;
             return user.node("push button", "Refresh");
         },
         [&] { EXPECT_TRUE(user.gone("push button", "Refresh")) << "Card Status stayed open"; }},
        {"Load Auto Presets' question answered after the loss",
         [&]() -> std::optional<Node> {
             if (!run.waitForMenuItem(nodes, "Load Auto Presets")) return std::nullopt;
             return find(nodes, "menu item", "Load Auto Presets");
         },
         [&] {
             const std::optional<Node> ok =
                 okOf("You are about to load Database of Presets to Memory of Trivelm.");
             ASSERT_TRUE(ok) << "the question was not open at the loss";
             ASSERT_TRUE(tree.doAction(*ok));
             EXPECT_TRUE(user.shows("label", "Wrong Loading. Data is not written."));
             if (const std::optional<Node> told = okOf("Wrong Loading. Data is not written.")) tree.doAction(*told);
         }},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        const std::optional<Node> start = round.prepare();
        ASSERT_TRUE(start) << "nothing to start the round with";
        ASSERT_TRUE(waitFor([&] { return user.usable("push button", "Check Sync"); }, 10000))
            << "Check Sync is not offered:\n" << describe(tree.nodesOf("Trivelm")).toStdString();
        QThread::msleep(300);
        const std::optional<Node> sync = user.node("push button", "Check Sync");
        const std::optional<Node> disconnect = user.node("push button", "Disconnect");
        ASSERT_TRUE(sync && disconnect) << describe(tree.nodesOf("Trivelm")).toStdString();
        // A press that meets Card Status's own late read is dropped, as a click would be: pressed again
        // until the cycle's parameter read goes out.
        int read = -1;
        for (int press = 0; press < 5 && read < 0; ++press) {
            ASSERT_TRUE(tree.doAction(*sync));
            read = loop.awaitFrame(kParameterRead, 3000);
        }
        ASSERT_GT(read, 0) << "Check Sync read nothing";
        QElapsedTimer sinceRead;
        sinceRead.start();
        ASSERT_TRUE(tree.doAction(*disconnect));
        ASSERT_TRUE(tree.doAction(*start));
        QThread::msleep(250);
        // The card has not answered yet: its answer goes with it.
        ASSERT_LT(sinceRead.elapsed(), kLateMs - 100) << "too slow to act before the card's late answer";
        ASSERT_TRUE(run.hangUpNow());
        ASSERT_TRUE(waitFor([&] { return okOf("No USB connection.").has_value(); }, 10000))
            << "no box for the loss:\n"
            << describe(tree.nodesOf("Trivelm")).toStdString();
        ASSERT_TRUE(tree.doAction(*okOf("No USB connection.")));
        ASSERT_NO_FATAL_FAILURE(round.after());
        const QList<QByteArray> after = loop.framesAfter(read);
        EXPECT_TRUE(after.isEmpty()) << "sent after the loss:\n" << framesOf(after).lines();

        // Connected again for the next round.
        ASSERT_TRUE(tree.doAction(*user.node("push button", "Connect")));
        ASSERT_TRUE(run.waitUntilConnected(nodes));
    }
}
