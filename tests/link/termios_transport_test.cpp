/*
 * Tests the serial transport against a pseudo-terminal pair, with both ends held by the test. The
 * test writes and reads as the card on the master end and inspects the slave end's terminal
 * settings, exclusive mode and locks through its own descriptor. Helpers turn a failed open() into
 * its error kind, measure the process's CPU time, and hold an flock from a forked child until
 * released. The cases cover a port busy under another holder, exclusivity and its release on
 * close, paths that cannot be terminals, raw 115200 8N1 transfer of every byte value, and a
 * hung-up line.
 */
#include "termios_transport.h"

#include "event_wait.h"
#include "link_clock.h"
#include "test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using cardlink::LinkError;
using cardlink::TermiosTransport;
using testsupport::pumpUntil;

namespace {

// A pseudo-terminal standing in for the card's serial device; the test keeps both sides.
struct Line {
    // openpty fills the master end here and the slave end in port; the transport opens the slave
    // by path.
    int card = -1;
    int port = -1;
    QString path;
    Line() {
        if (openpty(&card, &port, nullptr, nullptr, nullptr) != 0) return;
        ::fcntl(card, F_SETFL, ::fcntl(card, F_GETFL) | O_NONBLOCK);
        path = QString::fromLocal8Bit(ptsname(card));
    }
    ~Line() { hangUp(); }
    // The card side goes away: the port's terminal hangs up.
    void hangUp() {
        if (port >= 0) ::close(port);
        if (card >= 0) ::close(card);
        // Setting both to -1 makes the destructor's second hangUp a no-op after a test has already
        // hung up.
        port = card = -1;
    }
    // What the card received, once at least n bytes came (or after a while) and nothing more comes.
    QByteArray readCard(int n) {
        QByteArray got;
        auto take = [&] {
            char b[512];
            for (ssize_t k; (k = ::read(card, b, sizeof b)) > 0;)
                got.append(b, k);
        };
        // With n = 0 this returns at once, so readCard(0) only drains what is already waiting or
        // arrives in the next 50 ms.
        pumpUntil([&] {
            take();
            return got.size() >= n;
        });
        pumpUntil([] { return false; }, 50);
        take();
        return got;
    }
};

// A successful open is recorded as a test failure; the returned Other is only a placeholder, and
// it matches the kind expected for non-terminals.
LinkError::Kind openFailure(TermiosTransport& t) {
    try {
        t.open();
    } catch (const LinkError& e) {
        return e.kind;
    }
    ADD_FAILURE() << "open() succeeded";
    return LinkError::Kind::Other;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // For example, 1 s and 500000 ns gives 1000 + 0.5 = 1000.5 ms.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Holds an exclusive flock on `path` from a child process until the returned function is called.
std::function<void()> lockFromAnotherProcess(const QString& path) {
    int ready[2], release[2];
    // An empty function is returned on failure, which the caller's ASSERT_TRUE(letGo) turns into a
    // test failure.
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return {};
    const QByteArray device = path.toLocal8Bit();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(release[1]); // so that the parent's close is the end of the pipe
        // O_NONBLOCK keeps the open from waiting on the terminal, and LOCK_NB makes a conflicting
        // lock fail at once and report 'n'.
        const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char b;
        (void)!::read(release[0], &b, 1);
        ::_exit(0);
    }
    // Stays 'n' if the child wrote nothing before the pipe closed.
    char ok = 'n';
    (void)!::read(ready[0], &ok, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(release[0]);
    EXPECT_EQ(ok, 'y') << "the other process could not lock the port";
    // Closing the only write end gives the child's read end-of-file, so it exits and its lock
    // goes. waitpid makes sure the lock is gone before the retry.
    return [child, out = release[1]] {
        ::close(out);
        ::waitpid(child, nullptr, 0);
    };
}

} // namespace

TEST(TermiosTransport, aPortHeldByAnotherProgramIsBusyUntilItLetsGo) {
    Line line;
    ASSERT_FALSE(line.path.isEmpty());
    const struct {
        const char* name;
        std::function<std::function<void()>()> hold; // takes the port, returns how to let it go
    } holders[] = {
        {"a descriptor of its own",
         [&] {
             // flock conflicts between separate open file descriptions, so a lock on this
             // descriptor refuses the transport's lock even within one process.
             const int fd = ::open(line.path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
             EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
             return std::function<void()>([fd] { ::close(fd); });
         }},
        {"another process", [&] { return lockFromAnotherProcess(line.path); }},
        {"another instance of the program",
         [&] {
             // A shared_ptr lets the copied std::function keep the transport alive until letGo
             // closes it.
             auto other = std::make_shared<TermiosTransport>();
             other->setDevice(line.path);
             other->open();
             return std::function<void()>([other] { other->close(); });
         }},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.name);
        TermiosTransport transport;
        transport.setDevice(line.path);
        const std::function<void()> letGo = h.hold();
        ASSERT_TRUE(letGo);
        EXPECT_EQ(openFailure(transport), LinkError::Kind::Busy);
        EXPECT_FALSE(transport.isOpen());
        letGo();
        transport.open();
        EXPECT_TRUE(transport.isOpen());
        transport.close();
    }
}

TEST(TermiosTransport, theOpenPortIsExclusiveAndCloseReleasesIt) {
    Line line;
    // The probe is opened before the transport, because once the terminal is in exclusive mode a
    // later open of it is refused.
    const int probe = ::open(line.path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    TermiosTransport transport;
    transport.setDevice(line.path);
    transport.open();
    int exclusive = 0;
    // Exclusive mode belongs to the terminal, so it can be read through the test's own slave
    // descriptor.
    ASSERT_EQ(::ioctl(line.port, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);

    transport.close();
    ASSERT_EQ(::ioctl(line.port, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the terminal stays exclusive after close";
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
}

TEST(TermiosTransport, aPortThatCannotBeATerminalIsAnOtherError) {
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A missing path and a regular file must both fail as Other, not as Busy.
    for (const QString& path : {dir.filePath("does-not-exist"), plain.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        TermiosTransport transport;
        transport.setDevice(path);
        EXPECT_EQ(openFailure(transport), LinkError::Kind::Other);
        EXPECT_FALSE(transport.isOpen());
    }
    // The file was let go: nothing keeps it locked.
    const int fd = ::open(plain.fileName().toLocal8Bit().constData(), O_RDWR);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST(TermiosTransport, bytesPassUnchangedAndStaleInputIsDroppedOnOpen) {
    Line line;
    TermiosTransport transport;
    transport.setDevice(line.path);
    // Left over from before the port was opened.
    ASSERT_EQ(::write(line.card, "stale", 5), 5);
    // Gives the stale bytes time to reach the slave's input queue before open() is expected to
    // drop them.
    pumpUntil([] { return false; }, 50);
    transport.open();
    // Drains the echo, so that readCard later returns only what the transport sent.
    line.readCard(0); // what the terminal echoed before it was made raw

    termios t{};
    ASSERT_EQ(::tcgetattr(line.port, &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
    // Only CS8 may remain set: no parity, one stop bit and no hardware flow control.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    // Every byte value, including line ends and the control characters a terminal would act on.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    ASSERT_EQ(::write(line.card, all.constData(), all.size()), all.size());
    ASSERT_TRUE(pumpUntil([&] { return transport.bytesAvailable() >= all.size(); }));
    EXPECT_EQ(transport.takeAll(), all);
    EXPECT_EQ(transport.bytesAvailable(), 0);

    transport.send(all);
    EXPECT_EQ(line.readCard(all.size()), all);
}

TEST(TermiosTransport, aHungUpLineIsGoneUntilCloseAndIsNoLongerWatched) {
    Line line;
    TermiosTransport transport;
    transport.setDevice(line.path);
    QSignalSpy activity(&transport, &cardlink::SerialTransport::activity);
    transport.open();
    line.hangUp();
    // The loss wakes a reply wait once.
    ASSERT_TRUE(pumpUntil([&] { return activity.count() > 0; }));

    // A hung-up descriptor is readable for ever: watched, it would keep the process busy.
    const double cpuBefore = processCpuMs();
    testsupport::waitWithoutUserInput(500);
    EXPECT_LT(processCpuMs() - cpuBefore, 50.0) << "the process spun on the hung-up port";
    EXPECT_EQ(activity.count(), 1);

    // Busy stands for "no exception", because Busy is never an expected kind in this test.
    auto kindOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const LinkError& e) {
            return e.kind;
        }
        return LinkError::Kind::Busy; // no error at all
    };
    // Runs twice to show that Gone persists after it has been reported once.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(kindOf([&] { transport.bytesAvailable(); }), LinkError::Kind::Gone);
        EXPECT_EQ(kindOf([&] { transport.takeAll(); }), LinkError::Kind::Gone);
        EXPECT_EQ(kindOf([&] { transport.send("5USB"); }), LinkError::Kind::Gone);
    }
    // The transport still counts as open after the loss until close() is called, and close() emits
    // no further activity.
    EXPECT_TRUE(transport.isOpen());
    transport.close();
    EXPECT_FALSE(transport.isOpen());
    EXPECT_EQ(activity.count(), 1);
}

TEST(TermiosTransport, aWriteToAHungUpLineIsGoneWithoutTheEventLoop) {
    Line line;
    TermiosTransport transport;
    transport.setDevice(line.path);
    QSignalSpy activity(&transport, &cardlink::SerialTransport::activity);
    transport.open();
    line.hangUp();
    try {
        // send() comes right after the hang-up with no events run, so the write itself must detect
        // the loss.
        transport.send("5USB");
        ADD_FAILURE() << "the write succeeded";
    } catch (const LinkError& e) {
        EXPECT_EQ(e.kind, LinkError::Kind::Gone);
    }
    EXPECT_THROW(transport.bytesAvailable(), LinkError);
    EXPECT_EQ(activity.count(), 1);
    testsupport::waitWithoutUserInput(100);
    // Running events afterwards must not emit activity a second time.
    EXPECT_EQ(activity.count(), 1);
}
