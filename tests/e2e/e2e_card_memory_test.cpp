// The card memory window in the real program against the card simulator's program: opened from the
// main window's "Card &Memory", it reads the service record from the card memory and shows it; when it
// cannot, its message opens over the program.

#include "e2e_service_code.h"
#include "port_holder.h"

#include <QDir>

using namespace e2e;

TEST(EndToEnd, cardMemoryOpensTheWindowWhichReadsTheServiceRecord) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "2.7"}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Card Memory"));
    // The action is answered at once; the item's handler then runs the window's opening reads.
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Card Memory")));

    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return showsText(n, "TRV-FO-2200-T") && showsText(n, "1461"); },
        30000))
        << "the card memory window did not show the simulated card's service record; program output: "
        << run.programOutput().toStdString();

    // One read of each field: the running time and the five texts with length 30, then the When/Who and
    // the What head of the three records and the When/Who that ends the table, with length 32 ("RDDB", the
    // card memory selector 166, the length, page and offset).
    const QList<QByteArray> expected{"1e 00 00", "1e 00 40", "1e 00 60", "1e 02 00", "1e 02 20",
                                     "1e 02 40", "20 05 00", "20 05 20", "20 05 60", "20 05 80",
                                     "20 05 c0", "20 05 e0", "20 06 20"};
    auto reads = [&] {
        QList<QByteArray> list;
        for (const QByteArray& line : run.frames()) {
            const qsizetype at = line.indexOf("52 44 44 42 a6 ");
            if (at >= 0) list << line.mid(at + 15).trimmed();
        }
        return list;
    };
    EXPECT_TRUE(waitFor([&] { return reads().size() >= expected.size(); }, 30000));
    // Nothing more is read once the table has ended.
    QThread::msleep(1000);
    EXPECT_EQ(reads().join(" | ").toStdString(), expected.join(" | ").toStdString());
}

// Another program holds the port: the window closes without having shown, and the message that says so
// opens over the main window under a window manager, not where the closed window would have stood (the
// screen's top left corner).
TEST(EndToEnd, cardMemorysFailureMessageOpensOverTheProgram) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    run.useWindowManager("openbox");
    ASSERT_TRUE(run.start({"--firmware", "2.7"}));
    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Card Memory"));
    const auto main = find(nodes, "frame", "Trivelm");
    ASSERT_TRUE(main) << describe(nodes).toStdString();
    const std::optional<QRect> mainInside = run.tree().extents(*main);
    ASSERT_TRUE(mainInside);

    testsupport::PortHolder holder;
    ASSERT_TRUE(holder.hold(run.linkPath(), 3000));
    run.tree().doAction(*find(nodes, "menu item", "Card Memory"));
    std::optional<Node> box;
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [&](const QList<Node>& n) {
            box.reset();
            for (const Node& node : n)
                if (node.role == "alert message") box = node;
            for (const Node& node : n)
                if (box && node.role == "label" && node.name.startsWith("The port ") &&
                    node.name.endsWith(" is held by another program."))
                    return true;
            return false;
        },
        20000))
        << describe(nodes).toStdString();
    const std::optional<QRect> boxInside = run.tree().extents(*box);
    ASSERT_TRUE(boxInside);
    QThread::msleep(500); // the frame drawn
    const QString dir = QDir(testsupport::buildDir()).filePath("screenshots");
    QDir().mkpath(dir);
    run.screen().save(QDir(dir).filePath("e2e_card_memory_failure.png"));

    EXPECT_TRUE(mainInside->contains(boxInside->center()))
        << "the box stands at " << boxInside->x() << "," << boxInside->y() << ", the main window at "
        << mainInside->x() << "," << mainInside->y() << " (" << mainInside->width() << " x "
        << mainInside->height() << ")";
    EXPECT_LE(std::abs(boxInside->center().x() - mainInside->center().x()), 30);
    EXPECT_LE(std::abs(boxInside->center().y() - mainInside->center().y()), 30);

    const auto ok = find(nodes, "push button", "OK");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(run.tree().doAction(*ok));
}
