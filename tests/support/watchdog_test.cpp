// The test programs' watchdog: a test that sits in a wait that never ends fails soon after its limit,
// naming itself, its last step and where its main thread stood; a program whose cases keep failing, each
// after a long wait, ends soon after its failing limit, while a test that passes gives it its time back.

#include "test_support.h"
#include "watchdog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <poll.h>

namespace {

// A wait that never ends, as a port whose answer never comes.
[[gnu::noinline]] void waitForAnAnswerThatNeverComes() {
    for (;;)
        ::poll(nullptr, 0, 1000);
}

} // namespace

// Run only by the test below, in a program of its own.
TEST(WatchdogStall, sitsInPoll) {
    if (qEnvironmentVariableIsEmpty("TRIVELM_WATCHDOG_STALL")) GTEST_SKIP() << "run by WatchdogTest";
    testsupport::stepReached(QStringLiteral("the second run"));
    waitForAnAnswerThatNeverComes();
    ADD_FAILURE() << "the wait ended";
}

// Run only by the test below, in a program of their own and in this order: a failed test, a passing
// one, a healthy test that lasts longer than the failing limit, and one whose 30 cases fail one by one,
// each after a wait of 0.8 s, each begun as a step.
namespace {
bool runByWatchdogTest() {
    return !qEnvironmentVariableIsEmpty("TRIVELM_WATCHDOG_FAILING");
}
} // namespace

TEST(WatchdogFailing, failsAtOnce) {
    if (!runByWatchdogTest()) GTEST_SKIP() << "run by WatchdogTest";
    ADD_FAILURE() << "the first failure";
}

TEST(WatchdogFailing, passes) {
    if (!runByWatchdogTest()) GTEST_SKIP() << "run by WatchdogTest";
}

TEST(WatchdogFailing, runsLongerThanTheFailingLimitAndPasses) {
    if (!runByWatchdogTest()) GTEST_SKIP() << "run by WatchdogTest";
    for (int i = 1; i <= 8; ++i) {
        testsupport::stepReached(QStringLiteral("healthy step %1").arg(i));
        QThread::msleep(500);
    }
}

TEST(WatchdogFailing, casesKeepFailingSlowly) {
    if (!runByWatchdogTest()) GTEST_SKIP() << "run by WatchdogTest";
    for (int i = 1; i <= 30; ++i) {
        testsupport::stepReached(QStringLiteral("case %1").arg(i));
        QThread::msleep(800);
        ADD_FAILURE() << "case " << i << "'s wait ran out";
    }
}

// Run only by the test below, in a program of their own: 12 cases that each fail after a wait of 1.5 s,
// one after another, as a suite's cases do when the card under them is gone.
class WatchdogFailingOneByOne : public ::testing::TestWithParam<int> {};

TEST_P(WatchdogFailingOneByOne, failsAfterAWait) {
    if (!runByWatchdogTest()) GTEST_SKIP() << "run by WatchdogTest";
    QThread::msleep(1500);
    ADD_FAILURE() << "case " << GetParam() << "'s wait ran out";
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchdogFailingOneByOne, ::testing::Range(0, 12));

namespace {

struct Ended {
    QString said;
    qint64 tookMs;
};

// This test program run again with the watchdog's limits set, only the tests the filter names.
Ended runAlone(const char* filter, const char* runVariable, const QMap<QString, QString>& limits) {
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(runVariable), QStringLiteral("1"));
    for (auto it = limits.begin(); it != limits.end(); ++it)
        environment.insert(it.key(), it.value());
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer took;
    took.start();
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    const bool ended = run.waitForFinished(60000);
    const QString said = QString::fromLocal8Bit(run.readAll());
    EXPECT_TRUE(ended) << "the watchdog let it run";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(run.exitCode(), 1) << said.toStdString();
    return {said, took.elapsed()};
}

} // namespace

TEST(WatchdogTest, aTestThatCannotGoOnFailsAfterItsLimitAndSaysWhereItStopped) {
    const Ended stalled = runAlone("WatchdogStall.*", "TRIVELM_WATCHDOG_STALL", {{"TRIVELM_STALL_LIMIT_S", "2"}});
    EXPECT_GE(stalled.tookMs, 2000);
    for (const char* told : {"WatchdogStall.sitsInPoll went on neither to its end nor to a step for 2 s",
                             "its last step: the second run", "waitForAnAnswerThatNeverComes",
                             "watchdog_test.cpp:", "[  FAILED  ] WatchdogStall.sitsInPoll"})
        EXPECT_TRUE(stalled.said.contains(QLatin1String(told))) << told << "\n" << stalled.said.toStdString();
}

TEST(WatchdogTest, aProgramWhoseCasesKeepFailingSlowlyEndsAfterItsFailingLimit) {
    // Stall limit 3 s, failing limit 2 s: the healthy test's 4 s after the first failure count for nothing
    // once the passing test has come between; the failing cases' would last 24 s.
    const Ended failing = runAlone("WatchdogFailing.*", "TRIVELM_WATCHDOG_FAILING",
                                   {{"TRIVELM_STALL_LIMIT_S", "3"}, {"TRIVELM_FAILING_LIMIT_S", "2"}});
    EXPECT_LT(failing.tookMs, 15000) << failing.said.toStdString();
    for (const char* told :
         {"[       OK ] WatchdogFailing.passes", "[       OK ] WatchdogFailing.runsLongerThanTheFailingLimitAndPasses",
          "WatchdogFailing.casesKeepFailingSlowly is still running 2 s after a check failed, with no test passed "
          "since: the tests keep failing",
          "its last step: case ", "[  FAILED  ] WatchdogFailing.casesKeepFailingSlowly (stopped by the watchdog"})
        EXPECT_TRUE(failing.said.contains(QLatin1String(told))) << told << "\n" << failing.said.toStdString();
}

TEST(WatchdogTest, aProgramWhoseSeparateCasesEachFailSlowlyEndsAfterItsFailingLimit) {
    // Each case ends as failed inside the failing limit of 2 s; together they would last 18 s. The first
    // ends as failed, and a later one is stopped.
    const Ended failing = runAlone("*WatchdogFailingOneByOne.*", "TRIVELM_WATCHDOG_FAILING",
                                   {{"TRIVELM_STALL_LIMIT_S", "3"}, {"TRIVELM_FAILING_LIMIT_S", "2"}});
    EXPECT_LT(failing.tookMs, 15000) << failing.said.toStdString();
    EXPECT_TRUE(failing.said.contains(
        QLatin1String("[  FAILED  ] Cases/WatchdogFailingOneByOne.failsAfterAWait/0, where GetParam() = 0 ")))
        << failing.said.toStdString();
    EXPECT_TRUE(failing.said.contains(QRegularExpression(
        "\\] Cases/WatchdogFailingOneByOne\\.failsAfterAWait/[1-9][0-9]* is still running 2 s after a check "
        "failed, with no test passed since: the tests keep failing\\.\n")))
        << failing.said.toStdString();
}
