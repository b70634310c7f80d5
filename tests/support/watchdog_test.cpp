// The test programs' watchdog: a test that sits in a wait that never ends fails soon after its limit,
// naming itself, its last step and where its main thread stood.

#include "test_support.h"
#include "watchdog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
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

TEST(WatchdogTest, aTestThatCannotGoOnFailsAfterItsLimitAndSaysWhereItStopped) {
    QProcess stalled;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRIVELM_WATCHDOG_STALL"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TRIVELM_STALL_LIMIT_S"), QStringLiteral("2"));
    stalled.setProcessEnvironment(environment);
    stalled.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer took;
    took.start();
    stalled.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WatchdogStall.*")});
    ASSERT_TRUE(stalled.waitForFinished(60000)) << "the watchdog let it sit";
    const QString said = QString::fromLocal8Bit(stalled.readAll());
    EXPECT_EQ(stalled.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(stalled.exitCode(), 1) << said.toStdString();
    EXPECT_GE(took.elapsed(), 2000);
    for (const char* told : {"WatchdogStall.sitsInPoll went on neither to its end nor to a step for 2 s",
                             "its last step: the second run", "waitForAnAnswerThatNeverComes",
                             "watchdog_test.cpp:", "[  FAILED  ] WatchdogStall.sitsInPoll"})
        EXPECT_TRUE(said.contains(QLatin1String(told))) << told << "\n" << said.toStdString();
}
