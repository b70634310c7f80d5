#pragma once

// The program's main loop: Qt's event loop plus a service timer. Each tick of the timer stands for
// one service pass of the card: while a card is connected it serves a pending sync request of the
// main window or counts one idle service, and after more than 300 idle services without card traffic
// it checks that the card is still there (the keep-alive). Nothing spins: between ticks the program
// sleeps in the event loop.

#include "sync_display.h"

#include <QObject>
#include <QTimer>

class QEventLoop;

namespace cardlink {
struct LinkError;
}

namespace shell {

class frmStart;

// While one stands, the main loop's services wait: a menu handler that runs several card exchanges,
// or opens a window that reads the card, holds them so that no sync cycle or keep-alive slips in
// between its exchanges (the handler runs to its end before the loop goes on).
class ServiceHold {
public:
    ServiceHold();
    ~ServiceHold();
    ServiceHold(const ServiceHold&) = delete;
    ServiceHold& operator=(const ServiceHold&) = delete;
    static bool held();
};

class MainLoop : public QObject {
    Q_OBJECT
public:
    static constexpr int kServiceIntervalMs = 33;
    // Idle services without card traffic before a keep-alive runs (it runs when the count is above this).
    static constexpr int kIdleServicesBeforeKeepAlive = 300;

    explicit MainLoop(frmStart& window, int serviceIntervalMs = kServiceIntervalMs,
                      QObject* parent = nullptr);
    ~MainLoop() override;

    // Runs until Exit is requested.
    void run();
    // One service pass. Skipped while a card exchange or another service runs.
    void serviceTick();

    int serviceInterval() const { return m_timer.interval(); }
    const SyncHistory& syncHistory() const { return m_history; }

private:
    void syncCycle();
    void keepAlive();
    void linkLost();
    void handleError(const cardlink::LinkError& error);
    void pause(int ms);
    void quit();

    frmStart& m_window;
    QTimer m_timer;
    QEventLoop* m_loop = nullptr;
    bool m_inService = false;
    SyncHistory m_history;
};

} // namespace shell
