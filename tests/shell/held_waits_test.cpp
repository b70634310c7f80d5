// The check that every wait is answered for: by a hold on a window taken at the waiting code's own
// nesting level, or by a scope of the program's own.

#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "held_waits.h"
#include "link_clock.h"
#include "termios_transport.h"
#include "window_hold.h"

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

// Takes the waits that nothing answered for while it stands, instead of failing the test.
class UnheldWaits {
public:
    UnheldWaits() {
        m_previous = cardlink::setUnheldWaitHook([this](const cardlink::UnheldWait& wait) {
            m_what << wait.what;
            m_places << wait.place;
        });
    }
    ~UnheldWaits() { cardlink::setUnheldWaitHook(std::move(m_previous)); }
    UnheldWaits(const UnheldWaits&) = delete;
    UnheldWaits& operator=(const UnheldWaits&) = delete;

    const QStringList& what() const { return m_what; }
    const QStringList& places() const { return m_places; }

private:
    QStringList m_what;
    QStringList m_places;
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
     [](QWidget*) { withLink([](cardlink::DeviceLink& link) { link.IsCardConnected(); }); }},
    {"message box", "a message box",
     [](QWidget* window) {
         shell::dialogs::answerNextMessage(shell::MsgAnswer::Ok);
         shell::showMessage(QStringLiteral("Done."), shell::MsgButtons::Ok, {}, shell::MsgIcon::None, window);
     }},
    {"file box", "an open-file box",
     [](QWidget* window) {
         shell::dialogs::answerNextFile({});
         shell::showOpenFile(QStringLiteral("Open"), {}, {}, window);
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
    const UnheldWaits unheld;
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
    const UnheldWaits unheld;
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

// A wait that runs pending events in a pass of its own, at its caller's event loop level (as a pause
// does for its last fraction of a millisecond), still counts: what an event starts there runs one wait
// deeper than the handler that waits, and that handler's hold does not answer for it.
TEST(HeldWaitsScopes, AnEventRunInAWaitsOwnPassRunsDeeperThanTheHandlerThatWaits) {
    QWidget window;
    const UnheldWaits unheld;
    {
        const shell::HandlerRuns command(&window);
        const shell::WindowHold hold(&window);
        const cardlink::InputHold wait("a pause");
        QTimer::singleShot(0, [] { cardlink::waitWithoutUserInput(0); });
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(unheld.what(), QStringList{QStringLiteral("a pause")});
}

// The keep-alive's waits hold no input back, but a timer that runs inside one of them runs deeper than
// the main loop's service: the service's scope does not answer for what it waits on, including in the
// passes that end a wait and in a wait of no length.
TEST(HeldWaitsScopes, AScopeDoesNotAnswerForTimersRunInsideItsOpenWaits) {
    const UnheldWaits unheld;
    {
        const cardlink::ProgramScope scope("the main loop's service");
        const cardlink::OpenWaits open;
        QTimer::singleShot(0, [] { cardlink::waitWithoutUserInput(0); });
        cardlink::waitWithoutUserInput(20);
        QTimer::singleShot(0, [] { cardlink::waitWithoutUserInput(0); });
        cardlink::waitWithoutUserInput(0);
    }
    EXPECT_EQ(unheld.what(), QStringList({QStringLiteral("a pause"), QStringLiteral("a pause")}));
}

TEST(HeldWaitsScopes, AModalWindowRunForAHoldAnswersForItsOwnHandlersOnly) {
    QWidget editor;
    QDialog dialog;
    shell::keepWindow(&dialog);
    const UnheldWaits unheld;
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
        shell::runModal(dialog, hold);
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(unheld.what(), QStringList{QStringLiteral("a pause")});

    // Run modally by code that holds nothing.
    QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
    dialog.exec();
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
    withLink([](cardlink::DeviceLink& link) { link.ReadParameters(24); });
    cardlink::setUnheldWaitHook(std::move(previousHook));
    qInstallMessageHandler(previousHandler);

    EXPECT_EQ(passes, 3);
    ASSERT_EQ(logged.size(), 2) << logged.join("\n").toStdString();
    EXPECT_TRUE(logged[0].startsWith("a pause ran without a window hold")) << logged[0].toStdString();
    EXPECT_TRUE(logged[1].startsWith("the card procedure ReadParameters")) << logged[1].toStdString();
}

// A handler connected with a plain connect starts past the rule: no start stands for it, so the hold it
// takes answers for nothing and its wait is caught. Connected through the rule, the same handler is
// answered for.
TEST(HeldWaitsStarts, AWaitingHandlerConnectedPastTheStartRuleIsCaught) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const UnheldWaits unheld;
    int runs = 0;
    const auto handler = [&] {
        ++runs;
        const shell::WindowHold hold(&window);
        cardlink::waitWithoutUserInput(0);
    };
    const QMetaObject::Connection plain = QObject::connect(button, &QPushButton::clicked, &window, handler);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(unheld.what(), QStringList{QStringLiteral("a pause")});

    QObject::disconnect(plain);
    shell::onCommand(button, &window, handler);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(unheld.what().size(), 1);
}

// A modal window shown any way but through the program's wrappers, and a menu a handler runs with its
// own loop: each is a wait of the handler that shows it.
struct ModalWait {
    const char* name;
    const char* what;
    std::function<void(QWidget* window)> show;
};

// Closes the modal window or the menu as soon as its own loop runs.
void closeWhenShown() {
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
}

const ModalWait kModalWaits[] = {
    {"box shown directly", "a modal window",
     [](QWidget* window) {
         closeWhenShown();
         QMessageBox::warning(window, QStringLiteral("Probe"), QStringLiteral("Shown directly."));
     }},
    {"dialog run by exec", "a modal window",
     [](QWidget* window) {
         QDialog dialog(window);
         closeWhenShown();
         dialog.exec();
     }},
    {"file dialog", "a modal window",
     [](QWidget* window) {
         closeWhenShown();
         QFileDialog::getOpenFileName(window, QStringLiteral("Open"), {}, {}, nullptr,
                                      QFileDialog::DontUseNativeDialog);
     }},
    {"menu run by exec", "a menu run by a handler",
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
    const UnheldWaits unheld;
    {
        const shell::HandlerRuns command(&window);
        const shell::WindowHold hold(&window);
        GetParam().show(&window);
    }
    EXPECT_TRUE(unheld.what().isEmpty()) << unheld.what().join(", ").toStdString();
    {
        const shell::HandlerRuns command(&window);
        GetParam().show(&window);
    }
    EXPECT_EQ(unheld.what(), QStringList{QString::fromLatin1(GetParam().what)});
}

INSTANTIATE_TEST_SUITE_P(EveryWayOfShowing, ModalWaits, ::testing::ValuesIn(kModalWaits),
                         [](const ::testing::TestParamInfo<ModalWait>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// A menu the user opens from the main loop (a context menu, a menu bar's) is nobody's wait.
TEST(HeldWaitsStarts, AMenuOpenedOutsideAHandlerIsNoWait) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const UnheldWaits unheld;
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
    const UnheldWaits unheld;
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
        dialog.exec();
    }
    EXPECT_EQ(unheld.what(), QStringList{QStringLiteral("a modal window")});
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
    const UnheldWaits unheld;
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
    const UnheldWaits unheld;
    heldwaitsprobe::pauseUnheldWithoutTheTool();
    qputenv("PATH", path);
    ASSERT_EQ(unheld.places().size(), 1);
    const QString place = unheld.places().first();
    EXPECT_TRUE(
        place.contains(QStringLiteral("heldwaitsprobe::pauseUnheldWithoutTheTool() (the program +0x")))
        << place.toStdString();
}

} // namespace
