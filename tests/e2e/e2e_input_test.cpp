// Input made while a window's operation runs, on the real display: the second click of a double-click
// on the old laser editor's Load or Read arrives while the operation waits for the card, and is dropped
// rather than run once the buttons are enabled again; a console arrow released during its step stops;
// keys typed during the digitiser editor's Read start nothing after it.

#include "e2e_service_code.h"

using namespace e2e;

namespace {

constexpr char kCode[] = "INPUTTEST";

int countFramesOf(const QList<QByteArray>& lines, const char* hexCommand) {
    int n = 0;
    for (const QByteArray& line : lines)
        n += line.contains(QByteArray(" ") + hexCommand);
    return n;
}

// Whether the push button named name is shown and can be used.
bool usable(E2eSession& run, const QList<Node>& nodes, const QString& name) {
    const auto button = find(nodes, "push button", name);
    return button && servicecode::visibleAndEnabled(run.tree(), *button);
}

} // namespace

TEST(EndToEnd, aDoubleClickOnLoadOrReadRunsTheOperationOnce) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    QList<Node> nodes;
    ASSERT_TRUE(startWithServiceCode(run, {"--firmware", "7.1"}, kCode, nodes));
    ASSERT_TRUE(chooseMenuItem(run, "Settings", "VCSEL Driver", nodes));
    ASSERT_TRUE(run.waitForNodes(
        nodes, [&](const QList<Node>& n) { return showsText(n, "00001") && usable(run, n, "Load"); }, 60000))
        << "the editor did not open:\n"
        << describe(nodes).toStdString();

    const struct {
        const char* button;
        const char* hexCommand; // the frame the operation starts with
    } cases[] = {
        {"Load", "57 52 45 45 40 ff"}, // "WREE", 64, 255
        {"Read", "52 44 45 45 40 ff"}, // "RDEE", 64, 255
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const int before = countFramesOf(run.frames(), c.hexCommand);
        const auto button = find(nodes, "push button", c.button);
        ASSERT_TRUE(button);
        const std::optional<QRect> at = run.tree().extents(*button);
        ASSERT_TRUE(at && run.tree().movePointer(at->center()));
        const QDBusMessage reply = run.tree().callMethod(
            kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
            "GenerateMouseEvent", {at->center().x(), at->center().y(), QString("b1d")});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);

        // The operation starts, ends (the button can be used again), and nothing follows it.
        ASSERT_TRUE(waitFor([&] { return countFramesOf(run.frames(), c.hexCommand) > before; }, 10000));
        ASSERT_TRUE(run.waitForNodes(
            nodes, [&](const QList<Node>& n) { return usable(run, n, c.button); }, 20000));
        QThread::msleep(3000); // Read's status stays 2 s after its buttons come back
        EXPECT_EQ(countFramesOf(run.frames(), c.hexCommand), before + 1) << framesOf(run.frames()).lines();
    }
}

TEST(EndToEnd, aHeldArrowReleasedDuringAStepStops) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "2.7", "--mode", "1024x768x60"}));
    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Display Adjustment"));
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Display Adjustment")));
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "push button", "Save").has_value(); }, 60000));

    // The brightness bar's right arrow (a step writes the three colours): the second picture after its
    // caption.
    std::optional<Node> arrow;
    bool caption = false;
    int pictures = 0;
    for (const Node& n : nodes) {
        caption = caption || (n.role == "label" && n.name == "BRIGHTNESS");
        if (caption && n.role == "graphic" && ++pictures == 2) {
            arrow = n;
            break;
        }
    }
    ASSERT_TRUE(arrow) << describe(nodes).toStdString();
    const std::optional<QRect> at = run.tree().extents(*arrow);
    ASSERT_TRUE(at && run.tree().movePointer(at->center()));
    auto button = [&](const char* event) {
        const QDBusMessage reply = run.tree().callMethod(
            kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
            "GenerateMouseEvent", {at->center().x(), at->center().y(), QString(event)});
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    auto writes = [&] { return countFramesOf(run.frames(), "57 52 45 45"); };

    // Held: the first repeated step writes after 600 ms; the button comes up as soon as the step's first
    // write is seen, while its other writes run.
    const int before = writes();
    ASSERT_TRUE(button("b1p"));
    QElapsedTimer held;
    held.start();
    while (writes() == before && held.elapsed() < 5000)
        QThread::msleep(2);
    ASSERT_GT(writes(), before) << "the held arrow did not step";
    ASSERT_TRUE(button("b1r"));

    // The step and the release's own step end; then the arrow stands still: no write for a second, where
    // a repeat would step every 200 ms (a busy machine only makes each step take longer).
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    QElapsedTimer waited;
    waited.start();
    int seen = writes();
    while (sinceWrite.elapsed() < 1000 && waited.elapsed() < 30000) {
        QThread::msleep(10);
        if (const int now = writes(); now != seen) {
            seen = now;
            sinceWrite.restart();
        }
    }
    EXPECT_GE(sinceWrite.elapsed(), 1000) << "the arrow went on stepping after its release";
}

// Keys typed on the real display while the digitiser editor's Read shows its status (a two-second wait
// of the card's timing): with "Load Register On Change" focused, Space and then Alt+R (Read's key). The
// platform holds them back from the wait's loop; they are taken in and dropped before the wait ends,
// and start no second Read after it.
TEST(EndToEnd, keysTypedDuringReadsStatusStartNothingAfterIt) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    QList<Node> nodes;
    ASSERT_TRUE(startWithServiceCode(run, {"--firmware", "2.7"}, kCode, nodes));
    AccessibleTree& tree = run.tree();
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Flat Panel Interface"));
    ASSERT_TRUE(tree.doAction(*find(nodes, "menu item", "Flat Panel Interface")));
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [&](const QList<Node>& n) {
            return find(n, "check box", "Load Register On Change").has_value() && usable(run, n, "Read");
        },
        20000))
        << describe(nodes).toStdString();
    const std::optional<QRect> box = tree.extents(*find(nodes, "check box", "Load Register On Change"));
    const std::optional<QRect> read = tree.extents(*find(nodes, "push button", "Read"));
    ASSERT_TRUE(box && read);

    // X key codes.
    constexpr int kAlt = 64;
    constexpr int kR = 27;
    constexpr int kSpace = 65;
    auto altR = [&] {
        tree.key(kAlt, true);
        tree.key(kR, true);
        tree.key(kR, false);
        tree.key(kAlt, false);
    };
    auto clickAt = [&](QPoint at) {
        ASSERT_TRUE(tree.movePointer(at));
        QThread::msleep(100);
        tree.callMethod(kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
                        "GenerateMouseEvent", {at.x(), at.y(), QString("b1c")});
        QThread::msleep(200);
    };
    constexpr char kFirstRead[] = "52 44 45 45 20 ff"; // "RDEE", 32, 255
    constexpr char kSecondRead[] = "52 44 45 45 20 fe";
    // The platform does not lose such keys every time: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // Two clicks focus the box and leave it as it was.
        const QPoint onBox(box->left() + 6, box->center().y());
        ASSERT_NO_FATAL_FAILURE(clickAt(onBox));
        ASSERT_NO_FATAL_FAILURE(clickAt(onBox));
        const int reads = countFramesOf(run.frames(), kFirstRead);
        const int secondHalves = countFramesOf(run.frames(), kSecondRead);
        ASSERT_TRUE(tree.movePointer(read->center()));
        altR();
        ASSERT_TRUE(waitFor([&] { return countFramesOf(run.frames(), kSecondRead) > secondHalves; }, 10000))
            << "Alt+R did not read";
        QThread::msleep(700); // inside the status's two seconds
        tree.key(kSpace, true);
        tree.key(kSpace, false);
        QThread::msleep(100);
        altR();
        QThread::msleep(3500);
        EXPECT_EQ(countFramesOf(run.frames(), kFirstRead), reads + 1) << framesOf(run.frames()).lines();
    }
}
