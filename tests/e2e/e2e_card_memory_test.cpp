// The card memory window in the real program against the card simulator's program: opened from the
// main window's "Card &Memory", it reads the service record from the card memory and shows it.

#include "e2e_harness.h"

using namespace e2e;

TEST(EndToEnd, cardMemoryOpensTheWindowWhichReadsTheServiceRecord) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "2.7"}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "menu item", "Card Memory").has_value(); }, 10000))
        << "no \"Card Memory\" item";
    // The item's handler runs the window's opening reads before it returns: the answer to the action may
    // come after the bus gave up waiting for it, so the window itself is what tells that it opened.
    run.tree().doAction(*find(nodes, "menu item", "Card Memory"));

    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return showsText(n, "TRV-FO-2200-T") && showsText(n, "1461"); },
        30000))
        << "the card memory window did not show the simulated card's service record; program output: "
        << run.app().readAllStandardError().toStdString();

    // The first read: "RDDB", the card memory selector 166, length 30, page 0, offset 0.
    const QList<QByteArray> lines = run.frames();
    bool runningTimeRead = false;
    for (const QByteArray& line : lines)
        runningTimeRead = runningTimeRead || line.endsWith("52 44 44 42 a6 1e 00 00");
    EXPECT_TRUE(runningTimeRead);
}
