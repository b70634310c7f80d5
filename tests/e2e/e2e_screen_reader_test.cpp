// A screen reader while the link's failure box is up. The reader activates a menu item over the
// accessibility bus and waits for that call's answer before it asks anything else; the item's handler
// meets a lost card or a held port and shows its box. The reader must hear of the box at once: the
// activation is answered at once, and so is every question about the box and the windows while the box
// waits for the user.

#include "e2e_service_code.h"
#include "port_holder.h"

#include <algorithm>

using namespace e2e;

namespace {

// As fast as a screen reader needs its answers.
constexpr qint64 kAnswerWithinMs = 500;

enum class Fault { CardUnplugged, PortHeld };

struct BoxCase {
    const char* item;
    Fault fault;
    const char* boxText; // a part of the box's text
};

// How long one call over the accessibility bus takes to be answered.
template <typename Call> qint64 answerTime(Call call) {
    QElapsedTimer t;
    t.start();
    call();
    return t.elapsed();
}

} // namespace

TEST(EndToEnd, aScreenReaderIsAnsweredAtOnceWhileALinkFailureBoxIsUp) {
    if (const QString why = E2eSession::skipReason(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // The card is unplugged at the first command of the item's handler: the console's parameter read,
    // the status window's, the card memory window's first read; or another program holds the port for
    // longer than the link waits for it.
    const BoxCase cases[] = {
        {"Display Adjustment", Fault::CardUnplugged, "No USB connection."},
        {"Card Status", Fault::CardUnplugged, "No USB connection."},
        {"Card Memory", Fault::CardUnplugged, "No USB connection. The program is terminated."},
        {"Card Memory", Fault::PortHeld, "is held by another program"},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.fault == Fault::PortHeld ? ", port held" : ", card unplugged"));
        E2eSession run;
        if (!QStandardPaths::findExecutable("openbox").isEmpty()) run.useWindowManager("openbox");
        ASSERT_TRUE(run.start({"--firmware", "2.7", "--mode", "1024x768x60"}));
        QList<Node> nodes;
        ASSERT_TRUE(run.waitUntilConnected(nodes));
        ASSERT_TRUE(run.waitForMenuItem(nodes, c.item));
        const auto item = find(nodes, "menu item", c.item);
        ASSERT_TRUE(item);

        testsupport::PortHolder holder;
        if (c.fault == Fault::PortHeld) {
            const QString port =
                QSettings(run.iniPath(), QSettings::IniFormat).value("StartUp/PortDevice").toString();
            ASSERT_TRUE(holder.hold(port, 3000));
        } else {
            ASSERT_TRUE(run.unplugAtNextCommand());
        }

        bool activated = false;
        const qint64 activation = answerTime([&] { activated = run.tree().doAction(*item); });
        EXPECT_TRUE(activated) << "the activation was not answered";
        EXPECT_LT(activation, kAnswerWithinMs) << "the activation was answered after " << activation << " ms";

        std::optional<Node> text;
        ASSERT_TRUE(run.waitForNodes(
            nodes,
            [&](const QList<Node>& n) {
                text.reset();
                for (const Node& node : n)
                    if (node.role == "label" && node.name.contains(QString::fromLatin1(c.boxText)))
                        text = node;
                return text && std::any_of(n.begin(), n.end(),
                                           [](const Node& node) { return node.role == "alert message"; });
            },
            20000))
            << "no box saying \"" << c.boxText << "\":\n"
            << describe(nodes).toStdString();

        // Reading the box's text, and the program's windows, while the box waits for the user.
        Node application;
        for (const Node& node : nodes)
            if (node.role == "application") application = node;
        QDBusMessage read, windows;
        const qint64 reading = answerTime([&] {
            read = run.tree().callMethod(text->service, text->path, "org.freedesktop.DBus.Properties", "Get",
                                         {QString(kAccessible), QString("Name")});
        });
        const qint64 listing = answerTime([&] {
            windows =
                run.tree().callMethod(application.service, application.path, kAccessible, "GetChildren");
        });
        EXPECT_EQ(read.type(), QDBusMessage::ReplyMessage) << read.errorMessage().toStdString();
        EXPECT_LT(reading, kAnswerWithinMs) << "the box's text was read after " << reading << " ms";
        EXPECT_EQ(windows.type(), QDBusMessage::ReplyMessage) << windows.errorMessage().toStdString();
        EXPECT_LT(listing, kAnswerWithinMs) << "the window list came after " << listing << " ms";
        // The box was still up meanwhile.
        EXPECT_TRUE(find(run.tree().nodesOf("Trivelm"), "label", text->name));
    }
}
