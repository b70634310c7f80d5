/*
 * Runs the real program in a test against the card simulator. SetUp resets the shell's shared
 * state and dialogs, starts the simulator inside a temporary folder, and writes that folder's
 * defaults file: the shipped database key, this test's own hashed access codes, and a PortDevice
 * that names the simulator. startProgram must come after any storeDefault or storeUserSetting
 * calls; it builds the Program on that folder and waits until the start-up operation ends. The
 * query helpers look for a QAction of the name first, then a widget. PointerWatch samples the
 * override cursor on a 5 ms timer.
 */
#include "program_fixture.h"

#include "dialogs.h"
#include "main_loop.h"
#include "main_window_maker.h"
#include "module_state.h"
#include "settings_store.h"
#include "shell_state.h"
#include "test_support.h"
#include "watchdog.h"
#include "window_registry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace testsupport {

namespace {

// Gives "salt:hex", where hex is the SHA-256 of the salt followed by the code. This is the form
// the settings store compares an entered code against.
QString hashed(const QByteArray& salt, const QByteArray& code) {
    return QString::fromLatin1(salt + ':' +
                               QCryptographicHash::hash(salt + code, QCryptographicHash::Sha256).toHex());
}

} // namespace

PointerWatch::PointerWatch() {
    m_since.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    m_timer.start(5);
    // Takes one sample at once, so the list is never empty and its first entry is at about 0 ms.
    look();
}

void PointerWatch::look() {
    m_looks.append({m_since.elapsed(), busyNow()});
}

bool PointerWatch::busyNow() {
    const QCursor* pointer = QGuiApplication::overrideCursor();
    return pointer != nullptr && pointer->shape() == Qt::WaitCursor;
}

// Gives the time of the first busy sample. It gives -1 when no sample was busy, including when the
// pointer was never overridden.
qint64 PointerWatch::firstBusyMs() const {
    for (const Look& l : m_looks)
        if (l.busy) return l.atMs;
    return -1;
}

bool PointerWatch::flickered() const {
    // Works through three phases in order. For samples normal, busy, normal, busy it returns true
    // at the fourth. Busy, busy, normal alone returns false.
    enum { NotYetBusy, Busy, NormalAgain } phase = NotYetBusy;
    for (const Look& l : m_looks) {
        if (phase == NotYetBusy && l.busy)
            phase = Busy;
        else if (phase == Busy && !l.busy)
            phase = NormalAgain;
        else if (phase == NormalAgain && l.busy)
            return true;
    }
    return false;
}

void ProgramFixture::SetUp() {
    QCoreApplication::setApplicationName(QStringLiteral("Trivelm")); // as the program names itself
    shell::resetState();
    shell::dialogs::clear();
    ASSERT_TRUE(dir.isValid());
    // The simulator's link lives in the temporary folder, so every test gets its own link.
    ASSERT_TRUE(sim.start(dir.filePath(QStringLiteral("card")))) << sim.errorString().toStdString();

    // The shipped database opens with the shipped key; everything else is this test's own.
    const QString shipped = QDir(buildDir()).filePath(QString::fromLatin1(shell::kDefaultsFileName));
    // Only the key is copied from the shipped file, so the shipped database opens while the codes
    // stay the test's own.
    const QString key =
        QSettings(shipped, QSettings::IniFormat).value(QStringLiteral("Database/Key")).toString();
    QSettings defaults(dir.filePath(QString::fromLatin1(shell::kDefaultsFileName)), QSettings::IniFormat);
    defaults.setValue(QStringLiteral("Database/Key"), key);
    defaults.setValue(QStringLiteral("AccessCodes/Service"),
                      hashed("9f3c0a51d2e847b6c19f3e2a7d4b8c60", kServiceCode));
    defaults.setValue(QStringLiteral("AccessCodes/Full"),
                      hashed("71ab5e02c9d3f4a68b1e7c20d95a3f4b", kFullCode));
    defaults.setValue(QStringLiteral("StartUp/PortDevice"), sim.devicePath());
    defaults.sync();
    // Removing the user file means no setting carries over from an earlier test or run.
    QFile::remove(shell::SettingsStore(dir.path()).userFilePath());

    // Points the program at the shipped database in the build folder.
    databasePath = QDir(buildDir()).filePath(QStringLiteral("DBDefaults.MDB"));
    clock.pauseScale = 0.0;
    clock.timerScale = 0.1;
    clock.card = &sim;
}

void ProgramFixture::TearDown() {
    // The program is destroyed first. Its windows are then closed and deferred deletions run, all
    // before the simulator stops.
    program.reset();
    shell::windowRegistry().closeAll();
    settle();
    sim.stop();
    shell::dialogs::clear();
    shell::dialogs::setUnattended(false);
}

void ProgramFixture::storeUserSetting(const QString& section, const QString& key, const QString& value) {
    shell::SettingsStore(dir.path()).setValue(section, key, value);
}

void ProgramFixture::storeDefault(const QString& section, const QString& key, const QString& value) {
    QSettings defaults(dir.filePath(QString::fromLatin1(shell::kDefaultsFileName)), QSettings::IniFormat);
    defaults.setValue(section + QLatin1Char('/') + key, value);
}

QString ProgramFixture::userSetting(const QString& section, const QString& key) const {
    QSettings user(shell::SettingsStore(dir.path()).userFilePath(), QSettings::IniFormat);
    return user.value(section + QLatin1Char('/') + key).toString();
}

void ProgramFixture::startProgram() {
    testsupport::stepReached(QStringLiteral("the program started"));
    shell::ProgramOptions options;
    options.defaultsDir = dir.path();
    options.databasePath = databasePath;
    options.clock = &clock;
    options.serviceIntervalMs = serviceIntervalMs;
    // The main window is registered before the Program is made, since start-up makes that window.
    mainwindow::registerMainWindow();
    program = std::make_unique<shell::Program>(options);
    program->startUp();
    // A test whose operations run free has start-up's run free too. Then a pass of the events its end
    // posted, as the program's loop makes (the pointer's return among them).
    ASSERT_TRUE(testsupport::pumpUntil([] { return shell::Operation::running() == nullptr; }, 10000))
        << "start-up did not end";
    // One extra pass runs the events that start-up's end posted; without it a test could still see
    // the busy pointer.
    QCoreApplication::processEvents();
}

bool ProgramFixture::shown(const char* name) {
    if (auto* a = window().findChild<QAction*>(QString::fromLatin1(name))) return a->isVisible();
    QWidget* w = child<QWidget>(name);
    return w != nullptr && w->isVisibleTo(&window());
}

bool ProgramFixture::enabled(const char* name) {
    if (auto* a = window().findChild<QAction*>(QString::fromLatin1(name))) {
        // A hidden action reads as disabled; what it would be when shown is what the window set.
        if (a->isVisible()) return a->isEnabled();
        // The action is hidden again straight after reading, so the window's state stays as the
        // program set it.
        a->setVisible(true);
        const bool e = a->isEnabled();
        a->setVisible(false);
        return e;
    }
    QWidget* w = child<QWidget>(name);
    return w != nullptr && w->isEnabled();
}

QString ProgramFixture::text(const char* name) {
    if (auto* a = window().findChild<QAction*>(QString::fromLatin1(name))) return a->text();
    QObject* o = child<QObject>(name);
    // Reading the "text" property covers labels, line edits and buttons alike. A missing child or
    // property reads as an empty string.
    return o == nullptr ? QString() : o->property("text").toString();
}

void ProgramFixture::connectOnPort(const QString& portText) {
    child<QLineEdit>("txtCom")->setText(portText);
    child<QPushButton>("cmdConnect")->click();
}

void ProgramFixture::tick(int passes) {
    for (int i = 0; i < passes; ++i) {
        // Each pass is driven directly, not left to the loop's timer. It then waits up to 30 s for
        // its background card work to finish.
        program->mainLoop().serviceTick();
        // The loop's own card work goes on in the background: the pass ends with it.
        ASSERT_TRUE(testsupport::pumpUntil([this] { return !program->mainLoop().workRunning(); }, 30000))
            << "the main loop's card work did not end";
    }
}

void ProgramFixture::settle() {
    testsupport::settle();
}

QStringList ProgramFixture::commandsReceived() const {
    QStringList commands;
    for (const cardsim::FrameRecord& f : sim.frames())
        if (!f.dropped) commands << QString::fromLatin1(f.bytes.left(4));
    return commands;
}

} // namespace testsupport
