#pragma once

// What the end-to-end tests share: helper programs stopped at the end of a test, and the program's
// accessible objects as the accessibility bus shows them. E2eSession starts a virtual display with
// its own session and accessibility buses, the card simulator program and the real program.

#include "frame_text.h"
#include "test_support.h"
#include "watchdog.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <functional>
#include <memory>
#include <optional>

namespace e2e {

inline constexpr char kBusLauncher[] = "/usr/libexec/at-spi-bus-launcher";
inline constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
inline constexpr char kRegistryService[] = "org.a11y.atspi.Registry";
inline constexpr char kDeviceEventController[] = "/org/a11y/atspi/registry/deviceeventcontroller";
// The program's exit code after a sanitizer report (a sanitizer build's).
inline constexpr int kSanitizerExitCode = 86;
// The logging rule under which the program's platform logs each press and release of the pointer that
// reaches one of its windows ("XI2 mouse press, button 1, ...").
inline constexpr char kInputLogRule[] = "qt.qpa.input.events=true";

// A helper program that is stopped when the test ends.
class Helper {
public:
    // What the program writes to its standard error goes to errorFile when one is given: a file keeps it
    // whole for the test to read at any time, and the program never waits for a pipe that nobody reads.
    Helper(const QString& program, const QStringList& args, const QProcessEnvironment& env,
           const QString& errorFile = {}) {
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        if (!errorFile.isEmpty()) m_process.setStandardErrorFile(errorFile);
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
    // The next line the program writes to its standard output (the first one, the first time).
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

inline bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    // A wait of its own length: the watchdog counts from here.
    testsupport::stepReached(QStringLiteral("waiting for a state of the program, at most %1 ms").arg(timeoutMs));
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(100);
    }
    // The program came where the test waited for it: the test goes on (watchdog.h).
    testsupport::stepReached(QStringLiteral("a state the test waited for came"));
    return true;
}

// A frame line of the simulator's log without its time stamp: the frame's bytes in hex.
inline QByteArray bytesOf(const QByteArray& line) {
    return line.mid(line.indexOf(' ') + 1);
}

// The frames of the simulator's log lines, as the card received them and a failure prints them.
inline testsupport::Frames framesOf(const QList<QByteArray>& lines) {
    QList<QByteArray> frames;
    for (const QByteArray& line : lines)
        frames << QByteArray::fromHex(bytesOf(line));
    return frames;
}

// One accessible object of the program, as the accessibility bus shows it.
struct Node {
    QString role;
    QString name;
    QString text;
    QString service;
    QString path;
    QString window; // the path of the program's window it stands in (empty for the program itself)
};

// AT-SPI state bits (first word of GetState).
inline constexpr uint kStateActive = 1u << 1;

class AccessibleTree {
public:
    explicit AccessibleTree(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // Every object of the application named appName, depth first: the application, then each of its
    // windows with what it shows.
    QList<Node> nodesOf(const QString& appName) {
        QList<Node> nodes;
        if (const std::optional<Node> app = application(appName)) {
            nodes.append(*app);
            for (const auto& [service, path] : children(app->service, app->path))
                walk(service, path, path, nodes);
        }
        return nodes;
    }

    // The object and every object under it, depth first (a window's own objects).
    QList<Node> nodesUnder(const Node& node) {
        QList<Node> nodes;
        walk(node.service, node.path, node.window, nodes);
        return nodes;
    }

    // The application named appName, as the desktop's registry lists it.
    std::optional<Node> application(const QString& appName) {
        for (const auto& [service, path] : children(kRegistryService, "/org/a11y/atspi/accessible/root"))
            if (name(service, path) == appName) return describeObject(service, path, {});
        return std::nullopt;
    }
    // The windows of the application named appName.
    QList<Node> windowsOf(const QString& appName) {
        QList<Node> windows;
        if (const std::optional<Node> app = application(appName))
            for (const auto& [service, path] : children(app->service, app->path))
                windows.append(describeObject(service, path, path));
        return windows;
    }
    // The window that shows node (the node itself when it is a window).
    Node windowOf(const Node& node) { return describeObject(node.service, node.window, node.window); }
    // Whether the window is the active one: the one the window manager gave the keyboard.
    bool isActive(const Node& window) {
        const QDBusMessage reply = call(window.service, window.path, kAccessible, "GetState");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
        QList<uint> words;
        reply.arguments().at(0).value<QDBusArgument>() >> words;
        return !words.isEmpty() && (words[0] & kStateActive) != 0;
    }

    bool doAction(const Node& node) {
        const QDBusMessage reply = call(node.service, node.path, "org.a11y.atspi.Action", "DoAction", {0});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Gives the object the keyboard focus, as a screen reader does.
    bool grabFocus(const Node& node) {
        const QDBusMessage reply = call(node.service, node.path, "org.a11y.atspi.Component", "GrabFocus");
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // Replaces the text of an editable object (a typed answer).
    bool setText(const Node& node, const QString& text) {
        const QDBusMessage reply =
            call(node.service, node.path, "org.a11y.atspi.EditableText", "SetTextContents", {text});
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // Where the object stands on the screen.
    std::optional<QRect> extents(const Node& node) {
        const QDBusMessage reply =
            call(node.service, node.path, "org.a11y.atspi.Component", "GetExtents", {static_cast<uint>(0)});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        int x = 0, y = 0, w = 0, h = 0;
        arg.beginStructure();
        arg >> x >> y >> w >> h;
        arg.endStructure();
        return QRect(x, y, w, h);
    }

    // The desktop's device event controller: the pointer moved to a point of the screen, and a key
    // (an X key code) pressed or released. On a display without a window manager the keys go to the
    // window under the pointer.
    bool movePointer(QPoint at) {
        const QDBusMessage reply =
            call(kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
                 "GenerateMouseEvent", {at.x(), at.y(), QString("abs")});
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    bool key(int keycode, bool press) {
        const QDBusMessage reply =
            call(kRegistryService, kDeviceEventController, "org.a11y.atspi.DeviceEventController",
                 "GenerateKeyboardEvent", {keycode, QString(), static_cast<uint>(press ? 0 : 1)});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Any other call on the accessibility bus (the registry's device events, a text's contents, ...).
    QDBusMessage callMethod(const QString& service, const QString& path, const QString& interface,
                            const QString& method, const QVariantList& args = {}) {
        return call(service, path, interface, method, args);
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

    Node describeObject(const QString& service, const QString& path, const QString& window) {
        Node node;
        node.service = service;
        node.path = path;
        node.window = window;
        node.name = name(service, path);
        const QDBusMessage role = call(service, path, kAccessible, "GetRoleName");
        if (role.type() == QDBusMessage::ReplyMessage) node.role = role.arguments().value(0).toString();
        if (node.role == "text") {
            const QDBusMessage text = call(service, path, "org.a11y.atspi.Text", "GetText", {0, -1});
            if (text.type() == QDBusMessage::ReplyMessage) node.text = text.arguments().value(0).toString();
        }
        return node;
    }

    void walk(const QString& service, const QString& path, const QString& window, QList<Node>& nodes) {
        nodes.append(describeObject(service, path, window));
        for (const auto& [childService, childPath] : children(service, path))
            walk(childService, childPath, window, nodes);
    }

    QDBusConnection m_bus;
};

inline std::optional<Node> find(const QList<Node>& nodes, const QString& role, const QString& name) {
    for (const Node& n : nodes)
        if (n.role == role && n.name == name) return n;
    return std::nullopt;
}

// The names of the `count` objects of `role` that follow the first one named `name` (a row of a
// table's cells, say), or fewer when the objects end first.
inline QStringList namesAfter(const QList<Node>& nodes, const QString& role, const QString& name, int count) {
    QStringList names;
    bool found = false;
    for (const Node& n : nodes) {
        if (n.role != role) continue;
        if (found && names.size() < count) names << n.name;
        found = found || n.name == name;
    }
    return names;
}

// What each of those cells shows: a cell is named by its row and its column, then ": " and its text
// where it shows one.
inline QStringList cellTexts(const QStringList& names) {
    QStringList texts;
    for (const QString& name : names)
        texts << (name.contains(": ") ? name.section(": ", -1) : QString());
    return texts;
}

inline bool showsText(const QList<Node>& nodes, const QString& text) {
    for (const Node& n : nodes)
        if (n.role == "text" && n.text == text) return true;
    return false;
}

// One run of the real program against the simulator program, each on its own display and buses.
// Tests call skipReason() first (the tools may be missing), then start(); the helpers stop in reverse
// order when the session ends.
class E2eSession {
public:
    // Why the session cannot run here, or empty.
    static QString skipReason() {
        for (const char* tool : {"Xvfb", "dbus-daemon"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return QString::fromLatin1(tool) + " is not installed";
        if (!QFileInfo::exists(kBusLauncher)) return "the accessibility bus is not installed";
        return {};
    }
    // The same for a session under the window manager the tests use (openbox).
    static QString skipReasonWithWindowManager() {
        if (QString why = skipReason(); !why.isEmpty()) return why;
        if (QStandardPaths::findExecutable("openbox").isEmpty()) return "no window manager installed";
        return {};
    }

    // Starts the display, the buses, the simulator (with cardArgs besides its link and frame log) and
    // the program, with the stored port mapped to the simulator's link and any further settings. The
    // access codes and the database key among them belong to the installation: they go into a defaults
    // file beside a program folder of this session's own (the program and what it reads from its folder,
    // linked where the file system allows, else copied).
    // A window manager frames the program's windows (as on a desktop) when one is asked for by name
    // (one that runs the command given by --startup once it is ready, as openbox does).
    void useWindowManager(const QString& program) { m_windowManager = program; }
    // The virtual display's size (1280 x 1024 unless set).
    void useScreenSize(QSize size) { m_screenSize = size; }

    testing::AssertionResult start(const QStringList& cardArgs,
                                   const QMap<QString, QVariant>& settings = {}) {
        if (!m_tmp.isValid()) return testing::AssertionFailure() << "no temporary folder";
        const QString runtime = m_tmp.filePath("run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_RUNTIME_DIR", runtime);

        m_xvfb = std::make_unique<Helper>(
            "Xvfb",
            QStringList{"-displayfd", "1", "-screen", "0",
                        QString("%1x%2x24").arg(m_screenSize.width()).arg(m_screenSize.height()), "-nolisten",
                        "tcp", "-fbdir", m_tmp.path()},
            m_env);
        const QString display = m_xvfb->firstLine();
        if (display.isEmpty()) return testing::AssertionFailure() << "no X display";
        m_env.insert("DISPLAY", ":" + display);
        if (!m_windowManager.isEmpty()) {
            // The desktop is ready before the program starts: the window manager says so by running
            // its start-up command.
            const QString ready = m_tmp.filePath("wm-ready");
            m_wm =
                std::make_unique<Helper>(m_windowManager, QStringList{"--startup", "touch " + ready}, m_env);
            if (!waitFor([&] { return QFileInfo::exists(ready); }, 10000))
                return testing::AssertionFailure() << "the window manager did not start";
        }
        m_session = std::make_unique<Helper>(
            "dbus-daemon", QStringList{"--session", "--nofork", "--print-address=1"}, m_env);
        m_sessionAddress = m_session->firstLine();
        if (m_sessionAddress.isEmpty()) return testing::AssertionFailure() << "no session bus";
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", m_sessionAddress);
        m_launcher = std::make_unique<Helper>(kBusLauncher, QStringList{"--launch-immediately"}, m_env);
        // The accessibility bus is up before the program starts: a program that finds none at its start
        // stays invisible to it.
        QDBusConnection sessionBus = QDBusConnection::connectToBus(m_sessionAddress, busName("session"));
        QString a11yAddress;
        const bool found = waitFor(
            [&] {
                QDBusMessage m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                                "org.a11y.Bus", "GetAddress");
                const QDBusMessage reply = sessionBus.call(m, QDBus::Block, 2000);
                if (reply.type() == QDBusMessage::ReplyMessage)
                    a11yAddress = reply.arguments().value(0).toString();
                return !a11yAddress.isEmpty();
            },
            10000);
        if (!found) return testing::AssertionFailure() << "no accessibility bus";

        const QString link = linkPath();
        const QString build = testsupport::buildDir();
        m_card =
            std::make_unique<Helper>(QDir(build).filePath("trivelm-cardsim"),
                                     QStringList{"--link", link, "--log", frameLogPath()} + cardArgs, m_env);
        if (!waitFor([&] { return QFileInfo::exists(link); }, 5000))
            return testing::AssertionFailure() << "the simulator did not start";

        QString programDir = build;
        {
            QSettings ini(iniPath(), QSettings::IniFormat);
            ini.setValue("StartUp/PORT", "3");
            ini.setValue("StartUp/PortDevice", link);
            QMap<QString, QVariant> installation;
            for (auto it = settings.begin(); it != settings.end(); ++it) {
                if (it.key().startsWith("AccessCodes/") || it.key().startsWith("Database/"))
                    installation.insert(it.key(), it.value());
                else
                    ini.setValue(it.key(), it.value());
            }
            if (!installation.isEmpty()) {
                programDir = m_tmp.filePath("program");
                if (!placeProgram(build, programDir, installation))
                    return testing::AssertionFailure() << "the program could not be placed in " << programDir.toStdString();
            }
        }

        QProcessEnvironment appEnv = m_env;
        appEnv.insert("XDG_CONFIG_HOME", m_tmp.filePath("config"));
        appEnv.insert("QT_QPA_PLATFORM", "xcb");
        appEnv.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        // In a sanitizer build a report ends the program with a code of its own, so that one it makes
        // after the test's last look (or on its way out) still fails the test.
        for (const char* options : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const QString given = appEnv.value(options);
            appEnv.insert(options, (given.isEmpty() ? QString() : given + ':') +
                                       QString("exitcode=%1").arg(kSanitizerExitCode));
        }
        // The program logs the pointer's presses and releases as its windows receive them: the tests' input
        // waits until a click has arrived whole (e2e_input.h).
        const QString rules = appEnv.value("QT_LOGGING_RULES");
        appEnv.insert("QT_LOGGING_RULES",
                      (rules.isEmpty() ? QString() : rules + ';') + QString::fromLatin1(kInputLogRule));
        m_app = std::make_unique<Helper>(QDir(programDir).filePath("trivelm"), QStringList{}, appEnv,
                                         programOutputPath());
        if (!m_app->process().waitForStarted(5000))
            return testing::AssertionFailure() << "the program did not start";

        m_tree =
            std::make_unique<AccessibleTree>(QDBusConnection::connectToBus(a11yAddress, busName("a11y")));
        return testing::AssertionSuccess();
    }

    ~E2eSession() {
        m_tree.reset();
        QDBusConnection::disconnectFromBus(busName("a11y"));
        QDBusConnection::disconnectFromBus(busName("session"));
        if (m_app) {
            QProcess& app = m_app->process();
            if (app.state() != QProcess::NotRunning) {
                app.terminate();
                app.waitForFinished(3000);
            }
            const QByteArray errors = programOutput();
            if (app.exitStatus() == QProcess::NormalExit && app.exitCode() == kSanitizerExitCode)
                ADD_FAILURE() << "the program stopped on a sanitizer report:\n" << errors.toStdString();
        }
        m_app.reset();
        m_card.reset();
        m_launcher.reset();
        m_session.reset();
        m_wm.reset();
        m_xvfb.reset();
    }

    // The card is unplugged at the next command the program sends it (its keep-alive's identity
    // requests are still answered): the device vanishes as that frame arrives. Returns once the
    // simulator has taken the request.
    testing::AssertionResult unplugAtNextCommand() { return askCard(SIGUSR1, "unplugging"); }
    // The card hangs up at the next frame the program sends, whatever it is (an identity request
    // included), and is there again at once: the program sees its device gone, and whatever it sends
    // afterwards reaches the card and its frame log. Returns once the simulator has taken the request.
    testing::AssertionResult hangUpAtNextFrame() { return askCard(SIGUSR2, "hanging up"); }
    // The card hangs up now, an answer it still owes included, and is there again at once, as above.
    // Returns once it has.
    testing::AssertionResult hangUpNow() { return askCard(SIGHUP, "hung up"); }

    AccessibleTree& tree() { return *m_tree; }
    QProcess& app() { return m_app->process(); }
    bool hasWindowManager() const { return !m_windowManager.isEmpty(); }
    // What the program has written to its standard error so far, from byte `from` on.
    QByteArray programOutput(qint64 from = 0) const {
        QFile f(programOutputPath());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(from)) return {};
        return f.readAll();
    }
    qint64 programOutputSize() const { return QFileInfo(programOutputPath()).size(); }
    // What the display shows now. The display keeps its picture in a file of the X window dump format
    // (big-endian header words; 32-bit pixels of the display's own byte order).
    QImage screen() const {
        QFile f(m_tmp.filePath("Xvfb_screen0"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray dump = f.readAll();
        auto word = [&](int i) { return qFromBigEndian<quint32>(dump.constData() + 4 * i); };
        if (dump.size() < 100 || word(11) != 32) return {};
        const quint32 headerSize = word(0), width = word(4), height = word(5), bytesPerLine = word(12),
                      colours = word(19);
        const qint64 pixels = headerSize + 12 * qint64(colours);
        if (dump.size() < pixels + qint64(bytesPerLine) * height) return {};
        return QImage(reinterpret_cast<const uchar*>(dump.constData() + pixels), int(width), int(height),
                      int(bytesPerLine), QImage::Format_RGB32)
            .copy();
    }

    QString iniPath() const { return QDir(m_tmp.filePath("config")).filePath("Trivelm/Trivelm.ini"); }
    // The program of the build and the files it reads from its folder, in folder, with the build's
    // defaults file changed by installation.
    static bool placeProgram(const QString& build, const QString& folder, const QMap<QString, QVariant>& installation) {
        if (!QDir().mkpath(folder)) return false;
        const QStringList besides{"trivelm", "*.ICO", "*.svg", "*.bmp", "*.MDB", "trivelm-defaults.ini"};
        for (const QString& name : QDir(build).entryList(besides, QDir::Files)) {
            const QString from = QDir(build).filePath(name), to = QDir(folder).filePath(name);
            // A hard link: the program finds its folder through the name it was started by, which a
            // symbolic link would resolve back to the build's.
            const bool linked = name != "trivelm-defaults.ini" &&
                                ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
            if (!linked && !QFile::copy(from, to)) return false;
        }
        QFile::setPermissions(QDir(folder).filePath("trivelm-defaults.ini"), QFile::ReadOwner | QFile::WriteOwner);
        QSettings defaults(QDir(folder).filePath("trivelm-defaults.ini"), QSettings::IniFormat);
        for (auto it = installation.begin(); it != installation.end(); ++it)
            defaults.setValue(it.key(), it.value());
        defaults.sync();
        return defaults.status() == QSettings::NoError;
    }
    QString frameLogPath() const { return m_tmp.filePath("frames.log"); }
    QString programOutputPath() const { return m_tmp.filePath("program.err"); }
    // Where the simulator publishes its device, the port the program uses.
    QString linkPath() const { return m_tmp.filePath("card"); }
    // The frames the simulator received so far, one line each.
    QList<QByteArray> frames() const {
        QFile f(frameLogPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    // Waits until the program shows a connected card (a slow start included); nodes holds the last look.
    // It gives up before the test watchdog's 45 s, so that a start that never connects says why.
    testing::AssertionResult waitUntilConnected(QList<Node>& nodes) {
        if (waitForNodes(
                nodes, [](const QList<Node>& n) { return find(n, "push button", "Connected").has_value(); },
                40000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "no connected card; program " << (app().state() == QProcess::Running ? "running" : "ended")
               << ", output: " << programOutput().toStdString() << ", objects seen: " << nodes.size();
    }

    // Waits until the program offers the menu item of that name; nodes holds the last look.
    testing::AssertionResult waitForMenuItem(QList<Node>& nodes, const QString& name, int timeoutMs = 10000) {
        if (waitForNodes(
                nodes, [&](const QList<Node>& n) { return find(n, "menu item", name).has_value(); },
                timeoutMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no \"" << name.toStdString() << "\" item";
    }

    // Waits until the program's objects satisfy done; nodes holds the last look.
    bool waitForNodes(QList<Node>& nodes, const std::function<bool(const QList<Node>&)>& done, int timeoutMs,
                      const QString& appName = "Trivelm") {
        return waitFor(
            [&] {
                nodes = m_tree->nodesOf(appName);
                return done(nodes);
            },
            timeoutMs);
    }

private:
    // Signals the simulator and waits until it says it has taken the request.
    testing::AssertionResult askCard(int signal, const QString& taken) {
        if (::kill(static_cast<pid_t>(m_card->process().processId()), signal) != 0)
            return testing::AssertionFailure() << "the simulator is not running";
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (m_card->firstLine(5000 - static_cast<int>(t.elapsed())) == taken)
                return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "the simulator did not take the request";
    }

    QString busName(const char* what) const {
        return QString("e2e-%1-%2").arg(QString::fromLatin1(what)).arg(reinterpret_cast<quintptr>(this));
    }

    QTemporaryDir m_tmp;
    QProcessEnvironment m_env;
    QString m_sessionAddress;
    QString m_windowManager;
    QSize m_screenSize{1280, 1024};
    std::unique_ptr<Helper> m_xvfb, m_wm, m_session, m_launcher, m_card, m_app;
    std::unique_ptr<AccessibleTree> m_tree;
};

} // namespace e2e
