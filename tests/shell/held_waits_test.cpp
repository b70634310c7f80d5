// The checks of the waits as the program makes them: every wait is answered for (by a hold on a window
// taken at the waiting code's own nesting level, or by a scope of the program's own); each wait's answer
// is asked before the code goes on; no wait begins once its window has closed, nor while a window is
// being made; and no modal window is shown but by the box functions.

#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "held_waits.h"
#include "link_clock.h"
#include "modal_watch.h"
#include "module_state.h"
#include "program_window.h"
#include "settings_store.h"
#include "termios_transport.h"
#include "test_support.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace {

// Takes the broken rules of the waits while it stands, instead of failing the test.
class WaitFaults {
public:
    WaitFaults() {
        m_previous = cardlink::setWaitFaultHook([this](const cardlink::WaitFault& wait) {
            m_what << wait.what;
            m_places << wait.place;
            m_said << wait.what + QLatin1Char(' ') + wait.fault;
        });
    }
    ~WaitFaults() { cardlink::setWaitFaultHook(std::move(m_previous)); }
    WaitFaults(const WaitFaults&) = delete;
    WaitFaults& operator=(const WaitFaults&) = delete;

    // What broke a rule, each time.
    const QStringList& what() const { return m_what; }
    const QStringList& places() const { return m_places; }
    // The same with the rule it broke.
    const QStringList& said() const { return m_said; }

private:
    QStringList m_what;
    QStringList m_places;
    QStringList m_said;
    std::function<void(const cardlink::WaitFault&)> m_previous;
};

// A handler of window that waits in one of the program's ways, holding its window or not.
struct Wait {
    const char* name;
    const char* what; // how the check names it
    std::function<void(QWidget* window)> run;
};

void withLink(const std::function<void(cardlink::DeviceLink&)>& use) {
    cardlink::TermiosTransport transport;
    transport.setDevice(QStringLiteral("/nonexistent/trivelm-port"));
    cardlink::RecordingClock clock;
    cardlink::DeviceLink link(transport, clock);
    use(link);
}

const Wait kWaits[] = {
    {"pause", "a pause", [](QWidget*) { cardlink::waitWithoutUserInput(0); }},
    // It pauses before it opens the port: the procedure is one wait, its pauses part of it.
    {"card procedure", "the card procedure IsCardConnected",
     [](QWidget*) { withLink([](cardlink::DeviceLink& link) { link.IsCardConnectedWaiting().lastStep(); }); }},
    {"message box", "a message box",
     [](QWidget* window) {
         shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
         shell::showMessageWaiting(QStringLiteral("Done."), shell::MsgButtons::Ok, {}, shell::MsgIcon::None, window)
             .lastStep();
     }},
    {"file box", "an open-file box",
     [](QWidget* window) {
         shell::dialogs::answerNextFile({});
         shell::showOpenFileWaiting(QStringLiteral("Open"), {}, {}, window).lastStep();
     }},
};

void PrintTo(const Wait& wait, std::ostream* out) {
    *out << wait.name;
}

class HeldWaits : public ::testing::TestWithParam<Wait> {
protected:
    void TearDown() override { shell::dialogs::clear(); }
};

TEST_P(HeldWaits, AHandlerThatHoldsItsWindowMayWaitAndOneThatDoesNotIsReported) {
    QWidget window;
    const WaitFaults unheld;
    {
        const shell::HandlerRuns command(&window);
        const shell::WindowHold hold(&window);
        GetParam().run(&window);
    }
    EXPECT_TRUE(unheld.what().isEmpty()) << unheld.what().join(", ").toStdString();

    {
        const shell::HandlerRuns command(&window);
        GetParam().run(&window);
    }
    EXPECT_EQ(unheld.what(), QStringList{QString::fromLatin1(GetParam().what)});
}

// Code that no start admitted (a handler connected past the start rule, a timer's) is answered for by
// no hold: only a program scope answers there.
TEST_P(HeldWaits, AHoldAnswersOnlyWhereAStartOrAProgramScopeStands) {
    QWidget window;
    const WaitFaults unheld;
    {
        const shell::WindowHold hold(&window);
        GetParam().run(&window);
    }
    EXPECT_EQ(unheld.what(), QStringList{QString::fromLatin1(GetParam().what)});
    {
        const cardlink::ProgramScope scope("a test's own waits");
        const shell::WindowHold hold(&window);
        GetParam().run(&window);
    }
    EXPECT_EQ(unheld.what().size(), 1);
}

TEST_P(HeldWaits, AHoldAnswersOnlyForItsOwnLevelNotForAHandlerThatRunsInsideItsWait) {
    QWidget outer, inner;
    const WaitFaults unheld;
    int innerRuns = 0;
    const auto innerHandler = [&](bool holds) {
        return [&, holds] {
            ++innerRuns;
            const shell::HandlerRuns command(&inner);
            std::unique_ptr<shell::WindowHold<QWidget>> hold;
            if (holds) hold = std::make_unique<shell::WindowHold<QWidget>>(&inner);
            GetParam().run(&inner);
        };
    };
    {
        const shell::HandlerRuns command(&outer);
        const shell::WindowHold hold(&outer);
        // Another window's handler, started by an event delivered during the outer handler's wait.
        QTimer::singleShot(0, &inner, innerHandler(false));
        cardlink::waitWithoutUserInput(20);
        EXPECT_EQ(innerRuns, 1);
        EXPECT_EQ(unheld.what(), QStringList{QString::fromLatin1(GetParam().what)});

        QTimer::singleShot(0, &inner, innerHandler(true));
        cardlink::waitWithoutUserInput(20);
        EXPECT_EQ(innerRuns, 2);
        EXPECT_EQ(unheld.what().size(), 1);
    }
}

// A command of one window that waits holding only another (one it opened and reads): its own window,
// which it goes on using afterwards, is not held.
TEST_P(HeldWaits, AWindowsHandlerIsAnsweredForOnlyByAHoldOnThatWindow) {
    QWidget mainWindow, opened;
    const WaitFaults unheld;
    {
        const shell::HandlerRuns command(&mainWindow);
        const shell::WindowHold hold(&opened);
        GetParam().run(&opened);
    }
    EXPECT_EQ(unheld.what(), QStringList{QString::fromLatin1(GetParam().what)});
    {
        const shell::HandlerRuns command(&mainWindow);
        const shell::WindowHold own(&mainWindow);
        const shell::WindowHold hold(&opened);
        GetParam().run(&opened);
    }
    EXPECT_EQ(unheld.what().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfWait, HeldWaits, ::testing::ValuesIn(kWaits), testsupport::CaseName{});

TEST(HeldWaitsScopes, AProgramScopeAnswersForItsOwnLevelOnly) {
    const WaitFaults unheld;
    {
        const cardlink::ProgramScope scope("a test's own waits");
        cardlink::waitWithoutUserInput(0);
        EXPECT_TRUE(unheld.what().isEmpty());
        QTimer::singleShot(0, [] { cardlink::waitWithoutUserInput(0); });
        cardlink::waitWithoutUserInput(20);
        EXPECT_EQ(unheld.what(), QStringList{QStringLiteral("a pause")});
    }
    cardlink::waitWithoutUserInput(0);
    EXPECT_EQ(unheld.what().size(), 2);
}

// A wait that runs pending events in a pass of its own, at its caller's event loop level (as a pause
// does for its last fraction of a millisecond), still counts: what an event starts there runs one wait
// deeper than the handler that waits, and that handler's hold does not answer for it.
TEST(HeldWaitsScopes, AnEventRunInAWaitsOwnPassRunsDeeperThanTheHandlerThatWaits) {
    QWidget window;
    const WaitFaults unheld;
    {
        const shell::HandlerRuns command(&window);
        const shell::WindowHold hold(&window);
        const cardlink::InputDroppingWait wait("a pause");
        QTimer::singleShot(0, [] { cardlink::waitWithoutUserInput(0); });
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(unheld.what(), QStringList{QStringLiteral("a pause")});
}

TEST(HeldWaitsScopes, AModalWindowRunForAHoldAnswersForItsOwnHandlersOnly) {
    QWidget editor;
    QDialog dialog;
    shell::keepWindow(&dialog);
    const WaitFaults unheld;
    bool held = false;
    // The dialog's own handler, run in the dialog's loop, without a hold of its own and then with one.
    QTimer::singleShot(0, &dialog, [&] {
        const shell::HandlerRuns command(&dialog);
        cardlink::waitWithoutUserInput(0);
        {
            const shell::WindowHold hold(&dialog);
            held = cardlink::waitHeldNow();
        }
        dialog.reject();
    });
    {
        const shell::HandlerRuns command(&editor);
        const shell::WindowHold hold(&editor);
        shell::runModalWaiting(dialog, hold).lastStep();
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(unheld.what(), QStringList{QStringLiteral("a pause")});

    // Run modally by code that holds nothing (as a box of the program's own).
    QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
    {
        const shell::ShowingBox showing;
        dialog.exec();
    }
    EXPECT_EQ(unheld.what(), (QStringList{QStringLiteral("a pause"), QStringLiteral("a modal window")}));
}

// A handler that sets a bar runs the bar's value handler at once, as a part of itself: a write there
// is also the setting handler's wait, which holds its window itself.
TEST(HeldWaitsScopes, AValueHandlerRunAtOnceHoldsOnlyForItself) {
    QWidget editor;
    const WaitFaults unheld;
    const auto setsABar = [&](bool holds) {
        const shell::HandlerRuns setter(&editor);
        std::unique_ptr<shell::WindowHold<QWidget>> hold;
        if (holds) hold = std::make_unique<shell::WindowHold<QWidget>>(&editor);
        const shell::HandlerRuns barChanged(&editor);
        const shell::WindowHold own(&editor);
        cardlink::waitWithoutUserInput(0);
    };
    setsABar(true);
    EXPECT_TRUE(unheld.what().isEmpty());
    setsABar(false);
    EXPECT_EQ(unheld.what(), QStringList{QStringLiteral("a pause")});
}

void pauseWithoutAHold() {
    cardlink::waitWithoutUserInput(0);
}

TEST(HeldWaitsScopes, AWaitWithoutAHoldFailsTheTestThatMadeIt) {
    EXPECT_NONFATAL_FAILURE(pauseWithoutAHold(), "a pause ran without a hold on its window");
}

// Without a hook, as in the program: logged as a warning once per place, and the wait runs all the same.
TEST(HeldWaitsScopes, TheProgramLogsEachPlaceOnce) {
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previousHandler =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QByteArray(context.category) == "trivelm.holds") logged << text;
        });
    auto previousHook = cardlink::setWaitFaultHook({});
    int passes = 0;
    for (int i = 0; i < 3; ++i) {
        QTimer::singleShot(0, [&] { ++passes; });
        cardlink::waitWithoutUserInput(0);
    }
    withLink([](cardlink::DeviceLink& link) { link.ReadParametersWaiting(24).lastStep(); });
    cardlink::setWaitFaultHook(std::move(previousHook));
    qInstallMessageHandler(previousHandler);

    EXPECT_EQ(passes, 3);
    ASSERT_EQ(logged.size(), 2) << logged.join("\n").toStdString();
    EXPECT_TRUE(logged[0].startsWith("a pause ran without a hold on its window")) << logged[0].toStdString();
    EXPECT_TRUE(logged[1].startsWith("the card procedure ReadParameters")) << logged[1].toStdString();
}

// A handler connected with a plain connect starts past the rule: a hidden button pressed over the
// accessibility bus runs it, and its wait is reported as a start that did not go through the rule (not
// as a handler without a hold: it holds, in vain). Connected through the rule, the hidden button starts
// nothing, and a click on it once it shows runs the same handler, answered for.
TEST(HeldWaitsStarts, AWaitingHandlerConnectedPastTheStartRuleIsCaughtAsSuch) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    button->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const WaitFaults broken;
    int runs = 0;
    const auto handler = [&] {
        ++runs;
        const shell::WindowHold hold(&window);
        cardlink::waitWithoutUserInput(0);
    };
    const auto pressOverTheBus = [button] {
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        // The bus's press clicks once its short animation is over.
        QTest::qWait(300);
    };
    const QMetaObject::Connection plain = QObject::connect(button, &QPushButton::clicked, &window, handler);
    pressOverTheBus();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(broken.said(), QStringList{QStringLiteral(
                                 "a pause ran in a start that did not go through the start rule (a signal "
                                 "connected with a plain connect, a timer): the hold its code takes answers "
                                 "for nothing there; connect it with shell::onCommand or shell::onValueChange")});

    QObject::disconnect(plain);
    shell::onCommand(button, &window, handler);
    pressOverTheBus();
    EXPECT_EQ(runs, 1);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(broken.said().size(), 1);
}

// A window's opening run by the registry is a start of the window being opened: only a hold on that
// window, taken by its opening's own code, answers for the opening's waits (the opener's hold on its own
// window does not), and their answers say whether that window is still open, also where the opening
// took no hold.
TEST(HeldWaitsStarts, AWindowsOpeningIsAnsweredForByTheWindowBeingOpened) {
    QWidget opener;
    opener.show();
    const QString name = QStringLiteral("frmOpened");
    struct Case {
        const char* name;
        bool holds;
        bool closesDuringItsWait;
        QStringList said;
        bool openAfterItsWait;
    };
    const QString unheld =
        QStringLiteral("a pause ran without a hold on its window, in no scope of the program's own");
    const Case cases[] = {
        {"held", true, false, {}, true},
        {"held, closed during its wait", true, true, {}, false},
        {"unheld", false, false, {unheld}, true},
        {"unheld, closed during its wait", false, true, {unheld}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> open;
        shell::windowRegistry().registerFactory(name, [] { return new QWidget; });
        shell::windowRegistry().setOpening(
            name, {[&](QWidget* window, const std::function<void()>&) {
                       std::optional<shell::WindowHold<QWidget>> hold;
                       if (c.holds) hold.emplace(window);
                       if (c.closesDuringItsWait) QTimer::singleShot(0, window, [window] { window->close(); });
                       open = cardlink::passPendingEventsWaiting(20).windowOpen();
                   },
                   shell::Opening::Shows::BeforeRead,
                   {}});
        const WaitFaults broken;
        {
            const shell::HandlerRuns command(&opener);
            const shell::WindowHold hold(&opener);
            shell::windowRegistry().show(name);
        }
        EXPECT_EQ(broken.said(), c.said);
        EXPECT_EQ(open, c.openAfterItsWait);
        shell::windowRegistry().closeAll();
        testsupport::settle();
    }
}

// A modal window shown any way but through the program's box functions, and a menu a handler runs with
// its own loop: each is a wait of the handler that shows it. A modal window shown so is told as well, held
// or not: its answer is never asked.
struct ModalWait {
    const char* name;
    const char* what;
    bool modal;
    std::function<void(QWidget* window)> show;
};

constexpr char kShownOutside[] =
    "a modal window was shown outside the program's box functions (dialogs.h, runModal, the name input box)";
constexpr char kModalUnheld[] =
    "a modal window ran without a hold on its window, in no scope of the program's own";

// Closes the modal window or the menu as soon as its own loop runs.
void closeWhenShown() {
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
}

const ModalWait kModalWaits[] = {
    {"box shown directly", "a modal window", true,
     [](QWidget* window) {
         closeWhenShown();
         QMessageBox::warning(window, QStringLiteral("Probe"), QStringLiteral("Shown directly."));
     }},
    {"dialog run by exec", "a modal window", true,
     [](QWidget* window) {
         QDialog dialog(window);
         closeWhenShown();
         dialog.exec();
     }},
    {"file dialog", "a modal window", true,
     [](QWidget* window) {
         closeWhenShown();
         QFileDialog::getOpenFileName(window, QStringLiteral("Open"), {}, {}, nullptr,
                                      QFileDialog::DontUseNativeDialog);
     }},
    {"menu run by exec", "a menu run by a handler", false,
     [](QWidget* window) {
         QMenu menu(window);
         menu.addAction(QStringLiteral("Item"));
         closeWhenShown();
         menu.exec(window->mapToGlobal(QPoint(10, 10)));
     }},
};

void PrintTo(const ModalWait& wait, std::ostream* out) {
    *out << wait.name;
}

class ModalWaits : public ::testing::TestWithParam<ModalWait> {};

TEST_P(ModalWaits, AreWaitsOfTheHandlerThatShowsThem) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const WaitFaults unheld;
    {
        const shell::HandlerRuns command(&window);
        const shell::WindowHold hold(&window);
        GetParam().show(&window);
    }
    const QStringList outside = GetParam().modal ? QStringList{kShownOutside} : QStringList{};
    EXPECT_EQ(unheld.said(), outside);
    {
        const shell::HandlerRuns command(&window);
        GetParam().show(&window);
    }
    EXPECT_EQ(unheld.what().value(outside.size()), QString::fromLatin1(GetParam().what));
    EXPECT_EQ(unheld.said().mid(outside.size() + 1), outside);
}

INSTANTIATE_TEST_SUITE_P(EveryWayOfShowing, ModalWaits, ::testing::ValuesIn(kModalWaits),
                         testsupport::CaseName{});

// A menu the user opens from the main loop (a context menu, a menu bar's) is nobody's wait.
TEST(HeldWaitsStarts, AMenuOpenedOutsideAHandlerIsNoWait) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const WaitFaults unheld;
    QMenu menu(&window);
    menu.addAction(QStringLiteral("Item"));
    closeWhenShown();
    menu.exec(window.mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(unheld.what().isEmpty()) << unheld.what().join(", ").toStdString();
}

// A box the toolkit shows inside a dialog's own loop (a file dialog's question) is a part of the dialog's
// wait, which its handler holds for; the dialog's own handler that shows one holds for itself.
TEST(HeldWaitsStarts, ABoxOfARunningDialogsOwnIsPartOfItsWait) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const WaitFaults unheld;
    QDialog dialog(&window);
    const auto boxOfTheDialog = [&](bool byItsHandler) {
        std::optional<shell::HandlerRuns> handler;
        if (byItsHandler) handler.emplace(&dialog);
        closeWhenShown();
        QMessageBox::question(&dialog, QStringLiteral("Probe"), QStringLiteral("Replace it?"));
    };
    for (bool byItsHandler : {false, true}) {
        QTimer::singleShot(0, &dialog, [&] {
            boxOfTheDialog(byItsHandler);
            dialog.reject();
        });
        const shell::HandlerRuns command(&window);
        const shell::WindowHold hold(&window);
        const shell::ShowingBox showing; // as runModal runs it
        dialog.exec();
    }
    EXPECT_EQ(unheld.said(), (QStringList{kModalUnheld, kShownOutside}));
}

} // namespace

// Waits made from functions the report must name (exported: of external linkage).
namespace heldwaitsprobe {
[[gnu::noinline]] void pauseUnheldHere(int* line);
[[gnu::noinline]] void pauseUnheldWithoutTheTool();
} // namespace heldwaitsprobe

// Each keeps its frame on the stack through the wait (no call in the tail position).
void heldwaitsprobe::pauseUnheldHere(int* line) {
    *line = __LINE__ + 1;
    cardlink::waitWithoutUserInput(0);
    asm volatile("" ::: "memory");
}

void heldwaitsprobe::pauseUnheldWithoutTheTool() {
    cardlink::waitWithoutUserInput(0);
    asm volatile("" ::: "memory");
}

namespace {

TEST(HeldWaitsReports, NameTheFunctionsAndLinesThatMadeTheWait) {
    const WaitFaults unheld;
    int line = 0;
    heldwaitsprobe::pauseUnheldHere(&line);
    ASSERT_EQ(unheld.places().size(), 1);
    const QString place = unheld.places().first();
    EXPECT_TRUE(place.contains(QStringLiteral("heldwaitsprobe::pauseUnheldHere(int*) at ")))
        << place.toStdString();
    EXPECT_TRUE(place.contains(QStringLiteral("held_waits_test.cpp:%1").arg(line))) << place.toStdString();
    // The toolkit's frames say nothing of the place.
    EXPECT_FALSE(place.contains(QStringLiteral("QCoreApplication"))) << place.toStdString();
}

TEST(HeldWaitsReports, NameTheFunctionsWithoutTheDebuggingTools) {
    const QByteArray path = qgetenv("PATH");
    const QTemporaryDir nothing;
    qputenv("PATH", nothing.path().toLocal8Bit());
    const WaitFaults unheld;
    heldwaitsprobe::pauseUnheldWithoutTheTool();
    qputenv("PATH", path);
    ASSERT_EQ(unheld.places().size(), 1);
    const QString place = unheld.places().first();
    EXPECT_TRUE(
        place.contains(QStringLiteral("heldwaitsprobe::pauseUnheldWithoutTheTool() (the program +0x")))
        << place.toStdString();
}

// ---------------------------------------------------------------------------------------------
// The answers of the waits

// A helper of a window that waits and hands its answer to its caller, asked or not.
cardlink::Waited<int> countedPass(bool asks) {
    cardlink::Waited<void> passed = cardlink::passPendingEventsWaiting();
    if (asks && !passed.windowOpen()) return std::move(passed).map([] { return 0; });
    return std::move(passed).map([] { return 1; });
}

// Each wait of a window's code answers whether its window is still open; the code asks before it goes
// on. An answer it drops or opens unasked is told as a broken rule, as the wait that nothing held is.
TEST(WaitAnswers, AnAnswerDroppedOrUsedUnaskedIsReportedAndOneAskedIsNot) {
    QWidget window;
    const struct {
        const char* name;
        std::function<void()> handler; // run holding the window
        const char* fault;             // the broken rule told, or none
    } cases[] = {
        {"asked", [] { EXPECT_TRUE(cardlink::passPendingEventsWaiting().windowOpen()); }, nullptr},
        {"the last step", [] { cardlink::passPendingEventsWaiting().lastStep(); }, nullptr},
        {"dropped", [] { const cardlink::Waited<void> passed = cardlink::passPendingEventsWaiting(); },
         "the answer of a pass of events was dropped without asking whether its window is still open"},
        {"its result used first",
         [] {
             shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
             const cardlink::Waited<shell::MsgAnswer> answer = shell::showMessageWaiting(QStringLiteral("Sure?"));
             EXPECT_EQ(*answer, shell::MsgAnswer::Yes);
             EXPECT_TRUE(answer.windowOpen());
         },
         "the answer of a message box was used before asking whether its window is still open"},
        {"handed on by a helper that asked, and dropped",
         [] { const cardlink::Waited<int> passes = countedPass(true); },
         "the answer of a pass of events was dropped without asking"},
        {"handed on by a helper, and asked", [] { EXPECT_TRUE(countedPass(false).windowOpen()); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WaitFaults broken;
        {
            const shell::HandlerRuns command(&window);
            const shell::WindowHold hold(&window);
            c.handler();
        }
        if (c.fault == nullptr) {
            EXPECT_TRUE(broken.said().isEmpty()) << broken.said().join('\n').toStdString();
        } else {
            ASSERT_EQ(broken.said().size(), 1) << broken.said().join('\n').toStdString();
            EXPECT_TRUE(broken.said().first().startsWith(QLatin1String(c.fault)))
                << broken.said().first().toStdString();
        }
    }
    shell::dialogs::clear();
}

// The program's own scopes go on as they decide: their answers need no asking, and say whether the
// program is ending.
TEST(WaitAnswers, AProgramScopesAnswersNeedNoAskingAndSayWhetherTheProgramEnds) {
    const WaitFaults broken;
    const cardlink::ProgramScope scope("a test's own waits");
    { const cardlink::Waited<void> passed = cardlink::passPendingEventsWaiting(); }
    EXPECT_TRUE(broken.said().isEmpty()) << broken.said().join('\n').toStdString();
    EXPECT_TRUE(cardlink::passPendingEventsWaiting().windowOpen());
    cardlink::state().ExitRequested = true;
    EXPECT_FALSE(cardlink::passPendingEventsWaiting().windowOpen());
    cardlink::state().ExitRequested = false;
}

// A window closed during a wait: the wait's answer says so, and a wait the code begins all the same is
// told as a broken rule (the lost-card sweep closes the windows at every frame of its operations).
TEST(WaitAnswers, AWaitBegunAfterItsWindowClosedIsReported) {
    QWidget window;
    shell::keepWindow(&window);
    window.show();
    const WaitFaults broken;
    {
        const shell::HandlerRuns command(&window);
        const shell::WindowHold hold(&window);
        EXPECT_TRUE(cardlink::passPendingEventsWaiting().windowOpen());
        QTimer::singleShot(0, &window, [&] { window.close(); });
        const cardlink::Waited<void> closedMeanwhile = cardlink::passPendingEventsWaiting(20);
        EXPECT_FALSE(closedMeanwhile.windowOpen());
        EXPECT_TRUE(broken.said().isEmpty()) << broken.said().join('\n').toStdString();
        // Going on regardless.
        cardlink::passPendingEventsWaiting().lastStep();
    }
    ASSERT_EQ(broken.said().size(), 1) << broken.said().join('\n').toStdString();
    EXPECT_TRUE(broken.said().first().startsWith(
        QLatin1String("a pause began after the window whose hold answers for it had closed")))
        << broken.said().first().toStdString();
}

// A window whose constructor waits: any wait while a window is being made is told, held or not.
class WaitsAsItIsMade : public QWidget {
public:
    WaitsAsItIsMade() { cardlink::passPendingEventsWaiting().lastStep(); }
};

TEST(WaitAnswers, AWaitWhileAWindowIsBeingMadeIsReported) {
    QWidget opener;
    shell::WindowRegistry registry;
    registry.registerFactory(QStringLiteral("frmWaits"), [] { return new WaitsAsItIsMade; });
    shell::SettingsStore settings;
    shell::setMainWindowMaker([](shell::SettingsStore&) {
        cardlink::passPendingEventsWaiting().lastStep();
        return std::unique_ptr<shell::ProgramWindow>();
    });
    const struct {
        const char* name;
        std::function<void()> make;
    } makers[] = {
        {"the registry's factory", [&] { delete registry.window(QStringLiteral("frmWaits")); }},
        {"a window made ahead",
         [&] {
             registry.prepare(QStringLiteral("frmWaits"));
             registry.dropPrepared(QStringLiteral("frmWaits"));
         }},
        {"the main window's maker", [&] { EXPECT_EQ(shell::makeMainWindow(settings), nullptr); }},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.name);
        const WaitFaults broken;
        {
            const shell::HandlerRuns command(&opener);
            const shell::WindowHold hold(&opener);
            m.make();
        }
        ASSERT_EQ(broken.said().size(), 1) << broken.said().join('\n').toStdString();
        EXPECT_TRUE(
            broken.said().first().startsWith(QLatin1String("a pause ran while a window was being made")))
            << broken.said().first().toStdString();
    }
    shell::setMainWindowMaker({});
}

// The box functions' own modal windows, shown inside a held handler, break no rule (one shown any other
// way is told: ModalWaits).
TEST(WaitAnswers, TheBoxFunctionsModalWindowsAreNotReported) {
    const QString text = QStringLiteral("Shown for real");
    const testsupport::RealBoxes realBoxes({text});
    QWidget window;
    window.show();
    const WaitFaults broken;
    const shell::HandlerRuns command(&window);
    const shell::WindowHold hold(&window);

    closeWhenShown();
    EXPECT_TRUE(
        shell::showMessageWaiting(text, shell::MsgButtons::Ok, {}, shell::MsgIcon::Warning, &window).windowOpen());
    QDialog dialog(&window);
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    const cardlink::Waited<int> ran = shell::runModalWaiting(dialog, hold);
    EXPECT_TRUE(ran.windowOpen());
    EXPECT_EQ(*ran, QDialog::Rejected);
    EXPECT_TRUE(broken.said().isEmpty()) << broken.said().join('\n').toStdString();
}

} // namespace
