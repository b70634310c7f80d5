#pragma once

// What the timing tools run by hand (not tests) share: their start-up against the card simulator with
// settings of their own, a real clock that adds up its pauses, and a watch on a window's repainting.

#include "device_link.h"
#include "frmStart.h"
#include "link_clock.h"
#include "measuring_clock.h"
#include "program.h"
#include "termios_transport.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QTemporaryDir;
class QWidget;

namespace cardsim {
class CardSimulator;
}

namespace timingtool {

using cardlink::MeasuringClock;

// Asks a widget to repaint at a steady interval and notes, from start() on, when it paints and when
// each repaint was asked for.
class RepaintWatch : public QObject {
public:
    RepaintWatch(QWidget* widget, int everyMs);
    // Starts the clock and the asking.
    void start();
    // Stops the asking and the watching.
    void stop();

    QElapsedTimer clock;
    QList<qint64> paints;
    QList<qint64> requests;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    int m_everyMs;
    QTimer m_repaint;
};

// The largest gap between two neighbouring times (in any order); 0 for fewer than two.
qint64 largestGap(QList<qint64> times);

// Settings of its own: the user's real settings are never read or written. Call it before the
// application is made; it also picks the offscreen platform unless one is set.
void useOwnSettings(const QTemporaryDir& home);

// The seconds per run from the first argument (at least one), `fallback` without it.
int secondsArgument(int argc, char** argv, int fallback);

// Handles events for the given time.
void runFor(int ms);

// Starts the simulator (its link at `linkPath`, a place of its own when empty); says why on stderr
// and returns false when it cannot.
bool startSimulator(cardsim::CardSimulator& sim, const QString& linkPath = QString());

// Readies the whole program for a run in `home` against the simulator's device at `devicePath`: the
// program's name, its defaults with that device as the port (and the database key of the defaults shipped in
// `shippedDefaultsDir` when given), port 3 chosen, messages answered without a user, and frmStart as the
// main window the program makes.
void prepareProgram(const QTemporaryDir& home, const QString& devicePath,
                    const QString& shippedDefaultsDir = QString());

// The program's options for a run in `home` with that database, timed by `clock`.
shell::ProgramOptions programOptions(const QTemporaryDir& home, const QString& databasePath,
                                     cardlink::LinkClock& clock);

// Starts the program up; says so on stderr and returns false when it found no card or no database.
bool startProgram(shell::Program& program);
// The main window of a program that has started up.
mainwindow::frmStart& mainWindow(shell::Program& program);

// A real-time link to the simulator's device, the program's link to a connected card while it lives.
class DirectLink {
public:
    explicit DirectLink(const cardsim::CardSimulator& sim);
    ~DirectLink();
    DirectLink(const DirectLink&) = delete;
    DirectLink& operator=(const DirectLink&) = delete;

    cardlink::DeviceLink& link() { return m_link; }

private:
    cardlink::TermiosTransport m_transport;
    cardlink::RealClock m_clock;
    cardlink::DeviceLink m_link;
};

} // namespace timingtool
