// The card-memory dump of the preset area in the real program against the card simulator's program:
// "&Read Autopresets" is revealed by the second access code, asks for a page and opens the dump, which
// reads that page of the card's memory and shows its bytes.

#include "e2e_service_code.h"

#include <QDir>
#include <QThread>

#include <numeric>

using namespace e2e;

namespace {

void save(const QImage& screen, const QString& name) {
    const QString dir = QDir(testsupport::buildDir()).filePath("screenshots");
    QDir().mkpath(dir);
    screen.save(QDir(dir).filePath(name));
}

// One notch of the mouse wheel, turned down, with the pointer at `at`.
bool turnWheelDown(AccessibleTree& tree, QPoint at) {
    const QDBusMessage reply =
        tree.callMethod(kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
                        "GenerateMouseEvent", {at.x(), at.y(), QString("b5c")});
    return reply.type() == QDBusMessage::ReplyMessage;
}

enum class ThumbPlace { AtTheTop, Between, AtTheBottom };
void PrintTo(ThumbPlace place, std::ostream* out) {
    *out << (place == ThumbPlace::AtTheTop  ? "at the top"
             : place == ThumbPlace::Between ? "between"
                                            : "at the bottom");
}

// The thumbs a person sees on the vertical scroll bar at the right edge of `grid`: the runs of the
// track darker than the track's mean, read down the bar's middle, clear of its arrows and outlines.
QList<ThumbPlace> thumbsOnTrack(const QImage& screen, const QRect& grid) {
    const int x = grid.right() - 9;
    const int from = grid.top() + 20, to = grid.bottom() - 36;
    QList<int> shades;
    for (int y = from; y <= to; ++y)
        shades << qGray(screen.pixel(x, y));
    const double mean = std::accumulate(shades.begin(), shades.end(), 0.0) / shades.size();
    QList<ThumbPlace> thumbs;
    for (int i = 0; i < shades.size();) {
        if (shades[i] >= mean) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < shades.size() && shades[i] < mean)
            ++i;
        if (i - start < 4) continue; // an outline, not a thumb
        thumbs << (start == 0           ? ThumbPlace::AtTheTop
                   : i == shades.size() ? ThumbPlace::AtTheBottom
                                        : ThumbPlace::Between);
    }
    return thumbs;
}

} // namespace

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
    ASSERT_TRUE(waitForUsableMenuItem(run, "Read Autopresets", nodes));
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Read Autopresets")));

    // The page prompt, answered with page &H05, where the card keeps its repair records.
    const QString prompt = "Enter EE Address you want to read from (&H00 - &H3E) :";
    ASSERT_TRUE(run.waitForNodes(
        nodes, [&](const QList<Node>& n) { return find(n, "label", prompt).has_value(); }, 10000))
        << "no page prompt:\n"
        << describe(nodes).toStdString();
    const auto page = find(nodes, "text", prompt);
    ASSERT_TRUE(page) << describe(nodes).toStdString();
    ASSERT_TRUE(run.tree().setText(*page, "&H05"));
    const auto ok = find(nodes, "push button", "OK");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(run.tree().doAction(*ok));

    // The row of 0x0500 shows the simulated card's first repair record, "06/02/2010 A.Brenner", a byte
    // per cell in decimal.
    const QString firstRecord = "48 54 47 48 50 47 50 48 49 48 32 65";
    EXPECT_TRUE(run.waitForNodes(
        nodes,
        [&](const QList<Node>& n) {
            return cellTexts(namesAfter(n, "cell", "Address: 500", 12)).join(' ') == firstRecord;
        },
        30000))
        << describe(nodes).toStdString() << framesOf(run.frames()).lines();
    // It is the table's first row.
    QString firstHeading;
    for (qsizetype i = 0; i + 1 < nodes.size() && firstHeading.isEmpty(); ++i)
        if (nodes[i].role == "row header" && nodes[i].name == "1") firstHeading = nodes[i + 1].name;
    EXPECT_EQ(firstHeading, "Address: 500");
    // A window of its own to a screen reader, named by its title, not a piece of another one.
    EXPECT_TRUE(find(nodes, "frame", "Read Memory")) << describe(nodes).toStdString();
    // Its first read: "RDDB", 166, 66, page 5, offset 0.
    const QList<QByteArray> frames = run.frames();
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const QByteArray& line) {
        return line.endsWith("52 44 44 42 a6 42 05 00");
    })) << "no read of 0x0500";

    // The table's scroll bar on the display: one thumb, darker than its track, at the top of the track
    // while the top rows show, and between the track's two ends after a turn of the mouse wheel.
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [&](const QList<Node>& n) {
            const QStringList lastRow = cellTexts(namesAfter(n, "cell", "Address: 8E0", 32));
            return lastRow.size() == 32 && !lastRow.contains(QString());
        },
        30000))
        << "the last row was not read";
    const auto table =
        std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.role == "table"; });
    ASSERT_NE(table, nodes.end());
    const std::optional<QRect> grid = run.tree().extents(*table);
    ASSERT_TRUE(grid);
    QThread::msleep(500); // drawn
    const QImage top = run.screen();
    save(top, "e2e_read_memory.png");
    EXPECT_EQ(thumbsOnTrack(top, *grid), QList<ThumbPlace>{ThumbPlace::AtTheTop});
    ASSERT_TRUE(run.tree().movePointer(grid->center()));
    ASSERT_TRUE(turnWheelDown(run.tree(), grid->center()));
    QThread::msleep(800);
    const QImage turned = run.screen();
    save(turned, "e2e_read_memory_wheel.png");
    EXPECT_EQ(thumbsOnTrack(turned, *grid), QList<ThumbPlace>{ThumbPlace::Between});
}
