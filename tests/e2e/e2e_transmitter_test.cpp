// The transmitter editor in the real program: the technician gives the access code in the main
// window (Ctrl+Shift+E, the code typed into the prompt), opens " PanelLink &Transmitter" from the
// menu, and the editor reads both register banks of the simulated chip.

#include "e2e_service_code.h"

using namespace e2e;

namespace {

constexpr char kCode[] = "TXE2E";

std::optional<Node> findNamed(const QList<Node>& nodes, const QString& role, const QString& part) {
    for (const Node& n : nodes)
        if (n.role == role && n.name.contains(part)) return n;
    return std::nullopt;
}

int indexOfFrame(const QList<QByteArray>& lines, const QByteArray& hexTail, int from = 0) {
    for (int i = from; i < lines.size(); ++i)
        if (lines[i].endsWith(hexTail)) return i;
    return -1;
}

} // namespace

TEST(EndToEnd, theTransmitterEditorOpensFromItsMenuItemAfterTheAccessCodeAndReadsTheChip) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    QList<Node> nodes;
    ASSERT_TRUE(startWithServiceCode(run, {"--firmware", "2.7"}, kCode, nodes));
    AccessibleTree& tree = run.tree();

    // The editor's menu item is there now; it opens the editor, which reads the chip at once.
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [](const QList<Node>& n) { return findNamed(n, "menu item", "PanelLink Transmitter").has_value(); },
        10000))
        << "the code did not show the editor's menu item";
    const int before = static_cast<int>(run.frames().size());
    ASSERT_TRUE(tree.doAction(*findNamed(nodes, "menu item", "PanelLink Transmitter")));
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "frame", "PanelLink Transmitter").has_value(); },
        10000))
        << "the editor did not open";

    // "RDEE" 96 255 (registers 00h-0Eh), then "RDEE" 96 254 (32h-3Dh).
    QList<QByteArray> lines;
    ASSERT_TRUE(waitFor(
        [&] {
            lines = run.frames();
            return indexOfFrame(lines, "52 44 45 45 60 fe", before) >= 0;
        },
        10000))
        << "the editor did not read the chip";
    const int first = indexOfFrame(lines, "52 44 45 45 60 ff", before);
    ASSERT_GE(first, 0);
    EXPECT_EQ(indexOfFrame(lines, "52 44 45 45 60 fe", before), first + 1);
    // What it read stands in the window: the check sum of the simulated chip's registers for
    // 1280x1024 at 60 Hz, 00h-0Eh and 32h-3Dh but 0Ah and 0Bh: 01h + 06h + 37h + 06h (68), then 68h,
    // 71h, 29h, 00h, 00h, 05h, 00h, 04h, 98h, 06h, 2Ah, 04h (471).
    EXPECT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return showsText(n, " 539"); }, 5000))
        << describe(nodes).toStdString();
}
