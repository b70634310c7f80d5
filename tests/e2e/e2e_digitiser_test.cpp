// The digitiser editor in the real program: opened from "Flat &Panel Interface" after the access
// code, its menu items are read out by a screen reader as the menus draw them.

#include "e2e_service_code.h"

using namespace e2e;

TEST(EndToEnd, theDigitiserEditorsMenuItemsAreNamedAsTheyAreDrawn) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    constexpr char kCode[] = "ADE2E";
    E2eSession run;
    QList<Node> nodes;
    ASSERT_TRUE(startWithServiceCode(run, {"--firmware", "2.7"}, kCode, nodes));
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Flat Panel Interface")) << "the code did not show the item";
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Flat Panel Interface")));
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "frame", "Trivelm Optimization").has_value(); },
        10000))
        << "the editor did not open";

    // "&Test&Bars" shows "TestBars"; every item's name is free of the menus' marks.
    EXPECT_TRUE(find(nodes, "menu item", "TestBars")) << describe(nodes).toStdString();
    EXPECT_TRUE(find(nodes, "menu item", "Load/Read Register"));
    for (const Node& n : nodes) {
        if (n.role == "menu item") {
            EXPECT_FALSE(n.name.contains('&')) << n.name.toStdString();
        }
    }
}
