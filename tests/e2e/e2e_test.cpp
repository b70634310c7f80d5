// The real program, started as a user starts it, against the card simulator's stand-alone program.
// The test finds the main window's controls through the accessibility interface, checks what they
// show and presses Exit.

#include "e2e_harness.h"

using namespace e2e;

TEST(EndToEnd, startsWithTheStoredPortShowsTheTransmitterAndExits) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "2.7"}));

    // The program connects at start-up and shows the card.
    QList<Node> nodes;
    const bool connected = run.waitForNodes(
        nodes,
        [](const QList<Node>& n) {
            return find(n, "push button", "Connected") && showsText(n, "Transmitter");
        },
        60000);
    ASSERT_TRUE(connected) << "the window never showed a connected transmitter; program output: "
                           << run.programOutput().toStdString();
    EXPECT_TRUE(showsText(nodes, " 2.7"));
    EXPECT_TRUE(find(nodes, "label", "Firmware Version:"));

    const QList<QByteArray> lines = run.frames();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("35 55 53 42")) << lines[0].toStdString();       // "5USB"
    EXPECT_TRUE(lines[1].endsWith("50 41 52 52 00 00")) << lines[1].toStdString(); // "PARR", 0, 0

    // Exit ends the program, which stores its position on the way out.
    const auto exit = find(nodes, "push button", "Exit");
    ASSERT_TRUE(exit);
    ASSERT_TRUE(run.tree().doAction(*exit));
    ASSERT_TRUE(run.app().waitForFinished(10000)) << "the program did not end";
    EXPECT_EQ(run.app().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.app().exitCode(), 0);
    EXPECT_FALSE(
        QSettings(run.iniPath(), QSettings::IniFormat).value("frmStart/Layout").toString().isEmpty());
}
