// What a screen reader announces for the boxes and small buttons of the windows, in the real program:
// each box by the caption beside it (or, where none stands, by what it shows), the port's arrows by
// what they do, and the register grids' columns by the headers their first row shows.

#include "e2e_service_code.h"

#include <algorithm>
#include <vector>

using namespace e2e;

namespace {

// An object of a window and its name on the bus; shows: the text the box holds (null: not checked).
struct Named {
    const char* role;
    const char* name;
    const char* shows = nullptr;
};

struct WindowNames {
    const char* menu; // the menu and its item that open the window; none for the main window
    const char* item;
    const char* frame; // the window's title
    std::vector<Named> named;
    bool registerGrids = false;
};

struct Card {
    const char* firmware;
    std::vector<WindowNames> windows; // opened in this order
};

// A transmitter in RGB mode, showing its port, firmware and type; its register editors; the old laser
// driver's editor (firmware below 10), and the presets list. The Omron driver's editor for a card of
// firmware 10 to 20.
const Card kCards[] = {
    {"2.7",
     {{nullptr,
       nullptr,
       "Trivelm",
       {{"text", "Virtual COMM#  for USB", " 3"},
        {"push button", "Port Number Up"},
        {"push button", "Port Number Down"},
        {"text", "Vertical Sync", ""},
        {"text", "Horizontal Sync", ""},
        {"text", "Firmware Version:", " 2.7"},
        {"text", "Card Type", "Transmitter"}}},
      {"Settings",
       "Flat Panel Interface",
       "Trivelm Optimization",
       {{"text", " Device Address:", "1 0 0 1 1 0 0 0"}, {"text", "Check Sum :"}},
       true},
      {"Settings",
       " PanelLink Transmitter",
       "PanelLink Transmitter",
       {{"text", " Device Address:"}, {"text", "Check Sum :", " 539"}},
       true},
      {"Settings", " VCSEL Driver", "Laser Driver ", {{"text", "Serial #", "00001"}}, true},
      {"Presets", "List of Presets", "List of Resolutions", {{"button menu", "More Buttons"}}}}},
    {"12.3", {{"Settings", " VCSEL Driver", "Omron Laser Driver ", {{"text", "Serial #", "00001"}}, true}}},
};

// What the table asks of the objects that are missing or show something else, or empty.
QString missing(const QList<Node>& nodes, const WindowNames& w) {
    QString s;
    if (!find(nodes, "frame", w.frame)) s += QString("no window \"%1\"\n").arg(w.frame);
    for (const Named& n : w.named) {
        const auto node = find(nodes, n.role, n.name);
        if (!node)
            s += QString("no %1 named \"%2\"\n").arg(n.role, n.name);
        else if (n.shows != nullptr && node->text != n.shows)
            s += QString("\"%1\" shows \"%2\", not \"%3\"\n").arg(n.name, node->text, n.shows);
    }
    return s;
}

// The column headers of every grid on the bus, in order.
QStringList columnHeaders(const QList<Node>& nodes) {
    QStringList headers;
    for (const Node& n : nodes)
        if (n.role == "column header") headers << n.name;
    return headers;
}

} // namespace

TEST(EndToEnd, boxesArrowsAndGridColumnsAreNamedOnTheAccessibilityBus) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QStringList gridColumns{"Address", "Name", "Value", "Control"};
    for (const Card& card : kCards) {
        SCOPED_TRACE(std::string("firmware ") + card.firmware);
        E2eSession run;
        QList<Node> nodes;
        ASSERT_TRUE(startWithServiceCode(run, {"--firmware", card.firmware}, "NAMES", nodes));
        for (const WindowNames& w : card.windows) {
            SCOPED_TRACE(w.frame);
            if (w.menu != nullptr) {
                ASSERT_TRUE(chooseMenuItem(run, w.menu, w.item, nodes));
            }
            // The window has opened and read the card once every box shows what the table says.
            EXPECT_TRUE(run.waitForNodes(
                nodes, [&](const QList<Node>& n) { return missing(n, w).isEmpty(); }, 30000))
                << missing(nodes, w).toStdString() << describe(nodes).toStdString();
            if (!w.registerGrids) continue;
            // Every grid's columns, as its first row shows them.
            const QStringList headers = columnHeaders(nodes);
            QStringList expected;
            while (expected.size() < std::max<qsizetype>(headers.size(), 1))
                expected += gridColumns;
            EXPECT_EQ(headers.join(", ").toStdString(), expected.join(", ").toStdString());
        }
    }
}
