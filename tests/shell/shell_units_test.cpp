#include "accessible_menu_items.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "frmInputBox.h"
#include "frmStart.h"
#include "link_clock.h"
#include "sync_display.h"
#include "termios_transport.h"
#include "test_support.h"
#include "window_hold.h"
#include "window_registry.h"
#include "work_in_pauses.h"
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QPrinter>
#include <QStringList>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

using namespace shell;
using namespace mainwindow;

namespace {

using testsupport::blockOf;

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(SyncDisplay, figuresOfBothFirmwareUnits) {
    // Bytes 15 to 18 = 203, 115, 198, 105: counts 52083 and 50793 on the first cycle.
    const struct {
        int firmware;
        const char* vertical;
        const char* horizontal;
    } cases[] = {
        {1, " 60.00",
         " 31500"}, // 1562500 / (52083 / 2) = 60.000384...; 50000000 / (50793 / 32) = 31500.40...
        {2, " 3.75", " 25396.5"}, // 195312 / 52083 = 3.75001...; 50793 / 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        SyncHistory history;
        const SyncTexts t =
            syncTexts(blockOf({{15, 203}, {16, 115}, {17, 198}, {18, 105}, {23, c.firmware}}), history);
        EXPECT_EQ(t.vertical, c.vertical);
        EXPECT_EQ(t.horizontal, c.horizontal);
        EXPECT_EQ(history.previousByte16, 115);
        EXPECT_EQ(history.previousByte18, 105);
    }
}

TEST(SyncDisplay, lowBytesAreAveragedWithThePreviousCycle) {
    SyncHistory history{100, 100};
    // Horizontal: 1 x 256 + (104 + 100) / 2 = 358 units, shown as 358 / 2.
    const SyncTexts t = syncTexts(blockOf({{15, 0}, {16, 104}, {17, 1}, {18, 104}, {23, 2}}), history);
    EXPECT_EQ(t.vertical, "0"); // high byte 0: no value, and the low byte is not remembered
    EXPECT_EQ(t.horizontal, " 179");
    EXPECT_EQ(history.previousByte16, 100);
    EXPECT_EQ(history.previousByte18, 104);

    const SyncTexts v = syncTexts(blockOf({{15, 1}, {16, 0}, {17, 0}, {23, 2}}), history);
    EXPECT_EQ(v.vertical, " 638.27"); // 195312 / (256 + (0 + 100) / 2) = 638.2745...
    EXPECT_EQ(v.horizontal, "0");
}

TEST(SyncDisplay, wholeNumbersShortBlocksAndTheActiveResolution) {
    SyncHistory history;
    EXPECT_EQ(syncTexts(blockOf({{15, 1}, {23, 2}}), history).vertical, " 762.93"); // 195312 / 256 = 762.9375
    // Whole values are shown whole.
    history = {};
    EXPECT_EQ(syncTexts(blockOf({{15, 2}, {16, 113}, {23, 1}}), history).vertical,
              " 5000"); // 1562500 / (625 / 2)
    history = {};
    EXPECT_EQ(syncTexts(blockOf({{17, 3}, {18, 232}, {23, 1}}), history).horizontal,
              " 1600000"); // 50000000 / (1000 / 32)

    // 18 bytes are not enough for the sync display, 19 are.
    EXPECT_EQ(syncTexts(QByteArray(18, '\1'), history).vertical, "No Data");
    EXPECT_EQ(syncTexts(QByteArray(18, '\1'), history).horizontal, "No Data");
    EXPECT_NE(syncTexts(QByteArray(19, '\1'), history).vertical, "No Data");
    EXPECT_EQ(syncTexts(QByteArray(), history).vertical, "No Data");

    // Registers 32h to 3Dh: 36h, 37h = 0x00, 0x05 (1280); 38h, 39h = 0x00, 0x04 (1024).
    const QByteArray registers = blockOf({{5, 0x00}, {6, 0x05}, {7, 0x00}, {8, 0x04}}, 12);
    EXPECT_EQ(activeResolutionText(registers), " 1280x1024");
    EXPECT_EQ(activeResolutionText(registers.left(9)), " 1280x1024");
    EXPECT_EQ(activeResolutionText(registers.left(8)), "No Data");
    EXPECT_EQ(activeResolutionText(QByteArray()), "No Data");
}

TEST(MainWindowTexts, softwareVersion) {
    EXPECT_EQ(softwareVersionText(5, 19, 0), " Software Version 5.19 ");
    EXPECT_EQ(softwareVersionText(5, 3, 0), " Software Version 5.03 ");
    EXPECT_EQ(softwareVersionText(2, 10, 4), " Software Version 2.10.4 ");
}

// Work posted for the pauses runs in the order it was posted, in the next pass of events or at a
// flush; work that posts more work finds it run after everything that was waiting before it.
TEST(WorkInPauses, runsWorkInTheOrderPosted) {
    WorkInPauses work;
    QStringList ran;
    auto step = [&](const char* name) { return [&ran, name] { ran << QString::fromLatin1(name); }; };
    auto order = [&] { return ran.join(QStringLiteral(", ")).toStdString(); };
    work.post(step("row 1"));
    work.post([&] {
        ran << QStringLiteral("row 2");
        work.post(step("row 5"));
    });
    work.post(step("row 3"));
    work.post(step("row 4"));
    QCoreApplication::processEvents();
    EXPECT_EQ(order(), "row 1, row 2, row 3, row 4");
    QCoreApplication::processEvents();
    EXPECT_EQ(order(), "row 1, row 2, row 3, row 4, row 5");

    ran.clear();
    work.post(step("step 1"));
    work.post(step("step 2"));
    work.post(step("step 3"));
    work.flush();
    EXPECT_EQ(order(), "step 1, step 2, step 3");
    QCoreApplication::processEvents();
    EXPECT_EQ(order(), "step 1, step 2, step 3"); // nothing runs twice
}

namespace {
// An operation that sets the box itself and from the work it posts into its pause, while a timer sets it
// from outside during that pause.
shell::Op setsItsOwnValue(QSpinBox* box, QWidget* window) {
    box->setValue(1);
    WorkInPauses work;
    work.post([box] { box->setValue(2); });
    QTimer::singleShot(0, window, [box] { box->setValue(3); });
    co_await cardlink::passPendingEvents(20);
    work.flush();
}
} // namespace

// A value that a running operation sets itself is part of it: its value handler runs at once, also where
// the operation's work posted into its pauses sets it. The same value set by an event that reaches the
// program during the operation's pause is a start of its own, which the running operation refuses.
TEST(StartRule, aValueAHandlerSetsItselfRunsItsValueHandlerAtOnceAlsoFromItsPauses) {
    cardlink::TermiosTransport transport;
    cardlink::RecordingClock clock;
    cardlink::DeviceLink link(transport, clock);
    cardlink::setDeviceLink(&link);
    QWidget window;
    auto* box = new QSpinBox(&window);
    auto* button = new QPushButton(&window);
    window.show();
    QList<int> handled;
    shell::onValueChange(box, &QSpinBox::valueChanged, &window, [&](int value) { handled << value; });
    shell::onCommand(button, &window, [box, &window] { return setsItsOwnValue(box, &window); });
    button->click();
    EXPECT_EQ(handled, QList<int>({1, 2}));
    cardlink::setDeviceLink(nullptr);
}

TEST(WindowRegistry, windowsAreMadeOnFirstUseAndClosedDeferred) {
    WindowRegistry registry;
    int made = 0;
    registry.registerFactory("frmA", [&] {
        ++made;
        return new QWidget;
    });
    registry.registerFactory("frmB", [] { return new QWidget; });
    EXPECT_EQ(registry.find("frmA"), nullptr);
    QPointer<QWidget> a = registry.window("frmA");
    QPointer<QWidget> b = registry.window("frmB");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(registry.window("frmA"), a.data());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(a->objectName(), "frmA");
    EXPECT_EQ(registry.window("frmNone"), nullptr);

    QWidget main;
    registry.addWindow("frmMain", &main);
    main.show();
    registry.closeAllExcept({"frmB"});
    // Unloaded at once, but still there until the event loop runs.
    EXPECT_EQ(registry.loadedNames(), QStringList({"frmB"}));
    EXPECT_FALSE(a.isNull());
    settle();
    EXPECT_TRUE(a.isNull());
    EXPECT_FALSE(b.isNull());
    EXPECT_FALSE(main.isVisible()); // closed, not deleted

    // A window closed by the user leaves the registry too; the next use makes a new one.
    b->close();
    settle();
    EXPECT_TRUE(b.isNull());
    EXPECT_FALSE(registry.isLoaded("frmB"));
    EXPECT_NE(registry.window("frmB"), nullptr);
    registry.closeAll();
    settle();
}

namespace {
// A window that counts how often its close handler ran.
class CountingWindow : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        event->accept();
    }
};
} // namespace

// An operation holds its window: the window may close under it (by the user or the program) and leave
// the registry, but it is deleted only when the last hold ends; its close handler runs once.
TEST(WindowHold, aHeldWindowClosesAtOnceAndIsDeletedWhenTheLastHoldEnds) {
    for (const bool byProgram : {false, true}) {
        SCOPED_TRACE(byProgram ? "closed by the program" : "closed by the user");
        WindowRegistry registry;
        registry.registerFactory("frmA", [] { return new CountingWindow; });
        QPointer<CountingWindow> a = static_cast<CountingWindow*>(testsupport::openWindow("frmA", registry));
        ASSERT_TRUE(a);
        {
            const WindowHold outer(a.data());
            {
                const WindowHold inner(a.data());
                EXPECT_TRUE(inner);
                if (byProgram)
                    registry.close("frmA");
                else
                    a->close();
                QCloseEvent again; // a second close request, as the window system may send
                QApplication::sendEvent(a.data(), &again);
                settle(); // the events that come between two steps
                ASSERT_FALSE(a.isNull());
                EXPECT_FALSE(inner);
                EXPECT_EQ(a->closes, 1);
                EXPECT_FALSE(registry.isLoaded("frmA"));
                EXPECT_NE(registry.window("frmA"), a.data()); // the next use makes a new one
            }
            settle();
            EXPECT_FALSE(a.isNull()); // the outer hold still stands
        }
        settle();
        EXPECT_TRUE(a.isNull());
        registry.closeAll();
        settle();
    }
}

namespace {
// The name input box as an operation asks for it.
shell::Op askForName(QPoint topLeft) {
    co_await shell::showInputBox(topLeft);
}
} // namespace

// Every box opens over the program: over the window it is shown for while that window is open and on
// show, otherwise over the main window (a window closed before its box shows once put the box where the
// window had stood, or in the screen's corner when it never showed).
TEST(Dialogs, everyBoxOpensOverItsWindowOrElseOverTheMainWindow) {
    const auto realBoxes = testsupport::RealBoxes::any(); // each is seen where it opens, then closed
    QWidget main;
    main.setGeometry(420, 300, 360, 280);
    main.show();
    shell::setMainWindow(&main);
    const QRect windowPlace(20, 20, 360, 260);

    const struct {
        const char* kind;
        std::function<shell::Op(QWidget*)> show; // an operation's, showing the box for the window given
        bool forAWindow = true; // the name input box is placed by its caller, or over the main window
    } kinds[] = {
        {"message box",
         [](QWidget* w) -> shell::Op {
             co_await shell::showMessage("Text", MsgButtons::Ok, "Title", MsgIcon::None, w);
         }},
        {"input box",
         [](QWidget* w) -> shell::Op {
             co_await shell::showInput("Prompt", "Title", {}, InputEcho::Normal, w);
         }},
        {"open file", [](QWidget* w) -> shell::Op { co_await shell::showOpenFile("Open", {}, {}, w); }},
        {"save file", [](QWidget* w) -> shell::Op { co_await shell::showSaveFile("Save", {}, {}, w); }},
        {"printer",
         [](QWidget* w) -> shell::Op {
             QPrinter printer;
             co_await shell::showPrinterDialog(printer, w);
         }},
        {"name input box without a corner", [](QWidget*) { return askForName(QPoint()); }, false},
    };
    const struct {
        const char* what;
        std::function<void(QWidget&)> arrange; // done to the box's window, shown at windowPlace
        bool given;                            // the box is shown for that window
        bool overItsWindow;
    } windows[] = {
        {"its window on show", [](QWidget&) {}, true, true},
        {"its window closed before the box", [](QWidget& w) { w.close(); }, true, false},
        {"its window hidden", [](QWidget& w) { w.hide(); }, true, false},
        {"its window retired, not yet deleted", [](QWidget& w) { shell::retireWindow(&w); }, true, false},
        {"no window", [](QWidget&) {}, false, false},
    };
    for (const auto& k : kinds) {
        for (const auto& w : windows) {
            SCOPED_TRACE(testing::Message() << k.kind << ", " << w.what);
            QPointer<QWidget> window = new QWidget;
            window->setGeometry(windowPlace);
            window->show();
            {
                w.arrange(*window);
                QRect place;
                QTimer look;
                look.setInterval(5);
                QObject::connect(&look, &QTimer::timeout, [&] {
                    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    if (box == nullptr || !box->isVisible()) return;
                    look.stop();
                    place = box->frameGeometry();
                    box->reject();
                });
                look.start();
                // Shown by an operation of the main window's, which stays open whatever becomes of the window
                // the box is for.
                QWidget* const parent = w.given ? window.data() : nullptr;
                testsupport::runOperation(&main, [&k, parent] { return k.show(parent); });
                ASSERT_TRUE(place.isValid());
                const QRect over = k.forAWindow && w.overItsWindow ? windowPlace : main.geometry();
                EXPECT_TRUE(over.contains(place.center()))
                    << "the box stands at " << place.x() << "," << place.y() << " (" << place.width() << " x "
                    << place.height() << ")";
            }
            settle(); // a retired window goes
            delete window.data();
        }
    }
    shell::setMainWindow(nullptr);
}

TEST(InputBox, showsAPromptWithAnAmpersandAsWritten) {
    const QString prompt = QStringLiteral("Enter EE Address you want to read from (&H00 - &H3E) :");
    const testsupport::RealBoxes realBoxes({prompt});
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // What a screen reader (and the eye) gets from the label.
            if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label))
                if (a->text(QAccessible::Name).startsWith(QLatin1String("Enter EE")))
                    shown = a->text(QAccessible::Name);
        }
        dialog->reject();
    });
    EXPECT_FALSE(testsupport::resultOf([&] {
                     return shell::showInput(prompt, QStringLiteral("Read"), QStringLiteral("&H20"));
                 }).has_value());
    EXPECT_EQ(shown, "Enter EE Address you want to read from (&H00 - &H3E) :");
}

// A box that nothing answered ahead and that the test did not say it meets fails the test at once,
// naming it, and takes its safe answer instead of waiting; one the test expects runs for real.
TEST(Dialogs, aBoxNobodyAnsweredFailsTheTestInsteadOfWaiting) {
    const QString question = QStringLiteral("Would you like to erase Table of repairs?");
    // Should the box run after all, it is closed after a second, and that is seen.
    bool ranForReal = false;
    QTimer user;
    user.setSingleShot(true);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ranForReal = true;
            box->reject();
        }
    });
    user.start(1000);
    MsgAnswer answer = MsgAnswer::Yes;
    EXPECT_NONFATAL_FAILURE(answer = testsupport::resultOf([&] {
                                return showMessage(question, MsgButtons::YesNo,
                                                   QStringLiteral("Memory Erase"));
                            }),
                            "\"Would you like to erase Table of repairs?\" titled \"Memory Erase\"");
    user.stop();
    EXPECT_EQ(answer, MsgAnswer::No);
    EXPECT_FALSE(ranForReal);

    const testsupport::RealBoxes realBoxes({question});
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(testsupport::resultOf(
                  [&] { return showMessage(question, MsgButtons::YesNo, QStringLiteral("Memory Erase")); }),
              MsgAnswer::Yes);
}

// Names from the database, the card or a file reach message and input boxes as they were stored: a
// text that looks like markup is shown as written (its characters, on one line), never as a heading,
// a picture or an entity.
TEST(Dialogs, outsideTextsAreShownAsWritten) {
    const QStringList texts = {
        QStringLiteral("<h1>Big</h1><img src=\"/nonexistent/x.png\">"),
        QStringLiteral("<b>A&amp;B</b>"),
        QStringLiteral("Preset &lt;1&gt; <i>x</i>"),
    };
    const testsupport::RealBoxes realBoxes(texts);
    for (const QString& name : texts) {
        const QString& text = name;
        for (const bool input : {false, true}) {
            SCOPED_TRACE((input ? "input box: " : "message box: ") + name.toStdString());
            bool seen = false;
            QTimer::singleShot(0, [&] {
                QWidget* box = QApplication::activeModalWidget();
                ASSERT_NE(box, nullptr);
                for (QLabel* label : box->findChildren<QLabel*>()) {
                    // (An input box's prompt doubles "&", its label being a buddy.)
                    if (!QString(label->text())
                             .replace(QLatin1String("&&"), QLatin1String("&"))
                             .contains(name))
                        continue;
                    seen = true;
                    label->ensurePolished();
                    const QFontMetrics fm(label->font());
                    // Every character of the text takes its place, on one line of the label's own font.
                    EXPECT_GE(label->sizeHint().width(), fm.horizontalAdvance(text) * 9 / 10);
                    EXPECT_LT(label->sizeHint().height(), 2 * fm.height());
                }
                if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
            });
            if (input)
                testsupport::resultOf([&] { return shell::showInput(text, QStringLiteral("Name")); });
            else
                testsupport::resultOf(
                    [&] { return shell::showMessage(text, shell::MsgButtons::YesNoCancel); });
            EXPECT_TRUE(seen);
        }
    }
}

// The boxes have a fixed border: a title and a close box, no minimise or maximise button, and a size
// the user cannot change (a window manager that goes by the size alone then offers no maximising).
TEST(Dialogs, boxesHaveATitleAndACloseBoxOnlyAndAFixedSize) {
    const QString message = QStringLiteral("Check USB connection");
    const QString password = QStringLiteral("Enter your password :");
    const testsupport::RealBoxes realBoxes({message, password});
    const auto fixedBorder = [](QWidget* box) {
        const Qt::WindowFlags flags = box->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(box->minimumSize(), box->maximumSize());
        EXPECT_EQ(box->size(), box->maximumSize());
    };
    const struct {
        const char* what;
        std::function<void()> show;
    } boxes[] = {
        {"message box", [&] { testsupport::resultOf([&] { return showMessage(message); }); }},
        {"password box",
         [&] {
             testsupport::resultOf(
                 [&] { return showInput(password, QStringLiteral("Trivelm"), {}, InputEcho::Masked); });
         }},
        {"name input box",
         [] {
             frmInputBox(QPoint(1440, 1440)).exec();
         }},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.what);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            // Laid out again, as a window system's showing and any change of its contents do.
            QCoreApplication::sendPostedEvents();
            if (box->layout() != nullptr) box->layout()->activate();
            fixedBorder(box);
            box->reject();
        });
        b.show();
        EXPECT_TRUE(seen);
    }
}

// A menu item is read out as the menu draws it: without the marks of its access keys, however many
// the caption has ("&Test&Bars" shows "TestBars"), and "&&" as the one "&" it shows.
TEST(AccessibleMenuItems, areNamedAsTheyAreDrawn) {
    installAccessibleMenuItems();
    QMenu menu;
    const struct {
        const char* caption;
        const char* name;
        const char* accelerator;
    } items[] = {
        {"&Test&Bars", "TestBars", "T"},
        {"Load/Read &Register", "Load/Read Register", "R"},
        {"Save && &Print", "Save & Print", "P"},
        {"Plain", "Plain", ""},
    };
    for (const auto& i : items) {
        SCOPED_TRACE(i.caption);
        QAction* action = menu.addAction(QString::fromLatin1(i.caption));
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(action);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromLatin1(i.name));
        const QString accelerator = item->text(QAccessible::Accelerator);
        if (*i.accelerator == '\0')
            EXPECT_TRUE(accelerator.isEmpty());
        else
            EXPECT_TRUE(accelerator.endsWith(QString::fromLatin1(i.accelerator)))
                << accelerator.toStdString();
    }
}
