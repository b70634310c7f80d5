// The presets list in the real program against the card simulator's program: "&List of Presets"
// opens it, and its Load, confirmed in the question box, writes the chosen preset into the card's
// digitiser as one block and reads the transmitter back.

#include "e2e_harness.h"

using namespace e2e;

namespace {

QString describe(const QList<Node>& nodes) {
    QString s;
    for (const Node& n : nodes)
        s += n.role + " \"" + n.name + "\" " + n.text + "\n";
    return s;
}

bool hasFrame(const QList<QByteArray>& lines, const char* hex, bool whole = true) {
    for (const QByteArray& line : lines)
        if (whole ? line.endsWith(hex) : line.contains(hex)) return true;
    return false;
}

} // namespace

TEST(EndToEnd, theListOfPresetsLoadsTheChosenPresetIntoTheCard) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "2.7", "--mode", "1024x768x60"}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));
    AccessibleTree& tree = run.tree();

    const auto item = find(nodes, "menu item", "List of Presets");
    ASSERT_TRUE(item) << describe(nodes).toStdString();
    const qsizetype before = run.frames().size();
    ASSERT_TRUE(tree.doAction(*item));

    // The list reads the card's parameter block when it opens.
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "push button", "AdJustments").has_value(); }, 10000))
        << "the list did not open:\n"
        << describe(nodes).toStdString();
    ASSERT_TRUE(waitFor([&] { return run.frames().size() > before; }, 5000));
    EXPECT_TRUE(run.frames().mid(before).first().endsWith("50 41 52 52 00 00")); // "PARR", 0, 0
    // The list stands at the preset of the card's incoming video.
    EXPECT_TRUE(run.waitForNodes(
        nodes,
        [](const QList<Node>& n) {
            const auto box = find(n, "text", "Presets :"); // the list's edit field, named by its caption
            return box && box->text == "1024x768x60";
        },
        10000))
        << describe(nodes).toStdString();

    const auto load = find(nodes, "push button", "Load");
    ASSERT_TRUE(load);
    ASSERT_TRUE(tree.doAction(*load));
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "push button", "Yes").has_value(); }, 10000))
        << "no question before loading:\n"
        << describe(nodes).toStdString();
    ASSERT_TRUE(tree.doAction(*find(nodes, "push button", "Yes")));

    // The digitiser's block ("WREE", 32, 255 and 23 bytes), then at last the transmitter's registers
    // from 32h read back ("RDEE", 96, 254).
    ASSERT_TRUE(waitFor([&] { return hasFrame(run.frames(), "52 44 45 45 60 fe"); }, 60000))
        << "the load did not end; frames:\n"
        << framesOf(run.frames()).lines();
    EXPECT_TRUE(hasFrame(run.frames(), "57 52 45 45 20 ff", false));
}
