// The display adjustment console in the real program against the card simulator's program: opened
// from the main window's "&Display Adjustment", it reads the card's registers for the running
// resolution and closes again, storing its position.

#include "e2e_harness.h"

using namespace e2e;

TEST(EndToEnd, displayAdjustmentOpensTheConsoleWhichReadsTheCardsRegisters) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "2.7", "--mode", "1024x768x60"}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));

    // The item lies in the Settings menu; it is reached as a screen reader's user reaches it.
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Display Adjustment"));
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Display Adjustment")));

    // Live mode: the console names the card's resolution and offers Save.
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [](const QList<Node>& n) {
            return find(n, "label", "1024x768x60").has_value() && find(n, "push button", "Save").has_value();
        },
        60000))
        << "the console did not show the card's resolution; program output: "
        << run.programOutput().toStdString();
    // A window of its own to a screen reader, named by its title, not a piece of another one.
    EXPECT_TRUE(find(nodes, "frame", "Adjustment Interface"));

    // The digitiser's registers from 00H: "RDEE", selector 32, 255; then the transmitter's from 32h.
    const QList<QByteArray> lines = run.frames();
    int digitiser = -1;
    int transmitter = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].endsWith("52 44 45 45 20 ff")) digitiser = i;
        if (lines[i].endsWith("52 44 45 45 60 fe")) transmitter = i;
    }
    ASSERT_GE(digitiser, 0) << "no digitiser read";
    EXPECT_GT(transmitter, digitiser);

    const auto close = find(nodes, "push button", "Close");
    ASSERT_TRUE(close);
    ASSERT_TRUE(run.tree().doAction(*close));
    EXPECT_TRUE(waitFor(
        [&] {
            return !QSettings(run.iniPath(), QSettings::IniFormat)
                        .value("frmConsole/Layout")
                        .toString()
                        .isEmpty();
        },
        10000))
        << "the console did not store its position";
}
