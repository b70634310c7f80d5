// Input made on the real display while the main loop's keep-alive waits for a slow card (its identity
// answer comes 700 ms late): pointer clicks through the X server and presses through the accessibility
// bus each run once after the keep-alive's exchange, in the order they were made; after Exit nothing
// starts.

#include "e2e_service_code.h"

#include <QThread>

using namespace e2e;

namespace {

constexpr char kIdentityRequest[] = "35 55 53 42"; // "5USB"
constexpr char kWrite[] = "57 52 45 45";           // "WREE"
constexpr char kParameterRead[] = "50 41 52 52";   // "PARR"

// A frame line of the simulator's log without its time stamp.
QByteArray bytesOf(const QByteArray& line) {
    return line.mid(line.indexOf(' ') + 1);
}

// What a step wrote: the command and its selector and register, without the value.
QList<QByteArray> writeHeads(const QList<QByteArray>& lines) {
    QList<QByteArray> heads;
    for (const QByteArray& line : lines)
        if (bytesOf(line).startsWith(kWrite)) heads << bytesOf(line).left(17);
    return heads;
}

class SlowKeepAlive {
public:
    explicit SlowKeepAlive(E2eSession& run) : m_run(run) {}

    // Waits for the next keep-alive's identity request (the card is idle for about 10 s before it);
    // returns the number of frames up to and including it.
    int awaitIdentityRequest() {
        const int before = static_cast<int>(m_run.frames().size());
        int at = -1;
        waitFor(
            [&] {
                const QList<QByteArray> lines = m_run.frames();
                for (int i = before; i < lines.size(); ++i)
                    if (bytesOf(lines[i]) == kIdentityRequest) at = i + 1;
                return at > 0;
            },
            20000);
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

// How long a click made through the X server may take to reach the program on a loaded machine.
constexpr int kClickSettlesMs = 200;

} // namespace

TEST(EndToEnd, clicksAndPressesDuringASlowKeepAliveRunOnceAfterItInTheirOrder) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "2.7", "--mode", "1024x768x60", "--late-identity", "700"}));
    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));
    AccessibleTree& tree = run.tree();
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Display Adjustment"));
    ASSERT_TRUE(tree.doAction(*find(nodes, "menu item", "Display Adjustment")));
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "push button", "Save").has_value(); }, 60000));
    const std::optional<Node> coarseNode = rightArrowOf(nodes, "Coarse");
    const std::optional<Node> redNode = rightArrowOf(nodes, "R");
    ASSERT_TRUE(coarseNode && redNode) << describe(nodes).toStdString();
    const std::optional<QRect> coarseAt = tree.extents(*coarseNode);
    const std::optional<QRect> redAt = tree.extents(*redNode);
    ASSERT_TRUE(coarseAt && redAt);
    const std::optional<Node> cardStatus = find(nodes, "menu item", "Card Status");
    const std::optional<Node> exit = find(nodes, "menu item", "Exit");
    ASSERT_TRUE(cardStatus && exit);

    // A click of the pointer through the X server.
    auto clickAt = [&](const QRect& at) {
        return tree
                   .callMethod(kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
                               "GenerateMouseEvent", {at.center().x(), at.center().y(), QString("b1c")})
                   .type() == QDBusMessage::ReplyMessage;
    };
    SlowKeepAlive keepAlive(run);

    // What one step of each bar writes, alone.
    QList<QByteArray> coarseStep, redStep;
    for (auto [at, heads] : {std::pair{*coarseAt, &coarseStep}, std::pair{*redAt, &redStep}}) {
        const int before = static_cast<int>(run.frames().size());
        ASSERT_TRUE(clickAt(at));
        *heads = writeHeads(keepAlive.framesAfter(before));
        ASSERT_FALSE(heads->isEmpty()) << "the arrow wrote nothing";
    }

    // Clicks on two arrows.
    {
        const int at = keepAlive.awaitIdentityRequest();
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(clickAt(*coarseAt));
        ASSERT_TRUE(clickAt(*redAt));
        const QList<QByteArray> after = keepAlive.framesAfter(at);
        EXPECT_EQ(writeHeads(after), coarseStep + redStep) << after.join('\n').toStdString();
    }
    // A click, then a press through the accessibility bus, and the other way round: Card Status reads
    // the card's parameters as it opens.
    for (const bool clickFirst : {true, false}) {
        SCOPED_TRACE(clickFirst ? "a click, then a press" : "a press, then a click");
        const int at = keepAlive.awaitIdentityRequest();
        ASSERT_GT(at, 0) << "no keep-alive";
        if (clickFirst) {
            ASSERT_TRUE(clickAt(*coarseAt));
            // The click reaches the program through the X server, the press straight over the bus: on a
            // loaded machine the press could overtake a click made just before it. The gap is still well
            // inside the keep-alive's late reply.
            QThread::msleep(kClickSettlesMs);
        }
        ASSERT_TRUE(tree.doAction(*cardStatus));
        if (!clickFirst) {
            ASSERT_TRUE(clickAt(*coarseAt));
        }
        const QList<QByteArray> after = keepAlive.framesAfter(at);
        EXPECT_EQ(writeHeads(after), coarseStep) << after.join('\n').toStdString();
        const auto firstOf = [&](const char* command) {
            for (int i = 0; i < after.size(); ++i)
                if (bytesOf(after[i]).startsWith(command)) return i;
            return -1;
        };
        ASSERT_GE(firstOf(kParameterRead), 0) << "Card Status did not read the card";
        EXPECT_EQ(firstOf(kWrite) < firstOf(kParameterRead), clickFirst) << after.join('\n').toStdString();
        ASSERT_TRUE(run.waitForNodes(
            nodes, [](const QList<Node>& n) { return find(n, "push button", "Refresh").has_value(); }, 10000));
        // Card Status closes by its own File menu's Exit.
        std::optional<Node> close;
        for (const Node& n : nodes)
            if (n.role == "menu item" && n.name == "Exit" && n.path != exit->path) close = n;
        ASSERT_TRUE(close);
        ASSERT_TRUE(tree.doAction(*close));
        ASSERT_TRUE(run.waitForNodes(
            nodes, [](const QList<Node>& n) { return !find(n, "push button", "Refresh").has_value(); }, 10000));
    }
    // Exit, then Card Status: the program ends and reads nothing more.
    {
        const int at = keepAlive.awaitIdentityRequest();
        ASSERT_GT(at, 0) << "no keep-alive";
        ASSERT_TRUE(tree.doAction(*exit));
        tree.doAction(*cardStatus); // the program may be gone already
        EXPECT_TRUE(run.app().waitForFinished(10000)) << "the program did not end";
        const QList<QByteArray> after = run.frames().mid(at);
        EXPECT_TRUE(after.isEmpty()) << after.join('\n').toStdString();
    }
}
