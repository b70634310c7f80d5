// The old laser driver's editor in the real program against the card simulator's program: the laser
// item is revealed by the service access code (Ctrl+Shift+E in the main window, answered in the
// masked prompt); with a card whose firmware major number is below 10 it opens the old driver's
// editor, which reads the driver's settings and the serial number.

#include "e2e_harness.h"

#include <QCryptographicHash>

using namespace e2e;

namespace {

constexpr char kRegistry[] = "org.a11y.atspi.Registry";
constexpr char kDeviceEvents[] = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr char kDeviceEventsInterface[] = "org.a11y.atspi.DeviceEventController";

// Key event kinds of the registry's keyboard events.
constexpr uint kKeyPress = 0;
constexpr uint kKeyRelease = 1;
constexpr uint kKeyPressRelease = 2;
// Key codes of the virtual display's keyboard.
constexpr int kControlL = 37;
constexpr int kShiftL = 50;
constexpr int kKeyE = 26;

constexpr char kCode[] = "LASERTEST";

// A stored access code of the settings' form, "salt:sha256(salt + CODE)".
QString storedCode(const QByteArray& code) {
    const QByteArray salt = "0123456789abcdef0123456789abcdef";
    return QString::fromLatin1(salt + ':' +
                               QCryptographicHash::hash(salt + code, QCryptographicHash::Sha256).toHex());
}

// AT-SPI state bits (first word of GetState).
constexpr uint kStateEnabled = 1u << 8;
constexpr uint kStateVisible = 1u << 30;

// Whether an object is shown and can be used (a hidden menu item is still in the tree).
bool visibleAndEnabled(AccessibleTree& tree, const Node& node) {
    const QDBusMessage reply = tree.callMethod(node.service, node.path, kAccessible, "GetState");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    QList<uint> words;
    arg >> words;
    const uint wanted = kStateEnabled | kStateVisible;
    return !words.isEmpty() && (words[0] & wanted) == wanted;
}

QString describe(const QList<Node>& nodes) {
    QString s;
    for (const Node& n : nodes)
        s += n.role + " \"" + n.name + "\" " + n.text + "\n";
    return s;
}

bool hasFrame(const QList<QByteArray>& lines, const char* hexTail) {
    for (const QByteArray& line : lines)
        if (line.endsWith(hexTail)) return true;
    return false;
}

} // namespace

TEST(EndToEnd, theLaserItemOpensTheOldDriversEditorWhichReadsTheCard) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "7.1"}, {{"AccessCodes/Service", storedCode(kCode)}}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "push button", "Connected").has_value(); }, 20000))
        << "no connected card; program output: " << run.app().readAllStandardError().toStdString();

    // The pointer goes over the main window and clicks a label there, so that the keyboard reaches it;
    // then Ctrl+Shift+E, as the keyboard sends it.
    AccessibleTree& tree = run.tree();
    const auto label = find(nodes, "label", "Virtual COMM#  for USB");
    ASSERT_TRUE(label) << describe(nodes).toStdString();
    const QDBusMessage extents =
        tree.callMethod(label->service, label->path, "org.a11y.atspi.Component", "GetExtents", {uint(0)});
    ASSERT_EQ(extents.type(), QDBusMessage::ReplyMessage);
    int x = 0, y = 0, w = 0, h = 0;
    {
        const QDBusArgument arg = extents.arguments().at(0).value<QDBusArgument>();
        arg.beginStructure();
        arg >> x >> y >> w >> h;
        arg.endStructure();
    }
    const auto mouse = [&](const char* event) {
        return tree.callMethod(kRegistry, kDeviceEvents, kDeviceEventsInterface, "GenerateMouseEvent",
                               {x + w / 2, y + h / 2, QString::fromLatin1(event)})
                   .type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(mouse("abs"));
    ASSERT_TRUE(mouse("b1c"));
    const auto key = [&](int code, uint kind) {
        return tree.callMethod(kRegistry, kDeviceEvents, kDeviceEventsInterface, "GenerateKeyboardEvent",
                               {code, QString(), kind})
                   .type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(key(kControlL, kKeyPress));
    ASSERT_TRUE(key(kShiftL, kKeyPress));
    ASSERT_TRUE(key(kKeyE, kKeyPressRelease));
    ASSERT_TRUE(key(kShiftL, kKeyRelease));
    ASSERT_TRUE(key(kControlL, kKeyRelease));

    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "label", "Enter your password :").has_value(); },
        10000))
        << "no access code prompt:\n"
        << describe(nodes).toStdString() << run.app().readAllStandardError().toStdString();
    // The prompt's masked box, named by its label.
    const auto answer = find(nodes, "text", "Enter your password :");
    ASSERT_TRUE(answer) << describe(nodes).toStdString();
    ASSERT_EQ(tree.callMethod(answer->service, answer->path, "org.a11y.atspi.EditableText", "SetTextContents",
                              {QString::fromLatin1(kCode)})
                  .type(),
              QDBusMessage::ReplyMessage);
    const auto ok = find(nodes, "push button", "OK");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(tree.doAction(*ok));

    // The Settings menu opens, as a click on it opens it; the revealed item shows there.
    ASSERT_TRUE(run.waitForNodes(
        nodes, [&](const QList<Node>& n) { return !find(n, "dialog", "Trivelm").has_value(); }, 10000));
    const auto settings = find(nodes, "menu item", "Settings");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(tree.doAction(*settings));
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [&](const QList<Node>& n) {
            const auto item = find(n, "menu item", " VCSEL Driver");
            return item && visibleAndEnabled(tree, *item);
        },
        10000))
        << "the laser item stayed hidden:\n"
        << describe(nodes).toStdString();
    // The card's firmware chooses the old driver without asking.
    ASSERT_TRUE(tree.doAction(*find(nodes, "menu item", " VCSEL Driver")));

    // The editor shows the simulated card's serial number once it has read the settings.
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [](const QList<Node>& n) {
            return find(n, "push button", "Default Settings").has_value() && showsText(n, "00001");
        },
        20000))
        << "the editor did not show the card's serial number:\n"
        << describe(nodes).toStdString() << run.app().readAllStandardError().toStdString()
        << run.frames().join('\n').toStdString();
    const QList<QByteArray> lines = run.frames();
    EXPECT_TRUE(hasFrame(lines, "52 44 45 45 40 ff")) << "no settings read (\"RDEE\", 64, 255)";
    EXPECT_TRUE(hasFrame(lines, "52 44 45 45 58 ff")) << "no serial number read (\"RDEE\", 88, 255)";
}
