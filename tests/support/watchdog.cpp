#include "watchdog.h"

#include "call_place.h"

#include <gtest/gtest.h>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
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
    void end(bool passed) {
        const std::lock_guard lock(m_mutex);
        m_running = false;
        if (passed) m_failingSince.reset();
        m_changed.notify_all();
    }
    // A check of the running test failed: the program's failing time runs from the first failure that
    // no passing test has followed.
    void failed() {
        const std::lock_guard lock(m_mutex);
        if (!m_failingSince) m_failingSince = Clock::now();
        m_changed.notify_all();
    }

private:
    Watchdog() : m_limit(limit()), m_failingLimit(failingLimit(m_limit)), m_mainThread(pthread_self()) {
        // Loads the unwinder now, not first inside the signal handler.
        void* frames[1];
        backtrace(frames, 1);
        struct sigaction action {};
        action.sa_handler = printOwnStack;
        sigemptyset(&action.sa_mask);
        sigaction(kStackSignal, &action, nullptr);
        std::thread(&Watchdog::watch, this).detach();
    }

    static int secondsSet(const char* variable) {
        const char* set = std::getenv(variable);
        return set != nullptr ? std::atoi(set) : 0;
    }
    static std::chrono::seconds limit() {
        const int seconds = secondsSet("TRIVELM_STALL_LIMIT_S");
        return std::chrono::seconds(seconds > 0 ? seconds : kStallLimitS);
    }
    static std::chrono::seconds failingLimit(std::chrono::seconds stallLimit) {
        const int seconds = secondsSet("TRIVELM_FAILING_LIMIT_S");
        return seconds > 0 ? std::chrono::seconds(seconds) : kFailingLimitStalls * stallLimit;
    }

    void watch() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_running) {
                m_changed.wait(lock);
                continue;
            }
            const Clock::time_point stallDue = m_since + m_limit;
            const std::optional<Clock::time_point> failingDue =
                m_failingSince ? std::optional(*m_failingSince + m_failingLimit) : std::nullopt;
            if (m_changed.wait_until(lock, failingDue ? std::min(stallDue, *failingDue) : stallDue) ==
                std::cv_status::no_timeout)
                continue;
            const Clock::time_point now = Clock::now();
            if (!m_running) continue;
            if (now >= m_since + m_limit) {
                const std::string seconds = secondsSince(m_since, now);
                stop(lock, "went on neither to its end nor to a step for " + seconds + ": it cannot go on",
                     "after " + seconds + " without progress");
            }
            if (m_failingSince && now >= *m_failingSince + m_failingLimit) {
                const std::string seconds = secondsSince(*m_failingSince, now);
                stop(lock,
                     "is still running " + seconds + " after a check failed, with no test passed since: the "
                     "tests keep failing",
                     seconds + " after a check failed");
            }
        }
    }

    static std::string secondsSince(Clock::time_point since, Clock::time_point now) {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - since).count()) + " s";
    }

    // Ends the program for the running test, saying why and where its main thread stood.
    [[noreturn]] void stop(std::unique_lock<std::mutex>& lock, const std::string& why, const std::string& stopped) {
        const std::string test = m_test;
        const std::string step = m_step.empty() ? std::string("none (its start)") : m_step;
        lock.unlock();
        std::fflush(stdout);
        std::fprintf(stderr, "[ WATCHDOG ] %s %s.\n[ WATCHDOG ] its last step: %s\n", test.c_str(), why.c_str(),
                     step.c_str());
        std::fflush(stderr);
        pthread_kill(m_mainThread, kStackSignal);
        const Clock::time_point giveUp = Clock::now() + kStackTime;
        while (!g_stackPrinted && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::fprintf(stderr, "[  FAILED  ] %s (stopped by the watchdog %s)\n", test.c_str(), stopped.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }

    const std::chrono::seconds m_limit;
    const std::chrono::seconds m_failingLimit;
    const pthread_t m_mainThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_test;
    std::string m_step;
    Clock::time_point m_since;
    std::optional<Clock::time_point> m_failingSince;
    bool m_running = false;
};

// Follows gtest's tests: each begins and ends the watched stretch, and its failed checks and its end
// as passed tell whether the tests keep failing.
class FollowTests : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        Watchdog::instance().begin(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed()) Watchdog::instance().failed();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        Watchdog::instance().end(test.result() != nullptr && test.result()->Passed());
    }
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
