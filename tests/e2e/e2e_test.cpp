// The real program, started as a user starts it, against the card simulator's stand-alone program.
// It runs on a virtual X display with its own session bus and accessibility bus; the test finds the
// main window's controls through the accessibility interface, checks what they show and presses Exit.

#include "test_support.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr char kBusLauncher[] = "/usr/libexec/at-spi-bus-launcher";
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";

// A helper program that is stopped when the test ends.
class Helper {
public:
    Helper(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
    }
    ~Helper() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    QProcess& process() { return m_process; }
    // The first line the program writes to its standard output.
    QString firstLine(int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine() && t.elapsed() < timeoutMs)
            m_process.waitForReadyRead(100);
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(100);
    }
    return true;
}

// One accessible object of the program, as the accessibility bus shows it.
struct Node {
    QString role;
    QString name;
    QString text;
    QString service;
    QString path;
};

class AccessibleTree {
public:
    explicit AccessibleTree(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // Every object of the application named appName, depth first.
    QList<Node> nodesOf(const QString& appName) {
        QList<Node> nodes;
        for (const auto& [service, path] :
             children("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")) {
            if (name(service, path) == appName) walk(service, path, nodes);
        }
        return nodes;
    }

    bool doAction(const Node& node) {
        const QDBusMessage reply = call(node.service, node.path, "org.a11y.atspi.Action", "DoAction", {0});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private:
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(args);
        return m_bus.call(m, QDBus::Block, 2000);
    }

    QList<std::pair<QString, QString>> children(const QString& service, const QString& path) {
        QList<std::pair<QString, QString>> result;
        const QDBusMessage reply = call(service, path, kAccessible, "GetChildren");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return result;
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            arg.beginStructure();
            arg >> childService >> childPath;
            arg.endStructure();
            result.append({childService, childPath.path()});
        }
        arg.endArray();
        return result;
    }

    QString name(const QString& service, const QString& path) {
        const QDBusMessage reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                                        {QString(kAccessible), QString("Name")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
    }

    void walk(const QString& service, const QString& path, QList<Node>& nodes) {
        Node node;
        node.service = service;
        node.path = path;
        node.name = name(service, path);
        const QDBusMessage role = call(service, path, kAccessible, "GetRoleName");
        if (role.type() == QDBusMessage::ReplyMessage) node.role = role.arguments().value(0).toString();
        if (node.role == "text") {
            const QDBusMessage text = call(service, path, "org.a11y.atspi.Text", "GetText", {0, -1});
            if (text.type() == QDBusMessage::ReplyMessage) node.text = text.arguments().value(0).toString();
        }
        nodes.append(node);
        for (const auto& [childService, childPath] : children(service, path))
            walk(childService, childPath, nodes);
    }

    QDBusConnection m_bus;
};

std::optional<Node> find(const QList<Node>& nodes, const QString& role, const QString& name) {
    for (const Node& n : nodes)
        if (n.role == role && n.name == name) return n;
    return std::nullopt;
}

bool showsText(const QList<Node>& nodes, const QString& text) {
    for (const Node& n : nodes)
        if (n.role == "text" && n.text == text) return true;
    return false;
}

} // namespace

TEST(EndToEnd, startsWithTheStoredPortShowsTheTransmitterAndExits) {
    for (const char* tool : {"Xvfb", "dbus-daemon"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    if (!QFileInfo::exists(kBusLauncher)) GTEST_SKIP() << "the accessibility bus is not installed";

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString runtime = tmp.filePath("run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);

    // A display, a session bus and the accessibility bus of their own.
    Helper xvfb("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, env);
    const QString display = xvfb.firstLine();
    ASSERT_FALSE(display.isEmpty()) << "no X display";
    env.insert("DISPLAY", ":" + display);
    Helper session("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, env);
    const QString sessionAddress = session.firstLine();
    ASSERT_FALSE(sessionAddress.isEmpty()) << "no session bus";
    env.insert("DBUS_SESSION_BUS_ADDRESS", sessionAddress);
    Helper launcher(kBusLauncher, {"--launch-immediately"}, env);

    // The card.
    const QString link = tmp.filePath("card");
    const QString frameLog = tmp.filePath("frames.log");
    const QString build = testsupport::buildDir();
    Helper card(QDir(build).filePath("trivelm-cardsim"),
                {"--link", link, "--firmware", "2.7", "--log", frameLog}, env);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(link); }, 5000)) << "the simulator did not start";

    // The stored port, mapped to the simulator's link.
    const QString config = tmp.filePath("config");
    const QString iniPath = QDir(config).filePath("Trivelm/Trivelm.ini");
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.setValue("StartUp/PORT", "3");
        ini.setValue("StartUp/PortDevice", link);
    }

    QProcessEnvironment appEnv = env;
    appEnv.insert("XDG_CONFIG_HOME", config);
    appEnv.insert("QT_QPA_PLATFORM", "xcb");
    appEnv.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    Helper app(QDir(build).filePath("trivelm"), {}, appEnv);
    ASSERT_TRUE(app.process().waitForStarted(5000));

    // The accessibility bus, found through the session bus.
    QDBusConnection sessionBus = QDBusConnection::connectToBus(sessionAddress, "e2e-session");
    QString a11yAddress;
    ASSERT_TRUE(waitFor(
        [&] {
            QDBusMessage m =
                QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
            const QDBusMessage reply = sessionBus.call(m, QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                a11yAddress = reply.arguments().value(0).toString();
            return !a11yAddress.isEmpty();
        },
        10000));
    AccessibleTree tree(QDBusConnection::connectToBus(a11yAddress, "e2e-a11y"));

    // The program connects at start-up and shows the card.
    QList<Node> nodes;
    const bool connected = waitFor(
        [&] {
            nodes = tree.nodesOf("Trivelm");
            return find(nodes, "push button", "Connected") && showsText(nodes, "Transmitter");
        },
        20000);
    ASSERT_TRUE(connected) << "the window never showed a connected transmitter; program output: "
                           << app.process().readAllStandardError().toStdString();
    EXPECT_TRUE(showsText(nodes, " 2.7"));
    EXPECT_TRUE(find(nodes, "label", "Firmware Version:"));

    QFile frames(frameLog);
    ASSERT_TRUE(frames.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = frames.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("35 55 53 42")) << lines[0].toStdString();       // "5USB"
    EXPECT_TRUE(lines[1].endsWith("50 41 52 52 00 00")) << lines[1].toStdString(); // "PARR", 0, 0

    // Exit ends the program, which stores its position on the way out.
    const auto exit = find(nodes, "push button", "Exit");
    ASSERT_TRUE(exit);
    ASSERT_TRUE(tree.doAction(*exit));
    ASSERT_TRUE(app.process().waitForFinished(10000)) << "the program did not end";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_FALSE(QSettings(iniPath, QSettings::IniFormat).value("frmStart/Layout").toString().isEmpty());

    QDBusConnection::disconnectFromBus("e2e-a11y");
    QDBusConnection::disconnectFromBus("e2e-session");
}
