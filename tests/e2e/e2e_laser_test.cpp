// The old laser driver's editor in the real program against the card simulator's program: the laser
// item is revealed by the service access code (Ctrl+Shift+E in the main window, answered in the
// masked prompt); with a card whose firmware major number is below 10 it opens the old driver's
// editor, which reads the driver's settings and the serial number.

#include "e2e_service_code.h"

using namespace e2e;

namespace {

constexpr char kCode[] = "LASERTEST";

bool hasFrame(const QList<QByteArray>& lines, const char* hexTail) {
    return countFrames(lines, hexTail) > 0;
}

} // namespace

TEST(EndToEnd, theLaserItemOpensTheOldDriversEditorWhichReadsTheCard) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    QList<Node> nodes;
    // A driver in the high range: bit 6 of register 2 set (the editor's defaults have it clear).
    ASSERT_TRUE(
        startWithServiceCode(run, {"--firmware", "7.1", "--laser", "9,77,24,15,16,255,15,159"}, kCode, nodes));
    // The card's firmware chooses the old driver without asking.
    ASSERT_TRUE(chooseMenuItem(run, "Settings", "VCSEL Driver", nodes));

    // The editor shows the simulated card's serial number once it has read the settings, and the range
    // of the driver's register 2 in the "Range" row.
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [](const QList<Node>& n) {
            return find(n, "push button", "Default Settings").has_value() && showsText(n, "00001") &&
                   find(n, "cell", "Range Control: High Range(5-15mA)").has_value();
        },
        60000))
        << "the editor did not show the card's serial number and range:\n"
        << describe(nodes).toStdString() << run.programOutput().toStdString()
        << framesOf(run.frames()).lines();
    const QList<QByteArray> lines = run.frames();
    EXPECT_TRUE(hasFrame(lines, "52 44 45 45 40 ff")) << "no settings read (\"RDEE\", 64, 255)";
    EXPECT_TRUE(hasFrame(lines, "52 44 45 45 58 ff")) << "no serial number read (\"RDEE\", 88, 255)";
}
