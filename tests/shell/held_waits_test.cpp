// The checks of the waits as the program makes them: every wait is answered for (by a hold on a window
// taken at the waiting code's own nesting level, or by a scope of the program's own); each wait's answer
// is asked before the code goes on; no wait begins once its window has closed, nor while a window is
// being made; and no modal window is shown but by the box functions.

#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "held_waits.h"
#include "link_clock.h"
#include "module_state.h"
#include "program_window.h"
#include "settings_store.h"
#include "termios_transport.h"
#include "test_support.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// Takes the broken rules of the waits while it stands, instead of failing the test.
class UnheldWaits {
public:
    UnheldWaits() {
        m_previous = cardlink::setUnheldWaitHook([this](const cardlink::UnheldWait& wait) {
            m_what << wait.what;
            m_said << wait.what + QLatin1Char(' ') + wait.fault;
        });
    }
    ~UnheldWaits() { cardlink::setUnheldWaitHook(std::move(m_previous)); }
    UnheldWaits(const UnheldWaits&) = delete;
    UnheldWaits& operator=(const UnheldWaits&) = delete;

    // What broke a rule, each time.
    const QStringList& what() const { return m_what; }
    // The same with the rule it broke.
    const QStringList& said() const { return m_said; }

private:
    QStringList m_what;
    QStringList m_said;
    std::function<void(const cardlink::UnheldWait&)> m_previous;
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
     [](QWidget*) { withLink([](cardlink::DeviceLink& link) { link.IsCardConnected().lastStep(); }); }},
    {"message box", "a message box",
     [](QWidget* window) {
         shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
         shell::showMessage(QStringLiteral("Done."), shell::MsgButtons::Ok, {}, shell::MsgIcon::None, window)
             .lastStep();
     }},
    {"file box", "an open-file box",
     [](QWidget* window) {
         shell::dialogs::answerNextFile({});
         shell::showOpenFile(QStringLiteral("Open"), {}, {}, window).lastStep();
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
    const UnheldWaits unheld;
    {
        const shell::WindowHold hold(&window);
        GetParam().run(&window);
    }
    EXPECT_TRUE(unheld.what().isEmpty()) << unheld.what().join(", ").toStdString();

    GetParam().run(&window);
    EXPECT_EQ(unheld.what(), QStringList{QString::fromLatin1(GetParam().what)});
}

TEST_P(HeldWaits, AHoldAnswersOnlyForItsOwnLevelNotForAHandlerThatRunsInsideItsWait) {
    QWidget outer, inner;
    const UnheldWaits unheld;
    int innerRuns = 0;
    const auto innerHandler = [&](bool holds) {
        return [&, holds] {
            ++innerRuns;
            std::unique_ptr<shell::WindowHold<QWidget>> hold;
            if (holds) hold = std::make_unique<shell::WindowHold<QWidget>>(&inner);
            GetParam().run(&inner);
        };
    };
    {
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
    const UnheldWaits unheld;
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

INSTANTIATE_TEST_SUITE_P(EveryKindOfWait, HeldWaits, ::testing::ValuesIn(kWaits),
                         [](const ::testing::TestParamInfo<Wait>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(HeldWaitsScopes, AProgramScopeAnswersForItsOwnLevelOnly) {
    const UnheldWaits unheld;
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

TEST(HeldWaitsScopes, AModalWindowRunForAHoldAnswersForItsOwnHandlersOnly) {
    QWidget editor;
    QDialog dialog;
    shell::keepWindow(&dialog);
    const UnheldWaits unheld;
    bool held = false;
    // The dialog's own handler, run in the dialog's loop, without a hold of its own and then with one.
    QTimer::singleShot(0, &dialog, [&] {
        cardlink::waitWithoutUserInput(0);
        {
            const shell::WindowHold hold(&dialog);
            held = cardlink::waitHeldNow();
        }
        dialog.reject();
    });
    {
        const shell::WindowHold hold(&editor);
        shell::runModal(dialog, hold).lastStep();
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
    const UnheldWaits unheld;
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
    auto previousHook = cardlink::setUnheldWaitHook({});
    int passes = 0;
    for (int i = 0; i < 3; ++i) {
        QTimer::singleShot(0, [&] { ++passes; });
        cardlink::waitWithoutUserInput(0);
    }
    withLink([](cardlink::DeviceLink& link) { link.ReadParameters(24).lastStep(); });
    cardlink::setUnheldWaitHook(std::move(previousHook));
    qInstallMessageHandler(previousHandler);

    EXPECT_EQ(passes, 3);
    ASSERT_EQ(logged.size(), 2) << logged.join("\n").toStdString();
    EXPECT_TRUE(logged[0].startsWith("a pause ran without a hold on its window")) << logged[0].toStdString();
    EXPECT_TRUE(logged[1].startsWith("the card procedure ReadParameters")) << logged[1].toStdString();
}

// ---------------------------------------------------------------------------------------------
// The answers of the waits

// A helper of a window that waits and hands its answer to its caller, asked or not.
cardlink::Waited<int> countedPass(bool asks) {
    cardlink::Waited<void> passed = cardlink::passPendingEvents();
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
        {"asked", [] { EXPECT_TRUE(cardlink::passPendingEvents().windowOpen()); }, nullptr},
        {"the last step", [] { cardlink::passPendingEvents().lastStep(); }, nullptr},
        {"dropped", [] { const cardlink::Waited<void> passed = cardlink::passPendingEvents(); },
         "the answer of a pass of events was dropped without asking whether its window is still open"},
        {"its result used first",
         [] {
             shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
             const cardlink::Waited<shell::MsgAnswer> answer = shell::showMessage(QStringLiteral("Sure?"));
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
        const UnheldWaits broken;
        {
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
    const UnheldWaits broken;
    const cardlink::ProgramScope scope("a test's own waits");
    { const cardlink::Waited<void> passed = cardlink::passPendingEvents(); }
    EXPECT_TRUE(broken.said().isEmpty()) << broken.said().join('\n').toStdString();
    EXPECT_TRUE(cardlink::passPendingEvents().windowOpen());
    cardlink::state().ExitRequested = true;
    EXPECT_FALSE(cardlink::passPendingEvents().windowOpen());
    cardlink::state().ExitRequested = false;
}

// A window closed during a wait: the wait's answer says so, and a wait the code begins all the same is
// told as a broken rule (the lost-card sweep closes the windows at every frame of its operations).
TEST(WaitAnswers, AWaitBegunAfterItsWindowClosedIsReported) {
    QWidget window;
    shell::keepWindow(&window);
    window.show();
    const UnheldWaits broken;
    {
        const shell::WindowHold hold(&window);
        EXPECT_TRUE(cardlink::passPendingEvents().windowOpen());
        QTimer::singleShot(0, &window, [&] { window.close(); });
        const cardlink::Waited<void> closedMeanwhile = cardlink::passPendingEvents(20);
        EXPECT_FALSE(closedMeanwhile.windowOpen());
        EXPECT_TRUE(broken.said().isEmpty()) << broken.said().join('\n').toStdString();
        // Going on regardless.
        cardlink::passPendingEvents().lastStep();
    }
    ASSERT_EQ(broken.said().size(), 1) << broken.said().join('\n').toStdString();
    EXPECT_TRUE(broken.said().first().startsWith(
        QLatin1String("a pause began after the window whose hold answers for it had closed")))
        << broken.said().first().toStdString();
}

// A window whose constructor waits: any wait while a window is being made is told, held or not.
class WaitsAsItIsMade : public QWidget {
public:
    WaitsAsItIsMade() { cardlink::passPendingEvents().lastStep(); }
};

TEST(WaitAnswers, AWaitWhileAWindowIsBeingMadeIsReported) {
    QWidget opener;
    shell::WindowRegistry registry;
    registry.registerFactory(QStringLiteral("frmWaits"), [] { return new WaitsAsItIsMade; });
    shell::SettingsStore settings;
    shell::setMainWindowMaker([](shell::SettingsStore&) {
        cardlink::passPendingEvents().lastStep();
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
        const UnheldWaits broken;
        {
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

// A modal window is shown by the box functions only: one shown directly inside a held handler is told
// (it waits where no hold answers for it, and its answer is never asked), a box of the program's is not.
TEST(WaitAnswers, AModalWindowShownOutsideTheBoxFunctionsIsReported) {
    const QString text = QStringLiteral("Shown for real");
    const testsupport::RealBoxes realBoxes({text});
    QWidget window;
    window.show();
    const auto closeTheBox = [] {
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
        });
    };
    const UnheldWaits broken;
    const shell::WindowHold hold(&window);

    closeTheBox();
    QMessageBox::warning(&window, QStringLiteral("Title"), text);
    ASSERT_EQ(broken.said().size(), 1) << broken.said().join('\n').toStdString();
    EXPECT_EQ(broken.said().first(),
              "a modal window was shown outside the program's box functions (dialogs.h, runModal)");

    closeTheBox();
    EXPECT_TRUE(
        shell::showMessage(text, shell::MsgButtons::Ok, {}, shell::MsgIcon::Warning, &window).windowOpen());
    QDialog dialog(&window);
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    const cardlink::Waited<int> ran = shell::runModal(dialog, hold);
    EXPECT_TRUE(ran.windowOpen());
    EXPECT_EQ(*ran, QDialog::Rejected);
    EXPECT_EQ(broken.said().size(), 1) << broken.said().join('\n').toStdString();
}

} // namespace
