#include "watchdog.h"

#include "call_place.h"

#include <gtest/gtest.h>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The signal that has the main thread print its own stack.
const int kStackSignal = SIGRTMIN + 5;
// How long the main thread may take to print its stack (addr2line reads the test program's debugging
// information) before the program ends without the rest.
constexpr auto kStackTime = std::chrono::seconds(25);

std::atomic<bool> g_stackPrinted{false};

void writeOut(const char* text) {
    // Best effort: the program ends right after.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::char_traits<char>::length(text));
}

// Runs on the main thread, wherever it stood: its stack raw (safe in a signal handler), then the
// program's own functions with their files and lines (not safe there, but the program ends anyway and
// the watchdog does not wait for it past kStackTime). It never returns: the main thread stays where it
// stood until the program ends.
void printOwnStack(int) {
    writeOut("[ WATCHDOG ] the main thread's stack:\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    writeOut("[ WATCHDOG ] the program's own functions on it, innermost first:\n");
    const QByteArray own = cardlink::describeCallStack(cardlink::ownCallStack(0, 40)).toLocal8Bit();
    writeOut(own.constData());
    writeOut("\n");
    g_stackPrinted = true;
    for (;;)
        ::pause();
}

class Watchdog {
public:
    static Watchdog& instance() {
        static Watchdog* watchdog = new Watchdog; // never destroyed: its thread runs to the program's end
        return *watchdog;
    }

    void begin(std::string test) {
        const std::lock_guard lock(m_mutex);
        m_test = std::move(test);
        m_step.clear();
        m_since = Clock::now();
        m_running = true;
        m_changed.notify_all();
    }
    void step(std::string step) {
        const std::lock_guard lock(m_mutex);
        m_step = std::move(step);
        m_since = Clock::now();
        m_changed.notify_all();
    }
    void end() {
        const std::lock_guard lock(m_mutex);
        m_running = false;
        m_changed.notify_all();
    }

private:
    Watchdog() : m_limit(limit()), m_mainThread(pthread_self()) {
        // Loads the unwinder now, not first inside the signal handler.
        void* frames[1];
        backtrace(frames, 1);
        struct sigaction action {};
        action.sa_handler = printOwnStack;
        sigemptyset(&action.sa_mask);
        sigaction(kStackSignal, &action, nullptr);
        std::thread(&Watchdog::watch, this).detach();
    }

    static std::chrono::seconds limit() {
        const char* set = std::getenv("TRIVELM_STALL_LIMIT_S");
        const int seconds = set != nullptr ? std::atoi(set) : 0;
        return std::chrono::seconds(seconds > 0 ? seconds : kStallLimitS);
    }

    void watch() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_running) {
                m_changed.wait(lock);
                continue;
            }
            const Clock::time_point due = m_since + m_limit;
            if (m_changed.wait_until(lock, due) == std::cv_status::no_timeout || Clock::now() < m_since + m_limit)
                continue;
            stalled(lock);
        }
    }

    [[noreturn]] void stalled(std::unique_lock<std::mutex>& lock) {
        const std::string test = m_test;
        const std::string step = m_step.empty() ? std::string("none (its start)") : m_step;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_since).count();
        lock.unlock();
        std::fflush(stdout);
        std::fprintf(stderr,
                     "[ WATCHDOG ] %s went on neither to its end nor to a step for %lld s: it cannot go on.\n"
                     "[ WATCHDOG ] its last step: %s\n",
                     test.c_str(), static_cast<long long>(seconds), step.c_str());
        std::fflush(stderr);
        pthread_kill(m_mainThread, kStackSignal);
        const Clock::time_point giveUp = Clock::now() + kStackTime;
        while (!g_stackPrinted && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::fprintf(stderr, "[  FAILED  ] %s (stopped by the watchdog after %lld s without progress)\n",
                     test.c_str(), static_cast<long long>(seconds));
        std::fflush(stderr);
        std::_Exit(1);
    }

    const std::chrono::seconds m_limit;
    const pthread_t m_mainThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_test;
    std::string m_step;
    Clock::time_point m_since;
    bool m_running = false;
};

// Follows gtest's tests: each begins and ends the watched stretch.
class FollowTests : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        Watchdog::instance().begin(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { Watchdog::instance().end(); }
};

} // namespace

void startWatchdog() {
    Watchdog::instance();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FollowTests);
}

void stepReached(const QString& step) {
    Watchdog::instance().step(step.toStdString());
}

} // namespace testsupport
