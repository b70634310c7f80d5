// The stacked test bars under a window manager, which frames windows a moment after they appear:
// each bar is stacked by its whole height, frame included, so no title bar covers the bar below it,
// and the phase bar comes back from full screen as tall as it was.

#include "e2e_input.h"

using namespace e2e;

namespace {

constexpr int kSpaceKeycode = 65; // X key code of the space bar

// The bars are plain top-level widgets: "filler" objects named by their titles; the console is a
// "frame".
std::optional<Node> windowTitled(const QList<Node>& nodes, const QString& title) {
    auto window = find(nodes, "filler", title);
    if (!window) window = find(nodes, "frame", title);
    return window;
}

std::optional<QRect> windowExtents(AccessibleTree& tree, const QList<Node>& nodes, const QString& title) {
    const std::optional<Node> window = windowTitled(nodes, title);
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
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    run.useWindowManager("openbox");
    ASSERT_TRUE(run.start({}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "menu item", "Test Bars").has_value(); }, 60000))
        << "no \"Test Bars\" item; program output: " << run.programOutput().toStdString() << describe(nodes);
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

    // Full screen and back, by the space bar in the phase bar.
    const QRect stripe = *test;
    const std::optional<Node> phaseBar = windowTitled(nodes, "Test");
    ASSERT_TRUE(phaseBar);
    Input input(run);
    auto pressSpace = [&] { return input.keys(*phaseBar, {}, kSpaceKeycode); };
    ASSERT_TRUE(pressSpace());
    ASSERT_TRUE(waitFor(
        [&] {
            test = windowExtents(run.tree(), run.tree().nodesOf("Trivelm"), "Test");
            return test && test->height() > stripe.height() * 3;
        },
        10000))
        << "the phase bar did not go full screen";
    ASSERT_TRUE(pressSpace());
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

namespace {

// The console's test-bar pictures, as a user finds them: just above their captions.
class ConsoleBars {
public:
    explicit ConsoleBars(E2eSession& run) : m_run(run) {}

    // Opens the console from the main window; false when it did not show.
    testing::AssertionResult open() {
        QList<Node> nodes;
        if (!m_run.waitUntilConnected(nodes)) return testing::AssertionFailure() << "no card";
        if (auto offered = m_run.waitForMenuItem(nodes, "Display Adjustment"); !offered) return offered;
        if (!m_run.tree().doAction(*find(nodes, "menu item", "Display Adjustment")))
            return testing::AssertionFailure() << "the item's action was not answered";
        if (!m_run.waitForNodes(
                nodes, [](const QList<Node>& n) { return find(n, "push button", "Save").has_value(); },
                60000))
            return testing::AssertionFailure() << "the console did not open" << describe(nodes);
        QThread::msleep(500); // its stored place
        return testing::AssertionSuccess();
    }

    std::optional<QRect> window(const QString& title) {
        return windowExtents(m_run.tree(), m_run.tree().nodesOf("Trivelm"), title);
    }
    std::optional<QRect> console() { return window("Adjustment Interface"); }
    std::optional<QRect> caption(const QString& text) {
        const QList<Node> nodes = m_run.tree().nodesOf("Trivelm");
        const auto label = find(nodes, "label", text);
        return label ? m_run.tree().extents(*label) : std::nullopt;
    }

    // Clicks the picture above a caption and waits until the window of that title has settled.
    std::optional<QRect> clickPicture(const QString& captionText, const QString& windowTitle) {
        const auto label = find(m_run.tree().nodesOf("Trivelm"), "label", captionText);
        const auto at = label ? m_run.tree().extents(*label) : std::nullopt;
        if (!at) return std::nullopt;
        const testing::AssertionResult clicked =
            Input(m_run).clickAt(QPoint(at->center().x(), at->top() - 8), *label);
        EXPECT_TRUE(clicked);
        if (!clicked) return std::nullopt;
        if (!waitFor([&] { return window(windowTitle).has_value(); }, 10000)) return std::nullopt;
        QThread::msleep(1000); // framed and placed
        return window(windowTitle);
    }

private:
    E2eSession& m_run;
};

constexpr int kTwipsPerPixel = 15; // the display's 96 dots per inch

} // namespace

// Under a window manager the console places the phase pattern and the bars by their frames: the
// pattern's title bar below the console does not cover the console's buttons, and the frameless bars
// above it touch it. The windows' accessible extents are their insides; the console stands at a known
// outer top, which gives the frame's top.
TEST(EndToEnd, consoleTestBarsBesideTheConsoleArePlacedByTheirFrames) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    constexpr int kConsoleTop = 500; // room below for the pattern, not for the pattern and the bars
    E2eSession run;
    run.useWindowManager("openbox");
    ASSERT_TRUE(run.start({"--mode", "1024x768x60"},
                          {{"frmConsole/Layout", QString("0,%1").arg(kConsoleTop * kTwipsPerPixel)}}));
    ConsoleBars bars(run);
    ASSERT_TRUE(bars.open());
    const auto console = bars.console();
    ASSERT_TRUE(console);
    const int frameTop = console->top() - kConsoleTop;
    ASSERT_GT(frameTop, 0) << "the console has no title bar";
    ASSERT_LT(frameTop, 60);

    const auto pattern = bars.clickPicture("Phase TestBar", "Test");
    ASSERT_TRUE(pattern) << "the phase pattern did not open";
    // Its frame starts just below the console's frame (whose bottom edge is a few pixels at most).
    const int patternOuterTop = pattern->top() - frameTop;
    EXPECT_GT(patternOuterTop, console->bottom()) << "the pattern's title bar covers the console";
    EXPECT_LE(patternOuterTop, console->bottom() + 6) << "the pattern stands apart from the console";

    const auto colour = bars.clickPicture("Color TestBar", "Test Color");
    ASSERT_TRUE(colour) << "the colour bars did not open";
    EXPECT_EQ(colour->bottom() + 1, kConsoleTop) << "the bars do not touch the console's frame";
}

// On a screen too low for the console and the pattern, both become stripes of 500 twips (33 pixels)
// over the console, frame included, below their pictures; the console stands at the top of the screen.
TEST(EndToEnd, consoleTestBarStripesOverTheConsoleAre500TwipsHighWithTheirFrames) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    run.useWindowManager("openbox");
    run.useScreenSize({1280, 480});
    ASSERT_TRUE(run.start({"--mode", "1024x768x60"}, {{"frmConsole/Layout", "0,0"}}));
    ConsoleBars bars(run);
    ASSERT_TRUE(bars.open());
    const auto console = bars.console();
    ASSERT_TRUE(console);
    const int frameTop = console->top();
    ASSERT_GT(frameTop, 0) << "the console has no title bar";
    constexpr int kStripe = 500 / kTwipsPerPixel;
    // The stripe's top is the console's top (frame included) plus the picture's place inside the
    // console plus 350 twips; the picture ends 40 twips above its caption.
    constexpr int kBelowCaption = (350 - 40) / kTwipsPerPixel;
    auto stripeTop = [&](const QRect& caption) { return caption.top() - frameTop + kBelowCaption; };

    const auto phaseCaption = bars.caption("Phase TestBar");
    ASSERT_TRUE(phaseCaption);
    const auto pattern = bars.clickPicture("Phase TestBar", "Test");
    ASSERT_TRUE(pattern) << "the phase pattern did not open";
    const int patternOuterTop = pattern->top() - frameTop;
    EXPECT_NEAR(patternOuterTop, stripeTop(*phaseCaption), 2);
    // The inside is what the frame leaves of the stripe (a bottom edge of a few pixels at most).
    EXPECT_LE(pattern->height(), kStripe - frameTop) << "the stripe got a frame beyond its height";
    EXPECT_GE(pattern->height(), kStripe - frameTop - 6);

    const auto colourCaption = bars.caption("Color TestBar");
    ASSERT_TRUE(colourCaption);
    const auto colour = bars.clickPicture("Color TestBar", "Test Color");
    ASSERT_TRUE(colour) << "the colour bars did not open";
    EXPECT_NEAR(colour->top(), stripeTop(*colourCaption), 2);
    EXPECT_EQ(colour->height(), kStripe) << "the frameless stripe is not 500 twips high";
}
