// The Omron laser driver's editor in the real program against the card simulator's program: the
// laser item is revealed by the service access code; with a card whose firmware major number lies
// between 10 and 20 it opens the Omron editor without asking, which reads the driver's stream and,
// on Read, reads it again.

#include "e2e_service_code.h"

using namespace e2e;

TEST(EndToEnd, theLaserItemOpensTheOmronEditorWhichReadsTheStream) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    constexpr char kCode[] = "OMRONTEST";
    E2eSession run;
    QList<Node> nodes;
    ASSERT_TRUE(startWithServiceCode(run, {"--firmware", "12.3"}, kCode, nodes));
    ASSERT_TRUE(chooseMenuItem(run, "Settings", "VCSEL Driver", nodes));

    // The editor shows the simulated card's serial number once it has read the stream.
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [](const QList<Node>& n) {
            return find(n, "page tab", "78 - 97 - Ch.3").has_value() && showsText(n, "00001");
        },
        60000))
        << "the Omron editor did not show the card's serial number:\n"
        << describe(nodes).toStdString() << framesOf(run.frames()).lines()
        << run.programOutput().toStdString();
    const char* settingsRead = "52 44 45 45 40 ff"; // "RDEE", 64, 255
    EXPECT_EQ(countFrames(run.frames(), settingsRead), 1);

    // Read asks the card again.
    const auto read = find(nodes, "push button", "Read");
    ASSERT_TRUE(read) << describe(nodes).toStdString();
    ASSERT_TRUE(run.tree().doAction(*read));
    EXPECT_TRUE(waitFor([&] { return countFrames(run.frames(), settingsRead) == 2; }, 10000))
        << "Read sent no second settings read";
}
