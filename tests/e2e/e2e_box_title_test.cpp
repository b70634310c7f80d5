// A message box under a window manager, whose frame shows the box's title beside its buttons: the box is
// wide enough for the whole title, not cut to its first letter ("T..."). The frame is read from the
// display's picture: the title's text in the box's title bar is as wide as in the main window's, whose
// title is the same.

#include "e2e_service_code.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>

using namespace e2e;

namespace {

// The rows of a title bar in which its text stands, counted up from the window's inside: the title
// bar of the window manager's theme is higher than these.
constexpr int kTextRowsFrom = 6;
constexpr int kTextRowsTo = 14;

// The widest run of columns of the title bar above a window's inside that show more than the bar's own
// colours: the title's text (the frame's buttons and icon are narrower). Letters a column or two apart
// belong to one run.
int titleTextWidth(const QImage& screen, const QRect& inside) {
    QList<bool> ink(inside.width(), false);
    for (int y = inside.top() - kTextRowsTo; y <= inside.top() - kTextRowsFrom; ++y) {
        // The bar's colour in this row: the one most of its columns show (a bar may shade from top
        // to bottom, not from side to side).
        QMap<QRgb, int> count;
        for (int x = 0; x < inside.width(); ++x)
            ++count[screen.pixel(inside.left() + x, y)];
        const QRgb bar = std::max_element(count.begin(), count.end()).key();
        for (int x = 0; x < inside.width(); ++x) {
            const QRgb p = screen.pixel(inside.left() + x, y);
            const int difference = std::abs(qRed(p) - qRed(bar)) + std::abs(qGreen(p) - qGreen(bar)) +
                                   std::abs(qBlue(p) - qBlue(bar));
            ink[x] = ink[x] || difference > 60;
        }
    }
    int widest = 0, start = -1, lastInk = -10;
    for (int x = 0; x < inside.width(); ++x) {
        if (!ink[x]) continue;
        if (x - lastInk > 3) start = x;
        lastInk = x;
        widest = std::max(widest, x - start + 1);
    }
    return widest;
}

void save(const QImage& screen, const QString& name) {
    const QString dir = QDir(testsupport::buildDir()).filePath("screenshots");
    QDir().mkpath(dir);
    screen.save(QDir(dir).filePath(name));
}

} // namespace

TEST(EndToEnd, aMessageBoxIsWideEnoughForItsWholeTitle) {
    if (const QString why = E2eSession::skipReasonWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    E2eSession run;
    run.useWindowManager("openbox");
    ASSERT_TRUE(run.start({"--firmware", "2.7"}));
    QList<Node> nodes;
    ASSERT_TRUE(run.waitUntilConnected(nodes));

    // The main window, alone and active, titled "Trivelm" as every box of the program is.
    const auto main = find(nodes, "frame", "Trivelm");
    ASSERT_TRUE(main) << describe(nodes).toStdString();
    const std::optional<QRect> mainInside = run.tree().extents(*main);
    ASSERT_TRUE(mainInside);
    QThread::msleep(500); // the frame drawn
    const QImage before = run.screen();
    ASSERT_FALSE(before.isNull());
    save(before, "e2e_main_window_title.png");
    const int wholeTitle = titleTextWidth(before, *mainInside);
    ASSERT_GT(wholeTitle, 20) << "no title seen above the main window";

    // "Info is refreshed": the monitor data window's Refresh reads the card again and says so.
    ASSERT_TRUE(run.waitForMenuItem(nodes, "Monitor Info"));
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Monitor Info")));
    ASSERT_TRUE(waitForUsableMenuItem(run, "Refresh", nodes, 60000))
        << "the monitor data window did not finish reading";
    // The action is answered at once, before the box the item shows waits for the user.
    ASSERT_TRUE(run.tree().doAction(*find(nodes, "menu item", "Refresh")));
    std::optional<Node> box;
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [&](const QList<Node>& n) {
            box.reset();
            for (const Node& node : n)
                if (node.name == "Trivelm" && node.role == "alert message") box = node;
            return box && find(n, "label", "Info is refreshed");
        },
        20000))
        << describe(nodes).toStdString();
    const std::optional<QRect> boxInside = run.tree().extents(*box);
    ASSERT_TRUE(boxInside);
    QThread::msleep(500);
    const QImage shown = run.screen();
    save(shown, "e2e_box_title.png");
    EXPECT_GE(titleTextWidth(shown, *boxInside), wholeTitle - 3)
        << "the box's frame cut its title; the box is " << boxInside->width() << " pixels wide";

    const auto ok = find(nodes, "push button", "OK");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(run.tree().doAction(*ok));
}
