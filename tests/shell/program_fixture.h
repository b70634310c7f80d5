#pragma once

// The program as the executable runs it, against the card simulator on a pseudo-terminal, with
// settings of its own: the default settings of a temporary folder (the test's own access codes and
// a "PortDevice" that names the simulator's link) and an empty user file. A box the test did not answer
// ahead fails it, as in every test program, unless the test meets it for real (testsupport::RealBoxes).

#include "card_simulator.h"
#include "card_test_helpers.h"
#include "frmStart.h"
#include "link_clock.h"
#include "program.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// The access codes of these tests (the shipped ones are not repeated here).
inline constexpr char kServiceCode[] = "ALPHA7";
inline constexpr char kFullCode[] = "BRAVO9";

// Watches the screen-wide pointer from its making to its end: every few milliseconds, in a handler's
// waits too, it notes whether the pointer shows busy.
class PointerWatch {
public:
    PointerWatch();
    struct Look {
        qint64 atMs; // since the watch began
        bool busy;
    };
    const QList<Look>& looks() const { return m_looks; }
    // When the pointer first showed busy, or -1.
    qint64 firstBusyMs() const;
    // Whether it showed the normal pointer again after showing busy, and then busy once more.
    bool flickered() const;
    // Whether the pointer shows busy now.
    static bool busyNow();

private:
    void look();
    QElapsedTimer m_since;
    QTimer m_timer;
    QList<Look> m_looks;
};

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an entry of the user's settings file before the program starts.
    void storeUserSetting(const QString& section, const QString& key, const QString& value);
    QString userSetting(const QString& section, const QString& key) const;
    // Writes an entry of the defaults file beside the program (the installation's: the access codes and
    // the database key are read from there only).
    void storeDefault(const QString& section, const QString& key, const QString& value);

    // Start-up as the executable does it.
    void startProgram();
    mainwindow::frmStart& window() { return dynamic_cast<mainwindow::frmStart&>(program->mainWindow()); }

    template <typename T> T* child(const char* name) {
        return namedChild<T>(&window(), QString::fromLatin1(name));
    }
    QAction* action(const char* name) { return child<QAction>(name); }
    // Whether a control or menu item would be seen if the window were.
    bool shown(const char* name);
    // Whether it is enabled (a hidden menu item: whether it would be when shown).
    bool enabled(const char* name);
    QString text(const char* name);

    // Sets the port box and clicks Connect.
    void connectOnPort(const QString& portText = QStringLiteral(" 3"));
    // Service passes of the main loop.
    void tick(int passes = 1);
    // Lets deferred closes and deletions run.
    static void settle();
    // The four command letters of every frame the simulator received, oldest first.
    QStringList commandsReceived() const;

    QTemporaryDir dir;
    QString databasePath;
    cardsim::CardSimulator sim;
    WatchedClock clock;
    // The main loop's pace (set before startProgram).
    int serviceIntervalMs = shell::ProgramOptions{}.serviceIntervalMs;
    std::unique_ptr<shell::Program> program;
};

} // namespace testsupport
