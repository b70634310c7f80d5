// A window's operation as the program runs it: free, resumed from the program's event loop, on the real
// clock against the card simulator. Input that arrives meanwhile is dropped, but input to a box it waits
// for; the program closing its window ends it at its next step, after an exchange it has begun; an
// exception that ends it is reported.

#include "program_fixture.h"

#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmStatus.h"
#include "service_windows.h"
#include "operation.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <coroutine>
#include <stdexcept>

using namespace shell;
using testsupport::ProgramFixture;

namespace {

// A window whose one command is an operation the test writes.
class OperationWindow : public QWidget {
public:
    explicit OperationWindow(std::function<Op(OperationWindow*)> run) : m_run(std::move(run)) {
        setObjectName(QStringLiteral("OperationWindow"));
        auto* layout = new QVBoxLayout(this);
        go = new QPushButton(QStringLiteral("Go"), this);
        layout->addWidget(go);
        value = new QSpinBox(this);
        layout->addWidget(value);
        // Each value is written to the card, as a register editor's bar writes its register.
        onValueChange(value, &QSpinBox::valueChanged, this, [](int v) -> Op {
            co_await cardlink::deviceLink().WriteRegister(cardlink::selector::Digitiser, 1, QByteArray(1, char(v)));
        });
        onCommand(go, this, [this] { return m_run(this); });
        setAttribute(Qt::WA_DeleteOnClose);
        keepWindow(this);
    }
    QPushButton* go;
    QSpinBox* value;

private:
    std::function<Op(OperationWindow*)> m_run;
};

class OperationTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // Operations run free here, as in the program.
        m_startHook = Operation::setStartHook(nullptr);
        service::registerServiceWindows();
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
        clock.pauseScale = 1.0;
        clock.timerScale = 1.0;
    }
    void TearDown() override {
        Operation::setStartHook(m_startHook);
        ProgramFixture::TearDown();
    }

    // Handles events until the operation running free has ended.
    static bool operationEnds(int timeoutMs = 5000) {
        return testsupport::pumpUntil([] { return Operation::running() == nullptr; }, timeoutMs);
    }

    std::function<void(Operation*)> m_startHook;
};

} // namespace

// A key typed during an operation's pause is dropped, with the release delivered afterwards; the same
// key typed once it has ended is typed. The click that started it returned at once.
TEST_F(OperationTest, aKeyTypedDuringAnOperationsPauseOnTheRealClockIsDropped) {
    auto* status = qobject_cast<service::frmStatus*>(testsupport::openWindow(QString::fromLatin1(service::frmStatus::kName)));
    ASSERT_NE(status, nullptr);
    settle();
    auto* port = child<QLineEdit>("txtCom");
    port->end(false);
    const QString before = port->text();
    sim.clearFrames();
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(testsupport::namedChild<QPushButton>(status, QStringLiteral("cmdRefresh")), Qt::LeftButton);
    ASSERT_NE(Operation::running(), nullptr) << "the Refresh did not run free";
    EXPECT_LT(took.elapsed(), 100) << "the click waited for the operation";
    // Refresh pauses 100 ms after its read: the key comes then.
    bool typedInThePause = false;
    ASSERT_TRUE(testsupport::pumpUntil([&] { return commandsReceived() == QStringList{"PARR"}; }));
    QTimer::singleShot(60, port, [&] {
        typedInThePause = Operation::running() != nullptr;
        QTest::keyClick(port, Qt::Key_9);
    });
    ASSERT_TRUE(operationEnds());
    ASSERT_TRUE(typedInThePause) << "the key did not come during the operation";
    EXPECT_EQ(port->text(), before);
    QTest::keyClick(port, Qt::Key_9);
    EXPECT_EQ(port->text(), before + QLatin1Char('9'));
}

// The program closing the operation's window (a lost link closes the windows) ends the operation at its
// next step of its own: an exchange it has begun is carried to its end, and nothing after it runs.
TEST_F(OperationTest, aWindowClosedByTheProgramEndsItsOperationAfterTheExchangeItBegan) {
    bool read = false, after = false;
    QPointer<OperationWindow> window = new OperationWindow([&](OperationWindow*) -> Op {
        const cardlink::ReadReply reply = co_await cardlink::deviceLink().ReadParameters(24);
        read = reply.ok();
        after = true;
        co_await cardlink::pause(1);
    });
    window->show();
    sim.clearFrames();
    QTest::mouseClick(window->go, Qt::LeftButton);
    ASSERT_NE(Operation::running(), nullptr);
    // Closed as its read goes out.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return commandsReceived() == QStringList{"PARR"}; }));
    window->close();
    EXPECT_FALSE(isOpen(window));
    EXPECT_FALSE(window.isNull()) << "deleted while its operation runs";
    ASSERT_TRUE(operationEnds());
    EXPECT_FALSE(after) << "the operation went on after its window closed";
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(commandsReceived(), QStringList{"PARR"});
    EXPECT_FALSE(cardlink::inputHeld());
    Q_UNUSED(read);
}

// An exception that ends an operation is reported, and input goes to the windows again.
TEST_F(OperationTest, anExceptionThatEndsAnOperationIsReported) {
    QPointer<OperationWindow> window = new OperationWindow([](OperationWindow*) -> Op {
        co_await cardlink::pause(5);
        throw std::runtime_error("the operation's own fault");
    });
    window->show();
    QStringList critical;
    static QStringList* seen = nullptr;
    seen = &critical;
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtCriticalMsg && seen != nullptr) seen->append(m);
    });
    QTest::mouseClick(window->go, Qt::LeftButton);
    const bool ended = operationEnds();
    qInstallMessageHandler(before);
    seen = nullptr;
    ASSERT_TRUE(ended);
    EXPECT_EQ(critical, QStringList{QStringLiteral("An operation of the window OperationWindow ended with an "
                                                   "exception: the operation's own fault")});
    EXPECT_FALSE(cardlink::inputHeld());
    delete window.data();
}

// A box the operation waits for takes its clicks; the windows beneath it take none, and the pointer over
// it is no busy one.
TEST_F(OperationTest, aBoxAnOperationWaitsForTakesItsClicksAndNothingElseDoes) {
    std::optional<MsgAnswer> answer;
    QPointer<OperationWindow> window = new OperationWindow([&](OperationWindow* w) -> Op {
        co_await cardlink::pause(400);
        answer = co_await showMessage(QStringLiteral("Go on?"), MsgButtons::YesNo, {}, MsgIcon::None, w);
    });
    window->show();
    const testsupport::RealBoxes real({QStringLiteral("Go on?")});
    testsupport::PointerWatch pointer;
    QTest::mouseClick(window->go, Qt::LeftButton);
    ASSERT_TRUE(testsupport::pumpUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    EXPECT_GE(pointer.firstBusyMs(), 0) << "the pointer did not show busy in the 400 ms pause";
    EXPECT_TRUE(testsupport::pumpUntil([] { return !testsupport::PointerWatch::busyNow(); }, 500))
        << "the pointer stayed busy over the box";
    // A key to the window beneath goes nowhere; the box's own button answers.
    int clicked = 0;
    QObject::connect(window->go, &QPushButton::pressed, [&] { ++clicked; });
    QTest::mouseClick(window->go, Qt::LeftButton);
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    ASSERT_TRUE(operationEnds());
    EXPECT_EQ(clicked, 0);
    EXPECT_EQ(answer, MsgAnswer::No);
    delete window.data();
}

// A value the operation sets whose handler writes to the card is awaited where it is set: the write
// comes before what follows. Set without awaiting it, the program ends at the operation's next step.
TEST_F(OperationTest, aValueHandlerAnOperationSetsOffIsAwaitedWhereTheValueIsSet) {
    QPointer<OperationWindow> window = new OperationWindow([](OperationWindow* w) -> Op {
        co_await setting([w] { w->value->setValue(7); });
        co_await cardlink::deviceLink().ReadParameters(24);
    });
    window->show();
    sim.clearFrames();
    QTest::mouseClick(window->go, Qt::LeftButton);
    ASSERT_TRUE(operationEnds());
    ASSERT_EQ(commandsReceived(), QStringList({"WREE", "PARR"}));
    EXPECT_EQ(sim.frames().first().bytes.right(1), QByteArray(1, char(7)));
    delete window.data();

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* unawaited = new OperationWindow([](OperationWindow* w) -> Op {
                w->value->setValue(8);
                co_await cardlink::pause(1);
            });
            unawaited->show();
            QTest::mouseClick(unawaited->go, Qt::LeftButton);
            operationEnds();
        },
        "without awaiting that handler's work");
}

// A dialog an operation runs modal takes its own commands, each an operation over the one that waits for
// it, which drops input as any does (the dialog's too); the operation beneath goes on once its dialog has
// closed and the command over it has ended.
TEST_F(OperationTest, aDialogAnOperationRunsModalStartsItsOwnCommandsOverIt) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("RegisterDialog"));
    auto* read = new QPushButton(QStringLiteral("Read"), &dialog);
    int reads = 0;
    onCommand(read, &dialog, [&]() -> Op {
        ++reads;
        co_await cardlink::deviceLink().ReadParameters(24);
        dialog.accept();
    });
    std::optional<int> result;
    QPointer<OperationWindow> window = new OperationWindow([&](OperationWindow*) -> Op {
        result = co_await runModal(dialog);
        co_await cardlink::deviceLink().ReadRegisters(cardlink::selector::Digitiser, 32);
    });
    window->show();
    sim.clearFrames();
    QTest::mouseClick(window->go, Qt::LeftButton);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return dialog.isVisible(); }));
    QTest::mouseClick(read, Qt::LeftButton);
    EXPECT_EQ(reads, 1);
    // Its read runs: a second press meets it and is dropped.
    QTest::mouseClick(read, Qt::LeftButton);
    ASSERT_TRUE(operationEnds());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(commandsReceived(), QStringList({"PARR", "RDEE"}));
    delete window.data();
}

// The forms the operations' rules forbid end the program with a message: a value set through
// shell::setting by code no operation runs, a box awaited by a coroutine that no run runs (a box the
// test script answers at once, and one shown for real), a value whose handler waits set by a handler
// that is no operation (nothing would await that work), and a start-up without a main window to run in.
TEST(OperationRulesDeathTest, aForbiddenFormEndsTheProgramWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)setting([] {}), "shell::setting was called by code outside every operation");
    const auto asks = []() -> cardlink::LinkTask<void> {
        co_await showMessage(QStringLiteral("Go on?"), MsgButtons::YesNo, {}, MsgIcon::None, nullptr);
    };
    EXPECT_DEATH(
        {
            dialogs::answerNextMessage(MsgAnswer::Yes);
            const cardlink::LinkTask<void> task = asks();
        },
        "awaited by code outside every run");
    EXPECT_DEATH(
        {
            const testsupport::RealBoxes real({QStringLiteral("Go on?")});
            dialogs::setUnattended(false);
            const cardlink::LinkTask<void> task = asks();
        },
        "A box was awaited by code outside every run");
    EXPECT_DEATH(
        {
            QWidget window;
            auto* value = new QSpinBox(&window);
            auto* go = new QPushButton(&window);
            window.show();
            onValueChange(value, &QSpinBox::valueChanged, &window, [](int) -> Op { co_await std::suspend_always{}; });
            onCommand(go, &window, [value] { value->setValue(5); });
            QTest::mouseClick(go, Qt::LeftButton);
        },
        "set by code that is no operation's own");
    EXPECT_DEATH(
        {
            setMainWindowMaker({});
            Program program;
            program.startUp();
        },
        "No main window");
}

// An operation that opens a window awaits that window's opening, which runs as an operation of the
// opened window's, free like its own: no loop waits for it, so the click returned at once. The opening
// ends with the window it opens, and the opener with its own.
TEST_F(OperationTest, anOperationThatOpensAWindowAwaitsItsOpeningWithoutALoopOfItsOwn) {
    const QString name = QString::fromLatin1(service::frmStatus::kName);
    QPointer<QWidget> opened;
    bool openerWentOn = false;
    QPointer<OperationWindow> opener = new OperationWindow([&](OperationWindow*) -> Op {
        opened = co_await windowRegistry().open(name);
        co_await cardlink::deviceLink().ReadRegisters(cardlink::selector::Digitiser, 32);
        openerWentOn = true;
    });
    opener->show();
    // The loops running as the card takes the opening's read: none but the one the test runs.
    const int level = QThread::currentThread()->loopLevel();
    int levelAtTheRead = -1;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, opener, [&](const cardsim::FrameRecord& f) {
        if (f.bytes.startsWith("PARR") && levelAtTheRead < 0) levelAtTheRead = QThread::currentThread()->loopLevel();
    });
    sim.clearFrames();
    QTest::mouseClick(opener->go, Qt::LeftButton);
    ASSERT_TRUE(operationEnds());
    EXPECT_EQ(levelAtTheRead, level) << "a loop of its own waited for the opening";
    EXPECT_TRUE(openerWentOn);
    ASSERT_FALSE(opened.isNull());
    EXPECT_EQ(opened, windowRegistry().find(name));
    EXPECT_EQ(commandsReceived(), QStringList({"PARR", "RDEE"}));
    windowRegistry().close(name);
    settle();

    // The window being opened closed by the program during its read: the opener is answered none.
    openerWentOn = false;
    opened = opener;
    sim.clearFrames();
    QTest::mouseClick(opener->go, Qt::LeftButton);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return commandsReceived() == QStringList{"PARR"}; }));
    windowRegistry().close(name);
    ASSERT_TRUE(operationEnds());
    EXPECT_TRUE(opened.isNull());
    EXPECT_TRUE(openerWentOn);
    settle();

    // The opener closed during the opening: the opening goes on to its end, the opener does not.
    openerWentOn = false;
    sim.clearFrames();
    QTest::mouseClick(opener->go, Qt::LeftButton);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return commandsReceived() == QStringList{"PARR"}; }));
    opener->close();
    ASSERT_TRUE(operationEnds());
    EXPECT_FALSE(openerWentOn);
    EXPECT_NE(windowRegistry().find(name), nullptr);
    EXPECT_EQ(commandsReceived(), QStringList{"PARR"});
    settle();
    EXPECT_TRUE(opener.isNull());
}
