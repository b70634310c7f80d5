// What a screen reader announces for the boxes, bars, tables and small buttons of every window, in the
// real program: each box by the caption beside it (or, where none stands, by what it shows), the
// console's bars as sliders with their values and their arrows by bar and direction, the tables by what
// they hold, each cell by its row and its column with the text it shows or what its controls show, the
// controls in a register grid's cells as children of their cells, the register grids' columns by the
// headers their first row shows, the combo boxes with the key that steps their lists, the status
// lamps and the DIP switch by their states, and no name with the blanks that set a caption apart.

#include "e2e_user.h"

#include <QDBusVariant>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

using namespace e2e;

namespace {

// An object of a window and its name on the bus; shows: the text a box holds, or a slider's or scroll
// bar's value; key: the key binding of its first action; cell: the cell it stands in, its parent on the
// bus (null: not checked).
struct Named {
    const char* role;
    const char* name;
    const char* shows = nullptr;
    const char* key = nullptr;
    const char* cell = nullptr;
};

struct WindowNames {
    // The menu and its item that open the window, or no menu and the button that opens it; none for the
    // main window.
    const char* menu;
    const char* item;
    const char* frame; // the window's title (a test bar, a bare window, is a filler)
    std::vector<Named> named;
    bool registerGrids = false;
    std::vector<const char*> allNamed{}; // roles of which the window has no object without a name (or blank)
    const char* closeWith = nullptr;     // the button that closes a modal window
};

struct Card {
    QStringList args;
    std::vector<WindowNames> windows; // opened in this order
};

// A transmitter in RGB mode, showing its port, firmware and type; its register editors, with the
// digitiser's single register dialog and the name box its Save As asks with; the old laser driver's
// editor (firmware below 10), the presets list, the card memory, the console, the card status and the
// monitor data. The Omron driver's editor for a card of firmware 10 to 20.
const Card kCards[] = {
    {{"--firmware", "2.7", "--mode", "1024x768x60"},
     {{nullptr,
       nullptr,
       "Trivelm",
       {{"text", "Virtual COMM#  for USB", " 3"},
        {"push button", "Port Number Up"},
        {"push button", "Port Number Down"},
        {"text", "Vertical Sync", ""},
        {"text", "Horizontal Sync", ""},
        {"text", "Firmware Version:", " 2.7"},
        {"text", "Card Type", "Transmitter"},
        {"text", "Notice"}, // the hidden notice box
        {"label", "Software Version 0.01"},
        {"menu item", "PanelLink Transmitter"},
        {"menu item", "VCSEL Driver"},
        {"graphic", "Trivelm"}}, // the title picture
       false,
       {"graphic"}},
      {"Settings",
       "Flat Panel Interface",
       "Trivelm Optimization",
       {{"text", "Device Address:", "1 0 0 1 1 0 0 0"},
        {"text", "Check Sum :"},
        {"table", "00 - 0DH"},
        {"table", "0EH - OFH"},
        {"table", "10H - 14H"},
        {"table", "15H - 19H"},
        // A cell says what its controls show; each control stands in its cell.
        {"cell", "Chip Revision Value: 3, 3h"},
        {"panel", "Chip Revision Value", nullptr, nullptr, "Chip Revision Value: 3, 3h"},
        {"check box", "Bit 7", nullptr, nullptr, "Chip Revision Value: 3, 3h"},
        {"cell", "Chip Revision Control"},
        {"scroll bar", "PLL Divisor(MSB) Control", "1687", nullptr, "PLL Divisor(MSB) Control: 1687"},
        {"text", "PLL Divisor(LSB) Control", "1687", nullptr, "PLL Divisor(LSB) Control: 1687"},
        {"combo box", "VCO Range Control", nullptr, "Down", "VCO Range Control: 2"},
        {"text", "Input Bandwidth Control", "75 MHz", nullptr, "Input Bandwidth Control: 75 MHz"},
        {"scroll bar", "Green Gain", "128", nullptr, "Red Gain Control: CNT, 128"}, // a block over three rows
        {"cell", "Chip Revision Address: 00"},
        {"cell", "Name: Chip Revision"},
        {"cell", "Charge Pump Address"},
        {"cell", "Red Clamp Select Address"}, // a register's second row
        {"cell", "Detected COAST Polarity Address"},
        {"cell", "Test Register 1 Control: Must be set to 11111110"}},
       true,
       {"table", "cell", "check box", "scroll bar", "combo box"}},
      // The digitiser's single register dialog, and the name box its Save As asks with.
      {"Tools",
       "Load/Read Register",
       "Load / Read Register",
       {{"text", "Device Address:"},
        {"combo box", "Register Address:", nullptr, "Down"},
        {"text", "Register Address:", ""},
        {"list", "Register Address:"}},
       false,
       {"combo box", "list", "text"},
       "Close"},
      {nullptr,
       "Save As",
       "Enter the Name",
       {{"combo box", "Preset Name", nullptr, "Down"},
        {"text", "Preset Name", "1024x768x60"},
        {"list", "Preset Name"},
        {"text", "Enter  'Description' (Optional) :"}},
       false,
       {"combo box", "list", "text"},
       "Cancel"},
      {"Settings",
       "PanelLink Transmitter",
       "PanelLink Transmitter",
       {{"text", "Device Address:"},
        {"text", "Check Sum :", " 539"},
        {"table", "00 - 07"},
        {"table", "08 - 0EH"},
        {"table", "32H -3DH"},
        {"cell", "VEN_ID [7:0] Value: 1, 1h"},
        {"panel", "VEN_ID [7:0] Value", nullptr, nullptr, "VEN_ID [7:0] Value: 1, 1h"},
        {"cell", "VEN_ID [15:8] Control: Read only, 01 h"}, // a text and a box
        {"text", "VEN_ID [15:8] Control", "01 h  ", nullptr, "VEN_ID [15:8] Control: Read only, 01 h"},
        {"scroll bar", "DE_DLY [7:0] Control", "360", nullptr,
         "DE_DLY [7:0] Control: 360"}, // on a tab not shown
        {"cell", "VEN_ID [7:0] Address: 00"},
        {"cell", "VEN_ID [7:0] Control: Read only"},
        {"cell", ": VEN Address"}, // a register's second row
        {"cell", ": EDGE Control: Rising edge of IDCK+"}},
       true,
       {"table", "cell", "check box", "scroll bar", "combo box"}},
      {"Settings",
       "VCSEL Driver",
       "Laser Driver",
       {{"text", "Serial #", "00001"},
        {"table", "Registers"},
        {"cell", "VCSEL Bias Output Current Value: 9, 9h"},
        {"cell", "Range Value: 0"},
        {"scroll bar", "VCSEL Bias Output Current Control", "9", nullptr,
         "VCSEL Bias Output Current Control: 2.83, 9"},
        {"cell", "VCSEL Bias Output Current Address: 1"},
        {"cell", "VCSEL Modulation Output Current Address"}, // a register's second row
        {"cell", "Enable Remainder Address"},
        {"cell", "Range Control: Low Range(2-12mA)"}},
       true,
       {"table", "cell", "check box", "scroll bar", "combo box"}},
      {"Presets",
       "List of Presets",
       "List of Resolutions",
       {{"button menu", "More Buttons"},
        {"combo box", "Presets :", nullptr, "Down"}, // the caption's blanks are no part of the name
        {"text", "Presets :", "1024x768x60"},
        {"list", "Presets :"},
        {"text", "Status"}},
       false,
       {"combo box", "list", "text"}},
      {"View",
       "Card Memory",
       "Card Memory",
       {{"text", "* Part Number", "TRV-FO-2200-T"},
        {"text", "* Serial Number", "T22-0418-07"},
        {"text", "* Date of Manufacture", "03/17/2009"},
        {"text", "* Sales Order", "SO-55102"},
        {"text", "* Calibration Code of Technician     /Final/", "K.M. 12/2009"},
        {"text", "* Running time of Card/Module in days", "1461"},
        {"text", "* Card/Module temperature /max/ \u00B0C", "33"},
        {"text", "* Duration of exceeded Card/Module     temperature in days", "2"},
        {"table", "* Service date of repairs"}},
       false,
       {"text", "table"}},
      // The bars' values from 0 at their Min, as the card's registers give them.
      {"Settings",
       "Display Adjustment",
       "Adjustment Interface",
       {{"text", "LASER SERIAL #", "00001"},
        {"text", "Serial #", "SSSSSSSS"},
        {"slider", "Coarse", "63"},
        {"slider", "Fine", "16"},
        {"slider", "R", "63"},
        {"slider", "G", "63"},
        {"slider", "B", "63"},
        {"slider", "BRIGHTNESS", "63"},
        {"slider", "CONTRAST", "127"},
        {"slider", "V. POSITION", "41"},
        {"slider", "H. POSITION", "191"},
        {"graphic", "Coarse Left"},
        {"graphic", "Coarse Right"},
        {"graphic", "H. POSITION Left"},
        {"graphic", "H. POSITION Right"},
        {"graphic", "Phase TestBar"},
        {"graphic", "Color TestBar"},
        {"graphic", "Gray TestBar"}},
       false,
       {"text", "slider", "graphic"}},
      {"View",
       "Card Status",
       "Card Status",
       {{"table", "Temperature and Supplies"},
        {"cell", "Temperature \u00B0C"},
        {"cell", "+ 5.0 V: 5"},
        {"graphic", "Card Picture"},
        {"graphic", "Switch Legend"},
        {"graphic", "Switch Direction"},
        {"graphic", "Switch: 1 up, 2 up, 3 down, 4 down, 5 down, 6 down, 7 down, 8 down, 9 down, 10 down"},
        {"filler", "Power: green"}, // the LEDs, by their states
        {"filler", "Diagnostics: red"},
        {"filler", "Tx Error: off"},
        {"filler", "USB: green"},
        {"label", "RGB"},
        {"label", "2 fiber  SHV"}},
       false,
       {"table", "graphic"}},
      {"Settings",
       "Monitor Info",
       "Read Monitor Info",
       {{"table", "Monitor Data"},
        {"text", "Status"},
        {"cell", "Address: 0"},
        {"cell", "Address 0 01: FF"},
        {"cell", "Address 10 09: EE"}},
       false,
       {"table", "text", "cell"}},
      // The test bars, bare windows each with its picture.
      {"View", "Test Bars", "Test Color", {{"graphic", "Color Bars"}}, false, {"graphic"}},
      {nullptr, nullptr, "Form1", {{"graphic", "Gray Bars"}}, false, {"graphic"}}}},
    // Each grid by its tab; a cell that shows no text by its row's name and its column.
    {{"--firmware", "12.3"},
     {{"Settings",
       "VCSEL Driver",
       "Omron Laser Driver",
       {{"text", "Serial #", "00001"},
        {"table", "00 - 17"},
        {"table", "18 - 37 - Ch.0"},
        {"table", "38 - 57 - Ch.1"},
        {"table", "58 - 77 - Ch.2"},
        {"table", "78 - 97 - Ch.3"},
        {"cell", "PREAMBLE Value: 9, 9h"},
        {"cell", "PREAMBLE Control"},
        {"cell", "TC_IMAX [0:1] Value: 0 0"}, // the bits of a field
        {"scroll bar", "IMAX[0:1:2:3:4:5] Control", "24", nullptr, "IMAX[0:1:2:3:4:5] Control: 24"},
        {"cell", "Unused Address"},
        {"cell", "PREAMBLE Address: 0-3"},
        {"cell", "TC_IMAX [0:1] Control: Imax temperature compensation, 0"}, // a text and a box
        {"text", "TC_IMAX [0:1] Control", "0", nullptr,
         "TC_IMAX [0:1] Control: Imax temperature compensation, 0"},
        {"cell", "CH_EN Address: 30"}},
       true,
       {"table", "cell", "check box", "scroll bar", "combo box"}}}},
};

// A slider's value as the bus gives it, in its shortest form.
QString valueOf(AccessibleTree& tree, const Node& node) {
    const QDBusMessage reply =
        tree.callMethod(node.service, node.path, "org.freedesktop.DBus.Properties", "Get",
                        {QString("org.a11y.atspi.Value"), QString("CurrentValue")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return "no value";
    return QString::number(reply.arguments().at(0).value<QDBusVariant>().variant().toDouble());
}

// The key binding of an object's first action as the bus gives it.
QString keyOf(AccessibleTree& tree, const Node& node) {
    const QDBusMessage reply =
        tree.callMethod(node.service, node.path, "org.a11y.atspi.Action", "GetKeyBinding", {0});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return "no key binding";
    return reply.arguments().at(0).toString();
}

// The path of an object's parent as the bus gives it.
QString parentPathOf(AccessibleTree& tree, const Node& node) {
    const QDBusMessage reply = tree.callMethod(node.service, node.path, "org.freedesktop.DBus.Properties",
                                               "Get", {QString(kAccessible), QString("Parent")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    return path.path();
}

// Where an object of the table does not stand in its cell: it is not among the cell's children, or
// its parents, followed up, do not lead to the cell.
QString outsideItsCell(AccessibleTree& tree, const QList<Node>& window, const Named& n, const Node& node) {
    const auto cell = find(window, "cell", n.cell);
    if (!cell) return QString("no cell named \"%1\" for \"%2\"\n").arg(n.cell, n.name);
    const QList<Node> inside = tree.nodesUnder(*cell);
    if (std::none_of(inside.begin(), inside.end(), [&](const Node& i) { return i.path == node.path; }))
        return QString("the %1 \"%2\" is not in the cell \"%3\"\n").arg(n.role, n.name, n.cell);
    Node up = node;
    for (int depth = 0; depth < 4; ++depth) {
        up.path = parentPathOf(tree, up);
        if (up.path == cell->path) return {};
    }
    return QString("the %1 \"%2\" does not lead up to its cell \"%3\"\n").arg(n.role, n.name, n.cell);
}

// What the table asks of the window's objects that are missing or show something else, or empty; and
// any name that carries a caption's blanks.
QString missing(AccessibleTree& tree, const QList<Node>& window, const WindowNames& w) {
    QString s;
    for (const char* role : w.allNamed)
        for (const Node& n : window)
            if (n.role == role && n.name.trimmed().isEmpty()) s += QString("a %1 without a name\n").arg(role);
    for (const Node& n : window)
        if (n.name != n.name.trimmed())
            s += QString("a %1 named \"%2\", blanks and all\n").arg(n.role, n.name);
    for (const Named& n : w.named) {
        const auto node = find(window, n.role, n.name);
        if (!node) {
            s += QString("no %1 named \"%2\"\n").arg(n.role, n.name);
            continue;
        }
        if (n.key != nullptr && keyOf(tree, *node) != n.key)
            s += QString("\"%1\" has the key \"%2\", not \"%3\"\n").arg(n.name, keyOf(tree, *node), n.key);
        if (n.cell != nullptr) s += outsideItsCell(tree, window, n, *node);
        if (n.shows == nullptr) continue;
        const bool valued = n.role == QString("slider") || n.role == QString("scroll bar");
        const QString shows = valued ? valueOf(tree, *node) : node->text;
        if (shows != n.shows) s += QString("\"%1\" shows \"%2\", not \"%3\"\n").arg(n.name, shows, n.shows);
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

TEST(EndToEnd, boxesBarsTablesAndArrowsAreNamedOnTheAccessibilityBus) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QStringList gridColumns{"Address", "Name", "Value", "Control"};
    for (const Card& card : kCards) {
        SCOPED_TRACE(card.args.join(' ').toStdString());
        E2eSession run;
        QList<Node> nodes;
        ASSERT_TRUE(startWithServiceCode(run, card.args, "NAMES", nodes));
        for (const WindowNames& w : card.windows) {
            SCOPED_TRACE(w.frame);
            ASSERT_TRUE(waitUntilTheCardIsQuiet(run)) << "the card never stopped being read";
            if (w.menu != nullptr) {
                ASSERT_TRUE(chooseMenuItem(run, w.menu, w.item, nodes));
            } else if (w.item != nullptr) {
                const auto button = find(nodes, "push button", w.item);
                ASSERT_TRUE(button && run.tree().doAction(*button)) << describe(nodes).toStdString();
            }
            // The window has opened and read the card once every object shows what the table says.
            QList<Node> window;
            const bool named = run.waitForNodes(
                nodes,
                [&](const QList<Node>& n) {
                    auto frame = find(n, "frame", w.frame);
                    if (!frame) frame = find(n, "dialog", w.frame);
                    if (!frame) frame = find(n, "filler", w.frame);
                    if (!frame) return false;
                    window = run.tree().nodesUnder(*frame);
                    return missing(run.tree(), window, w).isEmpty();
                },
                40000); // the console reads the card for a while on a loaded machine; within the watchdog's
                        // 45 s
            EXPECT_TRUE(named) << (window.isEmpty() ? "the window did not open\n" : "")
                               << missing(run.tree(), window, w).toStdString()
                               << describe(window.isEmpty() ? nodes : window).toStdString();
            if (w.closeWith != nullptr) {
                const auto close = find(window, "push button", w.closeWith);
                ASSERT_TRUE(close && run.tree().doAction(*close));
                ASSERT_TRUE(run.waitForNodes(
                    nodes, [&](const QList<Node>& n) { return !find(n, "dialog", w.frame); }, 10000));
            }
            if (!w.registerGrids) continue;
            // Every grid's columns, as its first row shows them.
            const QStringList headers = columnHeaders(window);
            QStringList expected;
            while (expected.size() < std::max<qsizetype>(headers.size(), 1))
                expected += gridColumns;
            EXPECT_EQ(headers.join(", ").toStdString(), expected.join(", ").toStdString());
        }
    }
}
