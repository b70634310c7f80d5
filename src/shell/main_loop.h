#pragma once

// The program's main loop: Qt's event loop plus a service timer. A service pass stands for the
// passes of the card's service loop: while a card is connected it serves a pending sync request of
// the main window or counts idle services, and after more than 300 idle services without card traffic
// it checks that the card is still there (the keep-alive). One idle service stands for 33 ms.
// The loop stands still while an operation runs: no pass serves inside its pauses, reply waits or
// boxes. Every card exchange starts the idle count again, so a keep-alive comes only after about 10 s
// without any exchange.
// The loop's own card work (the keep-alive, a Check Sync cycle) waits in no loop of its own: its
// exchanges run in the background (device_link.h), each step resumed from the program's event loop, so
// whatever the user does meanwhile starts as at any idle moment; an operation's first exchange then
// waits for the work to end. Exit ends the work where it stands. Its code runs between two of its steps, each
// resumed from the event loop, where anything may have happened meanwhile: it keeps no pointer to a
// window or a control across a step; it reaches them through the main window, which outlives the loop
// and its work, looking each control up again after the step it follows.
// Nothing spins, and the program wakes only for work: no passes while no card is connected; while a
// card is idle, a pass counts the idle services from the time that passed since the last pass or
// exchange, and the next one comes when the keep-alive is due; a sync request or a new connection
// brings the pace of one pass every 33 ms back at once.

#include "device_link.h"
#include "link_task.h"
#include "sync_display.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QEventLoop;

namespace shell {

class ProgramWindow;

class MainLoop : public QObject {
    Q_OBJECT
public:
    static constexpr int kServiceIntervalMs = 33;
    // Idle services without card traffic before a keep-alive runs (it runs when the count is above this).
    static constexpr int kIdleServicesBeforeKeepAlive = 300;

    explicit MainLoop(ProgramWindow& window, int serviceIntervalMs = kServiceIntervalMs,
                      QObject* parent = nullptr);
    ~MainLoop() override;

    // Runs until Exit is requested: the program's event loop.
    void run();
    // Start-up has ended (it may end before the loop runs, or in it): the passes begin.
    void startUpEnded();
    // One service pass that counts one idle service. Skipped while a card exchange, an operation or the
    // loop's own card work runs; the work it starts goes on in the background.
    void serviceTick() { serve(1); }
    // Whether the loop's own card work (a keep-alive, a Check Sync cycle) runs.
    bool workRunning() const { return m_inService; }

    int serviceInterval() const { return m_interval; }
    // Whether a pass is planned (the timer runs), and in how many ms.
    bool passPlanned() const { return m_timer.isActive(); }
    int nextPassInMs() const { return m_timer.interval(); }

private:
    // Whether an operation runs (its input hold stands), or a loop nested in the loop's own (a test's).
    bool operationRuns() const;
    // Whether the card is busy now: a pass waits for the next tick.
    bool busy() const;
    // The time since the last pass or the last card exchange, whichever came later.
    qint64 idleMs() const;
    void serve(int idleServices);
    void timerPass();
    // Plans the next pass, or none while no card is connected or the loop's work runs.
    void plan();
    // Passes resume their 33 ms pace, or stop while no card is connected.
    void wake();
    // The loop's own card work: a Check Sync cycle (sync) or a keep-alive. Its exchanges handle their
    // own failures.
    cardlink::LinkTask<void> work(bool sync);
    void workEnded();
    cardlink::LinkTask<void> syncCycle(cardlink::DeviceLink::BackgroundWork& work);
    cardlink::LinkTask<void> keepAlive(cardlink::DeviceLink::BackgroundWork& work);
    // The lost link's state and look, and every other window closed.
    void linkLost();
    void quit();

    ProgramWindow& m_window;
    int m_interval;
    QTimer m_timer;
    QElapsedTimer m_sinceLastPass;
    QEventLoop* m_loop = nullptr;
    int m_loopLevel = 0;
    bool m_inService = false;
    cardlink::LinkTask<void> m_work;
    SyncHistory m_history;
};

} // namespace shell
