// The card status window in the real program against the card simulator's program: opened from the
// main window's "Card &Status", it reads the card's parameter block, and "&Refresh" reads it again.

#include "e2e_harness.h"

using namespace e2e;

namespace {
// "PARR", 0, 0 as the simulator's frame log writes it.
int parameterReads(const QList<QByteArray>& lines) {
    int n = 0;
    for (const QByteArray& line : lines)
        if (line.endsWith("50 41 52 52 00 00")) ++n;
    return n;
}
} // namespace

TEST(EndToEnd, cardStatusOpensTheStatusWindowWhichReadsTheParameterBlock) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--receiver", "--firmware", "5.19"}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Card Status"));
    const int before = parameterReads(run.frames());
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Card Status")));

    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "label", "Receiver") && find(n, "label", "5.19"); },
        60000))
        << "the status window did not show the receiver card";
    EXPECT_EQ(parameterReads(run.frames()), before + 1);

    const auto refresh = find(nodes, "push button", "Refresh");
    ASSERT_TRUE(refresh);
    ASSERT_TRUE(run.tree().doAction(*refresh));
    EXPECT_TRUE(waitFor([&] { return parameterReads(run.frames()) == before + 2; }, 10000));
}
