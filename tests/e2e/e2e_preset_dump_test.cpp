// The card-memory dump of the preset area in the real program against the card simulator's program:
// "&Read Autopresets" is revealed by the second access code, asks for a page and opens the dump, which
// reads that page of the card's memory.

#include "e2e_service_code.h"

using namespace e2e;

TEST(EndToEnd, readAutopresetsAsksForAPageAndDumpsItFromTheCardMemory) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    constexpr char kCode[] = "DUMPTEST";
    E2eSession run;
    ASSERT_TRUE(run.start({}, {{"AccessCodes/Full", storedAccessCode(kCode)}}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));
    ASSERT_TRUE(enterServiceCode(run, kCode, nodes));
    // The item opens a modal prompt: the accessibility call's answer comes only once that closes, so
    // the choice is not waited for.
    const auto presets = find(nodes, "menu item", "Presets");
    ASSERT_TRUE(presets && run.tree().doAction(*presets));
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [&](const QList<Node>& n) {
            const auto item = find(n, "menu item", "Read Autopresets");
            return item && servicecode::visibleAndEnabled(run.tree(), *item);
        },
        10000))
        << "the item stayed hidden:\n"
        << describe(nodes).toStdString();
    run.tree().doAction(*find(nodes, "menu item", "Read Autopresets"));

    // The page prompt, answered with the page it proposes (&H20).
    const QString prompt = "Enter EE Address you want to read from (&H00 - &H3E) :";
    ASSERT_TRUE(run.waitForNodes(
        nodes, [&](const QList<Node>& n) { return find(n, "label", prompt).has_value(); }, 10000))
        << "no page prompt:\n"
        << describe(nodes).toStdString();
    const auto ok = find(nodes, "push button", "OK");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(run.tree().doAction(*ok));

    // 64 reads of the page's 1024 bytes, from 0x2000 on.
    auto pageReads = [&] {
        int n = 0;
        for (const QByteArray& line : run.frames())
            if (line.contains("52 44 44 42 a6")) ++n; // "RDDB", 166
        return n;
    };
    EXPECT_TRUE(waitFor([&] { return pageReads() == 64; }, 30000)) << pageReads() << " reads:\n"
                                                                   << run.frames().join('\n').toStdString();
    const QList<QByteArray> frames = run.frames();
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const QByteArray& line) {
        return line.endsWith("52 44 44 42 a6 42 20 00");
    })) << "no read of 0x2000";
}
