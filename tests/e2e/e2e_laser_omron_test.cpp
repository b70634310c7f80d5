// The Omron laser driver's editor in the real program against the card simulator's program: the
// laser item is revealed by the service access code (Ctrl+Shift+E in the main window, answered in
// the masked prompt); with a card whose firmware major number lies between 10 and 20 it opens the
// Omron editor without asking, which reads the driver's stream and, on Read, reads it again.

#include "e2e_harness.h"

#include <QCryptographicHash>

using namespace e2e;

namespace {

constexpr char kRegistry[] = "org.a11y.atspi.Registry";
constexpr char kDeviceEvents[] = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr char kDeviceEventsInterface[] = "org.a11y.atspi.DeviceEventController";

// Key event kinds of the registry's keyboard events, and key codes of the virtual display's keyboard.
constexpr uint kKeyPress = 0;
constexpr uint kKeyRelease = 1;
constexpr uint kKeyPressRelease = 2;
constexpr int kControlL = 37;
constexpr int kShiftL = 50;
constexpr int kKeyE = 26;

constexpr char kCode[] = "OMRONTEST";
// The accessible state bit of an object the user can use (a hidden menu item is not enabled).
constexpr int kStateEnabled = 8;

// A stored access code of the settings' form, "salt:sha256(salt + CODE)".
QString storedCode(const QByteArray& code) {
    const QByteArray salt = "fedcba9876543210fedcba9876543210";
    return QString::fromLatin1(salt + ':' +
                               QCryptographicHash::hash(salt + code, QCryptographicHash::Sha256).toHex());
}

QString describe(const QList<Node>& nodes) {
    QString s;
    for (const Node& n : nodes)
        s += n.role + " \"" + n.name + "\" " + n.text + "\n";
    return s;
}

int countFrames(const QList<QByteArray>& lines, const char* hexTail) {
    int n = 0;
    for (const QByteArray& line : lines)
        n += line.endsWith(hexTail);
    return n;
}

} // namespace

TEST(EndToEnd, theLaserItemOpensTheOmronEditorWhichReadsTheStream) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    E2eSession run;
    ASSERT_TRUE(run.start({"--firmware", "12.3"}, {{"AccessCodes/Service", storedCode(kCode)}}));

    QList<Node> nodes;
    ASSERT_TRUE(run.waitForNodes(
        nodes, [](const QList<Node>& n) { return find(n, "push button", "Connected").has_value(); }, 20000))
        << "no connected card; program output: " << run.app().readAllStandardError().toStdString();

    // Ctrl+Shift+E in the main window, as the keyboard sends it, with the pointer over the window.
    AccessibleTree& tree = run.tree();
    const auto frame = find(nodes, "frame", "Trivelm");
    ASSERT_TRUE(frame);
    const QDBusMessage extents =
        tree.callMethod(frame->service, frame->path, "org.a11y.atspi.Component", "GetExtents", {0u});
    ASSERT_EQ(extents.type(), QDBusMessage::ReplyMessage) << extents.errorMessage().toStdString();
    int x = 0, y = 0, w = 0, h = 0;
    {
        const QDBusArgument box = extents.arguments().at(0).value<QDBusArgument>();
        box.beginStructure();
        box >> x >> y >> w >> h;
        box.endStructure();
    }
    ASSERT_EQ(tree.callMethod(kRegistry, kDeviceEvents, kDeviceEventsInterface, "GenerateMouseEvent",
                              {x + w / 2, y + h / 2, QString("abs")})
                  .type(),
              QDBusMessage::ReplyMessage);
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
        << describe(nodes).toStdString();
    // The prompt's box, labelled by the prompt.
    std::optional<Node> answer = find(nodes, "password text", "Enter your password :");
    if (!answer) answer = find(nodes, "text", "Enter your password :");
    ASSERT_TRUE(answer) << describe(nodes).toStdString();
    ASSERT_EQ(tree.callMethod(answer->service, answer->path, "org.a11y.atspi.EditableText", "SetTextContents",
                              {QString::fromLatin1(kCode)})
                  .type(),
              QDBusMessage::ReplyMessage);
    const auto ok = find(nodes, "push button", "OK");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(tree.doAction(*ok));

    // The revealed item; the card's firmware chooses the Omron driver without asking.
    const auto enabled = [&](const Node& n) {
        const QDBusMessage reply = tree.callMethod(n.service, n.path, kAccessible, "GetState");
        if (reply.type() != QDBusMessage::ReplyMessage) return false;
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        QList<uint> words;
        arg >> words;
        return !words.isEmpty() && (words[0] & (1u << kStateEnabled)) != 0;
    };
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [&](const QList<Node>& n) {
            const auto item = find(n, "menu item", " VCSEL Driver");
            return item && enabled(*item);
        },
        10000))
        << "no laser item:\n"
        << describe(nodes).toStdString();
    ASSERT_TRUE(tree.doAction(*find(nodes, "menu item", " VCSEL Driver")));

    // The editor shows the simulated card's serial number once it has read the stream.
    ASSERT_TRUE(run.waitForNodes(
        nodes,
        [](const QList<Node>& n) {
            return find(n, "page tab", "78 - 97 - Ch.3").has_value() && showsText(n, "00001");
        },
        20000))
        << "the Omron editor did not show the card's serial number:\n"
        << describe(nodes).toStdString() << run.frames().join('\n').toStdString()
        << run.app().readAllStandardError().toStdString();
    const char* settingsRead = "52 44 45 45 40 ff"; // "RDEE", 64, 255
    EXPECT_EQ(countFrames(run.frames(), settingsRead), 1);

    // Read asks the card again.
    const auto read = find(nodes, "push button", "Read");
    ASSERT_TRUE(read) << describe(nodes).toStdString();
    ASSERT_TRUE(tree.doAction(*read));
    EXPECT_TRUE(waitFor([&] { return countFrames(run.frames(), settingsRead) == 2; }, 10000))
        << "Read sent no second settings read";
}
