#include "main_loop.h"

#include "command_gate.h"
#include "connection.h"
#include "device_link.h"
#include "module_state.h"
#include "operation.h"
#include "program_window.h"
#include "register_chips.h"
#include "shell_state.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <exception>

namespace shell {

namespace {

// Pause after a sync cycle before the next service.
constexpr int kAfterSyncMs = 100;

} // namespace

MainLoop::MainLoop(ProgramWindow& window, int serviceIntervalMs, QObject* parent)
    : QObject(parent), m_window(window), m_interval(serviceIntervalMs) {
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MainLoop::timerPass);
    connect(&m_window, &ProgramWindow::exitRequested, this, &MainLoop::quit);
    connect(&m_window, &ProgramWindow::servicesChanged, this, &MainLoop::wake);
}

MainLoop::~MainLoop() {
    m_work.reset();
}

void MainLoop::run() {
    if (cardlink::state().ExitRequested) return;
    QEventLoop loop;
    m_loop = &loop;
    // The level of the loop's own passes; a deeper one runs inside a handler.
    m_loopLevel = QThread::currentThread()->loopLevel() + 1;
    m_sinceLastPass.start();
    plan();
    loop.exec();
    m_timer.stop();
    m_loop = nullptr;
}

void MainLoop::startUpEnded() {
    if (m_loop == nullptr) return;
    m_sinceLastPass.restart();
    plan();
}

void MainLoop::quit() {
    // Exit ends the loop's work where it stands.
    if (cardlink::deviceLink().backgroundWorkSuspended()) {
        m_work.reset();
        m_inService = false;
    }
    if (m_loop == nullptr) return;
    // The loop ends once no operation runs: the one that asked (Exit closes the port), or one that the
    // closing of every window ends at its next step.
    if (Operation* op = Operation::running()) {
        connect(op, &QObject::destroyed, this, &MainLoop::quit, Qt::UniqueConnection);
        return;
    }
    m_loop->quit();
}

void MainLoop::wake() {
    if (m_loop == nullptr) return;
    if (!cardlink::state().Connected) {
        m_timer.stop();
        return;
    }
    if (!m_timer.isActive() || m_timer.remainingTime() > m_interval) {
        m_sinceLastPass.restart();
        m_timer.start(m_interval);
    }
}

bool MainLoop::operationRuns() const {
    // An operation holds input for its whole run. Under a box it waits for, the loop serves only where
    // it does not run itself (the tests that drive windows without it); a loop nested in its own is a
    // test's, in which an operation runs.
    const bool operationsBox = static_cast<bool>(cardlink::inputLetThrough());
    if (cardlink::inputHeld() && !operationsBox) return true;
    return m_loop != nullptr && (operationsBox || QThread::currentThread()->loopLevel() > m_loopLevel);
}

bool MainLoop::busy() const {
    return m_inService || cardlink::deviceLink().exchangeRunning() || operationRuns();
}

qint64 MainLoop::idleMs() const {
    return std::min(m_sinceLastPass.elapsed(), cardlink::deviceLink().msSinceLastExchange());
}

void MainLoop::timerPass() {
    if (busy()) {
        // A handler or an exchange runs: look again at the pace of the passes.
        m_timer.start(m_interval);
        return;
    }
    // The idle services that the time since the last pass or exchange stands for.
    const qint64 elapsed = idleMs();
    m_sinceLastPass.restart();
    serve(static_cast<int>(
        std::clamp<qint64>((elapsed + m_interval / 2) / m_interval, 1, kIdleServicesBeforeKeepAlive + 1)));
    plan();
}

void MainLoop::plan() {
    const cardlink::ModuleState& st = cardlink::state();
    if (st.ExitRequested || m_loop == nullptr) return;
    // The work's end plans the next pass.
    if (!st.Connected || m_inService) {
        m_timer.stop();
        return;
    }
    int next = m_interval;
    // Idle: sleep until the keep-alive is due (a window's card traffic meanwhile only postpones it).
    if (shellState().SyncRequest == 0 && !busy()) {
        const int services = std::clamp(kIdleServicesBeforeKeepAlive + 1 - cardlink::deviceLink().idleTicks(),
                                        1, kIdleServicesBeforeKeepAlive + 1);
        // The idle time since the last pass or exchange already counts towards the next one.
        next = static_cast<int>(std::max<qint64>(m_interval, services * m_interval - idleMs()));
    }
    m_timer.start(next);
}

void MainLoop::serve(int idleServices) {
    cardlink::ModuleState& st = cardlink::state();
    if (st.ExitRequested) {
        quit();
        return;
    }
    if (!st.Connected) return;
    // An exchange, a handler or the loop's own work is running (a window's handler talks to the card, or
    // waits between its exchanges): this pass waits for the next tick.
    if (busy()) return;
    // The loop's own work: it starts only while no handler runs, and the main window outlives the loop.
    cardlink::DeviceLink& link = cardlink::deviceLink();
    const auto start = [this, &link](bool sync) {
        m_inService = true;
        m_work = link.startWork([this, sync] { return work(sync); });
    };
    if (shellState().SyncRequest != 0) {
        start(true);
    } else {
        // An idle service. The program sleeps in the event loop between ticks, so the short sleep that
        // throttled a spinning loop has nothing left to do here.
        const bool keepAlive = link.idleTicks() > kIdleServicesBeforeKeepAlive;
        if (keepAlive) start(false);
        // The keep-alive starts the count again: the idle time a late pass stands for went before it, so
        // only this pass counts after it.
        link.setIdleTicks(link.idleTicks() + (keepAlive ? 1 : idleServices));
    }
    if (m_inService) m_work.whenEnded([this] { workEnded(); });
}

cardlink::LinkTask<void> MainLoop::work(bool sync) {
    cardlink::DeviceLink::BackgroundWork background(cardlink::deviceLink());
    if (sync)
        co_await syncCycle(background);
    else
        co_await keepAlive(background);
}

void MainLoop::workEnded() {
    // The work's exchanges handle every failure of the link themselves: an exception that ended it is a
    // fault of the program, told, and the work counts as ended.
    if (const std::exception_ptr error = m_work.endedWith())
        qCritical("The main loop's card work ended with an exception: %s", qUtf8Printable(cardlink::describeException(error)));
    m_inService = false;
    // A close kept while its loss path waited may be carried out now.
    runKeptClosesSoon();
    if (cardlink::state().ExitRequested) {
        quit();
        return;
    }
    plan();
}

cardlink::LinkTask<void> MainLoop::syncCycle(cardlink::DeviceLink::BackgroundWork& work) {
    cardlink::ModuleState& st = cardlink::state();
    cardlink::deviceLink().setIdleTicks(0);
    m_window.setSyncLamp(true);

    st.CardParams = (co_await work.ReadParameters(cardlink::kWholeParameterBlock)).data;
    const SyncTexts texts = syncTexts(st.CardParams, m_history);
    if (texts.vertical == QLatin1String(kZeroSync)) co_await work.pause(1);
    m_window.syncVerticalBox()->setText(texts.vertical);
    if (texts.horizontal == QLatin1String(kZeroSync)) co_await work.pause(1);
    m_window.syncHorizontalBox()->setText(texts.horizontal);

    // Nothing more goes to the card once the parameter read has lost it: the work's connection has ended.
    if (texts.horizontal != QLatin1String(kZeroSync)) {
        // The transmitter's second bank, registers 32h to 3Dh.
        constexpr const cardlink::RegisterChip& chip = cardlink::kTransmitterChip;
        const cardlink::ReadReply registers = co_await work.ReadRegisters(chip.selector, chip.secondReadCount);
        m_window.syncHorizontalBox()->setText(activeResolutionText(registers.data.left(chip.secondLength)));
    }

    co_await work.pause(kAfterSyncMs);
    if (shellState().SyncRequest == 1) shellState().SyncRequest = 0;
    m_window.setSyncLamp(false);
    // A link lost during the cycle has left the button disabled with its look.
    if (st.Connected) m_window.syncButton()->setEnabled(true);
}

cardlink::LinkTask<void> MainLoop::keepAlive(cardlink::DeviceLink::BackgroundWork& work) {
    cardlink::DeviceLink& link = cardlink::deviceLink();
    link.setIdleTicks(0);
    if (co_await work.IsCardConnected()) co_return;
    if (link.portRetry()) {
        // An exchange found the port busy since the last check: this failure is forgiven once.
        link.setPortRetry(false);
        co_return;
    }
    linkLost();
}

void MainLoop::linkLost() {
    cardlink::endConnection();
    m_window.showCardLook(ProgramWindow::CardLook::Lost);
    cardlink::state().Connected = false;
    m_window.setSyncLamp(false);
    m_window.closeOtherWindows();
}

} // namespace shell
