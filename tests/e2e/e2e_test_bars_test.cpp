// The stacked test bars under a window manager, which frames windows a moment after they appear:
// each bar is stacked by its whole height, frame included, so no title bar covers the bar below it,
// and the phase bar comes back from full screen as tall as it was.

#include "e2e_harness.h"

using namespace e2e;

namespace {

constexpr int kSpaceKeycode = 65; // X key code of the space bar

std::optional<QRect> windowExtents(AccessibleTree& tree, const QList<Node>& nodes, const QString& title) {
    // The bars are plain top-level widgets: "filler" objects named by their titles.
    const auto window = find(nodes, "filler", title);
    if (!window) return std::nullopt;
    return tree.extents(*window);
}

// The objects seen, for a failure's message.
std::string describe(const QList<Node>& nodes) {
    std::string all;
    for (const Node& n : nodes)
        all += (n.role + ":" + n.name + " | ").toStdString();
    return all;
}

} // namespace

TEST(EndToEnd, testBarsStackByTheirFramesAndComeBackFromFullScreenAsTheyWere) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    if (QStandardPaths::findExecutable("openbox").isEmpty()) GTEST_SKIP() << "no window manager installed";
    E2eSession run;
    run.useWindowManager("openbox");
    ASSERT_TRUE(run.start({}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "menu item", "Test Bars").has_value(); }, 60000))
        << "no \"Test Bars\" item; program output: " << run.app().readAllStandardError().toStdString()
        << describe(nodes);
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Test Bars")));

    std::optional<QRect> test, color;
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [&](const QList<Node>& n) {
            test = windowExtents(run.tree(), n, "Test");
            color = windowExtents(run.tree(), n, "Test Color");
            return test && color && test->height() > 0;
        },
        10000))
        << "the test bars did not open" << describe(nodes);
    // Settled: the stacking waits for the frames.
    QThread::msleep(500);
    nodes = run.tree().nodesOf("Trivelm");
    test = windowExtents(run.tree(), nodes, "Test");
    color = windowExtents(run.tree(), nodes, "Test Color");
    ASSERT_TRUE(test && color);
    // The colour bar stands above the phase bar by the phase bar's outer height: more than its inside.
    const int step = test->top() - color->top();
    EXPECT_GT(step, test->height()) << "stacked by the inside height: the frame covers the bar above";
    EXPECT_LE(color->bottom(), test->top()) << "the colour bar reaches into the phase bar";

    // Full screen and back, by the space bar over the phase bar.
    const QRect stripe = *test;
    auto pressSpace = [&] {
        run.tree().movePointer(test->center());
        QThread::msleep(200);
        run.tree().key(kSpaceKeycode, true);
        run.tree().key(kSpaceKeycode, false);
    };
    pressSpace();
    ASSERT_TRUE(waitFor(
        [&] {
            test = windowExtents(run.tree(), run.tree().nodesOf("Trivelm"), "Test");
            return test && test->height() > stripe.height() * 3;
        },
        10000))
        << "the phase bar did not go full screen";
    pressSpace();
    ASSERT_TRUE(waitFor(
        [&] {
            test = windowExtents(run.tree(), run.tree().nodesOf("Trivelm"), "Test");
            return test && test->height() < stripe.height() * 3;
        },
        10000))
        << "the phase bar did not come back";
    QThread::msleep(500);
    test = windowExtents(run.tree(), run.tree().nodesOf("Trivelm"), "Test");
    ASSERT_TRUE(test);
    EXPECT_EQ(test->height(), stripe.height());
    EXPECT_EQ(test->top(), stripe.top());
}
