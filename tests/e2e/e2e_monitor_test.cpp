// The monitor data window in the real program against the card simulator's program: opened from the
// main window's "&Monitor Info", it reads the card's monitor data in chunks.

#include "e2e_service_code.h"

using namespace e2e;

TEST(EndToEnd, monitorInfoOpensTheMonitorDataWindowWhichReadsTheCard) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "2.7"}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));

    // The item lies in the Settings menu; it is reached as a screen reader's user reaches it.
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Monitor Info"));
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Monitor Info")));

    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [](const QList<Node>& n) { return find(n, "push button", "Load Default EDID for DVI").has_value(); },
        60000))
        << "the monitor data window did not show its transmitter commands";
    // The action was answered at once; the window shows during its reads and offers Refresh after them.
    ASSERT_TRUE(waitForUsableMenuItem(run, "Refresh", nodes, 60000))
        << "the monitor data window did not finish reading";

    // The table's first row, at address 0: the simulated monitor's EDID header, its maker "TRV" (three
    // 5-bit letters 20, 18, 22: 5256h), product 1 and serial number 1, each little-endian.
    EXPECT_EQ(cellTexts(namesAfter(nodes, "cell", "Address: 0", 16)).join(' '),
              "00 FF FF FF FF FF FF 00 52 56 01 00 01 00 00 00")
        << describe(nodes).toStdString();

    // The first chunk read: "RDEE", the monitor data selector 128 and the offset 0.
    bool firstChunk = false;
    for (const QByteArray& line : run.frames())
        firstChunk = firstChunk || line.endsWith("52 44 45 45 80 00");
    EXPECT_TRUE(firstChunk);
    int chunks = 0;
    for (const QByteArray& line : run.frames())
        if (line.contains("52 44 45 45 80 ")) ++chunks;
    EXPECT_EQ(chunks, 6); // one block: the simulated monitor has no extension
}
