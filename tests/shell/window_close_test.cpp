// Every window of the program closed by each of its ways, as the user closes it: the close box (the
// request the window manager sends), Escape where Escape closes it, and its File menu's Close or Exit
// or its Close button. Each window opens as the user opens it, with a card and, where it opens without
// one, without a card. Where it has a text box the user typed in, the box has the keyboard focus again
// when the window is deleted (as a desktop's late focus report gives it back). A closed window leaves
// the registry and is deleted; the main window's ways end the program. The windows that have none of
// these ways are left out: the progress window and the borderless colour and gray bars (Escape in the
// phase bar closes them), and the standard message and prompt boxes.

#include "program_fixture.h"

#include "dialogs.h"
#include "link_clock.h"
#include "main_window_items.h"
#include "module_state.h"
#include "program_windows.h"
#include "shell_state.h"
#include "status_pictures.h"
#include "test_support.h"
#include "window_registry.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

using shell::MsgAnswer;
using shell::windowRegistry;
using testsupport::ProgramFixture;
namespace dialogs = shell::dialogs;

namespace {

// The shown top-level window of that object name.
QWidget* shownWindow(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// The main window's menu items, in the order of their rows.
QList<mainwindow::MainItem> mainMenuItems() {
    return {
#define MAIN_MENU_ITEM_ID(id, ...) mainwindow::MainItem::id,
        MAIN_WINDOW_MENU_ITEMS(MAIN_MENU_ITEM_ID)
#undef MAIN_MENU_ITEM_ID
    };
}

// One way of closing a window.
struct Way {
    const char* name;
    std::function<void(QWidget*)> close;
};

// The close box: the close request as the window system delivers it.
const Way kCloseBox{"close box", [](QWidget* w) { w->windowHandle()->close(); }};

Way escapeKey() {
    return {"Escape", [](QWidget* w) {
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus != nullptr && w->isAncestorOf(focus) ? focus : w, Qt::Key_Escape);
            }};
}

// A menu's item, or an item that stands on the menu bar itself.
Way menuItem(const char* item) {
    return {item, [item](QWidget* w) { testsupport::chooseMenuItem(w, item); }};
}

Way button(const char* name) {
    return {name, [name](QWidget* w) {
                auto* b = testsupport::namedChild<QPushButton>(w, QString::fromLatin1(name));
                if (b != nullptr) QTest::mouseClick(b, Qt::LeftButton);
            }};
}

class WindowCloseTest;

enum class Card { With, Without };

// A window, how the user opens it (the open function returns when it is shown, or, for a window that
// runs modally, when it is closed again), and its ways of closing besides the close box.
struct WindowRow {
    const char* name;
    std::function<void(WindowCloseTest&, Card)> open;
    QList<Way> ways;
    bool opensWithoutCard;
    bool modal = false;
    int firmwareMajor = 2;
    const char* textBox = nullptr; // the text box the user typed in before closing
};

class WindowCloseTest : public ProgramFixture {
public:
    void chooseMain(const char* item) { testsupport::chooseMenuItem(&window(), item); }
    void clickIn(const char* windowName, const char* buttonName) {
        QWidget* w = windowRegistry().find(QString::fromLatin1(windowName));
        ASSERT_NE(w, nullptr) << windowName;
        auto* b = testsupport::namedChild<QPushButton>(w, QString::fromLatin1(buttonName));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void chooseIn(const char* windowName, const char* item) {
        QWidget* w = windowRegistry().find(QString::fromLatin1(windowName));
        ASSERT_NE(w, nullptr) << windowName;
        testsupport::chooseMenuItem(w, item);
    }

protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        registerProgramWindows(windowRegistry());
        // The pictures the program shows lie beside it.
        service::setPictureFolder(testsupport::buildDir());
    }

    // A fresh program that finds the card at its start, or finds none, with every menu item a
    // technician with the full code sees.
    void start(Card card, int firmwareMajor) {
        program.reset();
        windowRegistry().closeAll();
        settle();
        shell::resetState();
        dialogs::clear();
        dialogs::setUnattended(true);
        sim.config().firmwareMajor = static_cast<std::uint8_t>(firmwareMajor);
        storeUserSetting("StartUp", "PORT", card == Card::With ? "3" : "");
        startProgram();
        ASSERT_EQ(cardlink::state().Connected, card == Card::With);
        window().applyLook(mainwindow::Look::FullCode);
        settle();
    }

    // Makes the window the active one and clicks into its text box, if it has one.
    static QLineEdit* takeFocus(QWidget* w, const char* textBox) {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        if (textBox == nullptr) return nullptr;
        auto* box = testsupport::namedChild<QLineEdit>(w, QString::fromLatin1(textBox));
        if (box == nullptr) return nullptr;
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), box);
        return box;
    }

    // Opens the window, closes it by the way and sees it gone.
    void openAndClose(const WindowRow& row, Card card, const Way& way) {
        const QString name = QString::fromLatin1(row.name);
        ASSERT_NO_FATAL_FAILURE(start(card, row.firmwareMajor));
        QPointer<QWidget> target;
        if (row.modal) {
            // The window runs its own loop: it is closed from inside it, and closed for the test should
            // the way not close it.
            bool acted = false;
            int turnsAfter = 0;
            QTimer inside;
            inside.setInterval(5);
            QObject::connect(&inside, &QTimer::timeout, [&] {
                if (!acted) {
                    // Clicks and keys are dropped while the window's own exchange runs.
                    if (cardlink::busyNow()) return;
                    QWidget* w = shownWindow(name);
                    QWidget* modal = QApplication::activeModalWidget();
                    if (modal != nullptr && modal != w && ++turnsAfter > 100) {
                        ADD_FAILURE() << "another box is up: " << modal->objectName().toStdString() << " "
                                      << modal->windowTitle().toStdString();
                        modal->hide();
                        turnsAfter = 0;
                    }
                    if (w == nullptr || modal != w) return;
                    turnsAfter = 0;
                    acted = true;
                    target = w;
                    takeFocus(w, row.textBox);
                    way.close(w);
                } else if (target && target->isVisible() && ++turnsAfter > 20) {
                    ADD_FAILURE() << "still open";
                    target->hide();
                }
            });
            inside.start();
            row.open(*this, card);
            inside.stop();
            ASSERT_TRUE(acted) << "the window did not open";
        } else {
            row.open(*this, card);
            settle();
            target = shownWindow(name);
            ASSERT_TRUE(target) << "the window did not open";
            QPointer<QLineEdit> box = takeFocus(target, row.textBox);
            // Shift+Tab: the focus goes back to the control before the box.
            if (box) QTest::keyClick(box, Qt::Key_Tab, Qt::ShiftModifier);
            way.close(target);
            // A desktop's window system tells of a focus change after the fact: the focus the window
            // was given back as its menu (or anything over it) closed can arrive once it is hidden,
            // and makes it the active window again until it is deleted. Its focus then goes on from
            // the control that had it last to the next one, the text box.
            if (target) {
                QApplication::setActiveWindow(target);
                if (box) {
                    EXPECT_EQ(QApplication::focusWidget(), box.data());
                }
            }
        }
        settle();
        EXPECT_TRUE(target.isNull()) << "the closed window was not deleted";
        EXPECT_FALSE(windowRegistry().isLoaded(name));
        EXPECT_TRUE(window().isVisible());
    }
};

const QList<WindowRow>& windowRows() {
    using T = WindowCloseTest;
    auto fromMain = [](const char* item) { return [item](T& t, Card) { t.chooseMain(item); }; };
    // Without a card the main window asks which laser driver the card has ("No": the old one).
    auto laser = [](MsgAnswer withoutCard) {
        return [withoutCard](T& t, Card card) {
            if (card == Card::Without) dialogs::answerNextMessage(withoutCard);
            t.chooseMain("mnuLaser");
        };
    };
    static const QList<WindowRow> rows = {
        {"frmConsole", fromMain("mnuDisplayAdj"), {button("cmdClose")}, true},
        {"frmAD9888", fromMain("mnuPanel"), {menuItem("mnuClose")}, true},
        {"frmRLReg",
         [](T& t, Card) {
             t.chooseMain("mnuPanel");
             t.chooseIn("frmAD9888", "mnuLRReg");
         },
         {escapeKey(), button("cmdClose")},
         true,
         true},
        {"frmTransmitter", fromMain("mnuTransmitter"), {menuItem("mnuClose")}, true},
        {"frmLaser", laser(MsgAnswer::No), {menuItem("mnuClose")}, true, false, 2, "txtSerial"},
        {"frmLaserOmron", laser(MsgAnswer::Yes), {menuItem("mnuClose")}, true, false, 12, "txtSerial"},
        {"frmSettings",
         fromMain("mnuDatabase"),
         {escapeKey(), button("cmdClose"), menuItem("mnuExit")},
         true},
        {"frmReadEEPresets",
         [](T& t, Card) {
             dialogs::answerNextInput(QStringLiteral("&H20"));
             t.chooseMain("mnuReadAutopresets");
         },
         {},
         true},
        {"frmStatus", fromMain("mnuParams"), {menuItem("mnuCloseDigStatus")}, false},
        {"imCardPinout",
         [](T& t, Card) {
             t.chooseMain("mnuParams");
             testsupport::settle();
             QWidget* status = windowRegistry().find(QStringLiteral("frmStatus"));
             ASSERT_NE(status, nullptr);
             QTest::mouseClick(testsupport::namedChild<QWidget>(status, QStringLiteral("imCard")),
                               Qt::LeftButton);
         },
         {menuItem("mnuClosePinout")},
         false},
        {"frmMem_card", fromMain("mnuCardMemory"), {menuItem("mnuClose")}, true},
        {"frmReadEEMon", fromMain("mnuReadMonInfo"), {button("cmdClose"), menuItem("mnuExit")}, false},
        {"frmTest", fromMain("mnuTests"), {escapeKey()}, true},
        {"frmInputBox",
         [](T& t, Card) {
             t.chooseMain("mnuPanel");
             testsupport::settle();
             t.clickIn("frmAD9888", "cmdSave");
         },
         {escapeKey(), button("cmdCancel")},
         true,
         true,
         2,
         "txtInput"},
    };
    return rows;
}

} // namespace

TEST_F(WindowCloseTest, everyWindowClosesByEachOfItsWays) {
    for (const WindowRow& row : windowRows()) {
        QList<Way> ways{kCloseBox};
        ways += row.ways;
        for (Card card : {Card::With, Card::Without}) {
            if (card == Card::Without && !row.opensWithoutCard) continue;
            for (const Way& way : ways) {
                SCOPED_TRACE(testing::Message() << row.name << (card == Card::With ? ", card" : ", no card")
                                                << ", " << way.name);
                openAndClose(row, card, way);
            }
        }
    }
}

// The main window's ways end the program: every window closes and the main window goes.
TEST_F(WindowCloseTest, theMainWindowsWaysEndTheProgram) {
    const Way ways[] = {kCloseBox, menuItem("mnuExit"), button("cmdExit")};
    for (Card card : {Card::With, Card::Without}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(testing::Message() << (card == Card::With ? "card, " : "no card, ") << way.name);
            ASSERT_NO_FATAL_FAILURE(start(card, 2));
            chooseMain("mnuDatabase");
            settle();
            ASSERT_TRUE(windowRegistry().isLoaded(QStringLiteral("frmSettings")));
            QTimer::singleShot(0, [&] {
                window().activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
                QTest::mouseClick(child<QLineEdit>("txtCom"), Qt::LeftButton);
                way.close(&window());
            });
            program->runMainLoop();
            EXPECT_TRUE(cardlink::state().ExitRequested);
            EXPECT_FALSE(window().isVisible());
            EXPECT_EQ(windowRegistry().loadedNames(), QStringList{});
            program.reset();
        }
    }
}

namespace {
const WindowRow* rowOf(const QString& name) {
    for (const WindowRow& row : windowRows())
        if (name == QLatin1String(row.name)) return &row;
    return nullptr;
}
} // namespace

// Every window the program registers has its row above, but those that have no way of closing of their
// own (see the top): a window added to the program and forgotten here fails.
TEST_F(WindowCloseTest, everyRegisteredWindowHasItsRow) {
    const QStringList withoutWays{"frmTestC", "frmTestG", "frmWait"};
    const QStringList registered = windowRegistry().registeredNames();
    ASSERT_TRUE(registered.contains("frmConsole"));
    for (const QString& name : registered)
        if (!withoutWays.contains(name)) {
            EXPECT_NE(rowOf(name), nullptr) << qPrintable(name) << " has no row";
        }
}

// Every window that reads the card as it opens (its registration gives it an opening read) has read it
// when it is open: its opening runs inside the opening, and nothing of it waits for later. So nothing
// more reaches the card once the menu's handler returned, and nothing runs against a program that ends
// right then.
TEST_F(WindowCloseTest, aWindowThatReadsAsItOpensHasReadOnceItIsOpen) {
    QStringList reading;
    for (const QString& name : windowRegistry().registeredNames())
        if (windowRegistry().readsAsItOpens(name)) reading << name;
    ASSERT_TRUE(reading.contains("frmConsole"));
    for (const QString& name : reading) {
        SCOPED_TRACE(qPrintable(name));
        const WindowRow* row = rowOf(name);
        if (row == nullptr) {
            ADD_FAILURE() << "no row opens it";
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(start(Card::With, row->firmwareMajor));
        sim.clearFrames();
        row->open(*this, Card::With);
        ASSERT_TRUE(windowRegistry().isLoaded(name));
        const qsizetype read = sim.frames().size();
        EXPECT_GT(read, 0);
        program.reset();
        settle();
        EXPECT_EQ(sim.frames().size(), read);
        windowRegistry().closeAll();
        settle();
    }
}

namespace {

// What opens a window: a main-menu item, or a menu item, button or picture of another window, after
// the steps that show that window.
struct Opener {
    const char* what;
    std::function<void(WindowCloseTest&)> open;
    const char* opens;
    int firmwareMajor = 2;
    bool modal = false; // it runs modally, and is closed from inside its own loop
};

QWidget* loadedWindow(const char* name) {
    testsupport::settle();
    return windowRegistry().find(QString::fromLatin1(name));
}

void clickPicture(const char* windowName, const char* picture) {
    QWidget* w = loadedWindow(windowName);
    ASSERT_NE(w, nullptr) << windowName;
    QTest::mouseClick(testsupport::namedChild<QWidget>(w, QString::fromLatin1(picture)), Qt::LeftButton);
}

const QList<Opener>& openers() {
    using T = WindowCloseTest;
    auto fromMain = [](const char* item) { return [item](T& t) { t.chooseMain(item); }; };
    // A window's own item, button or picture, once the main-menu item has opened that window.
    auto inWindow = [](const char* mainItem, const char* windowName, const char* part) {
        return [=](T& t) {
            t.chooseMain(mainItem);
            QWidget* w = loadedWindow(windowName);
            ASSERT_NE(w, nullptr) << windowName;
            if (w->findChild<QAction*>(QString::fromLatin1(part)) != nullptr)
                t.chooseIn(windowName, part);
            else if (w->findChild<QPushButton*>(QString::fromLatin1(part)) != nullptr)
                t.clickIn(windowName, part);
            else
                clickPicture(windowName, part);
        };
    };
    static const QList<Opener> rows = {
        {"mnuDisplayAdj", fromMain("mnuDisplayAdj"), "frmConsole"},
        {"mnuPanel", fromMain("mnuPanel"), "frmAD9888"},
        {"mnuTransmitter", fromMain("mnuTransmitter"), "frmTransmitter"},
        {"mnuLaser, old driver", fromMain("mnuLaser"), "frmLaser"},
        {"mnuLaser, new driver", fromMain("mnuLaser"), "frmLaserOmron", 12},
        {"mnuReadMonInfo", fromMain("mnuReadMonInfo"), "frmReadEEMon"},
        {"mnuParams", fromMain("mnuParams"), "frmStatus"},
        {"mnuCardMemory", fromMain("mnuCardMemory"), "frmMem_card"},
        {"mnuTests", fromMain("mnuTests"), "frmTest"},
        {"mnuDatabase", fromMain("mnuDatabase"), "frmSettings"},
        {"mnuReadAutopresets",
         [](T& t) {
             dialogs::answerNextInput(QStringLiteral("&H20"));
             t.chooseMain("mnuReadAutopresets");
         },
         "frmReadEEPresets"},
        {"List of Presets, AdJustments", inWindow("mnuDatabase", "frmSettings", "cmdAdjust"), "frmConsole"},
        {"Card Status, the card's picture", inWindow("mnuParams", "frmStatus", "imCard"), "imCardPinout"},
        {"console, phase picture", inWindow("mnuDisplayAdj", "frmConsole", "picSharp"), "frmTest"},
        {"console, colour picture", inWindow("mnuDisplayAdj", "frmConsole", "impicColor"), "frmTestC"},
        {"console, gray picture", inWindow("mnuDisplayAdj", "frmConsole", "impicGray"), "frmTestC"},
        {"digitiser editor, Test Bars", inWindow("mnuPanel", "frmAD9888", "mnuTestBars"), "frmTestG"},
        {"digitiser editor, register dialog", inWindow("mnuPanel", "frmAD9888", "mnuLRReg"), "frmRLReg", 2,
         true},
        {"digitiser editor, Save As", inWindow("mnuPanel", "frmAD9888", "cmdSave"), "frmInputBox", 2, true},
        {"transmitter editor, Save As", inWindow("mnuTransmitter", "frmTransmitter", "cmdSave"),
         "frmInputBox", 2, true},
    };
    return rows;
}

} // namespace

// The table above is whole: every window the program registers is opened by one of its rows (but the
// progress window, which an operation makes for its own use), and every main-menu item that opens a
// window has its row. A window or item added to the program and forgotten there fails, naming the row to
// add.
TEST_F(WindowCloseTest, everyWindowAndMainMenuItemThatOpensOneHasItsOpenerRow) {
    const QStringList madeForOwnUse{"frmWait"};
    for (const QString& name : windowRegistry().registeredNames()) {
        if (madeForOwnUse.contains(name)) continue;
        const bool opened = std::any_of(openers().cbegin(), openers().cend(),
                                        [&](const Opener& row) { return name == QLatin1String(row.opens); });
        EXPECT_TRUE(opened) << "nothing in openers() opens " << qPrintable(name)
                            << ": add a row for each item, button or picture that opens it";
    }
    const auto hasRow = [](const QString& item) {
        return std::any_of(openers().cbegin(), openers().cend(), [&](const Opener& row) {
            const QString what = QString::fromLatin1(row.what);
            return what == item || what.startsWith(item + QLatin1Char(','));
        });
    };
    for (mainwindow::MainItem id : mainMenuItems()) {
        const QString item = QString::fromLatin1(mainwindow::itemObjectName(id));
        // Exit ends the program; the rows above cover the rest.
        if (item == QLatin1String("mnuExit") || hasRow(item)) continue;
        SCOPED_TRACE(qPrintable(item));
        ASSERT_NO_FATAL_FAILURE(start(Card::With, 2));
        const testsupport::RealBoxes anyBox = testsupport::RealBoxes::any();
        chooseMain(qPrintable(item));
        settle();
        QStringList opened = windowRegistry().loadedNames();
        opened.removeAll(QStringLiteral("frmStart"));
        EXPECT_TRUE(opened.isEmpty()) << qPrintable(item) << " opened " << qPrintable(opened.join(", "))
                                      << " but has no row in openers(): add one";
        windowRegistry().closeAll();
        settle();
    }
}

// Every main-menu item and every item, button and picture of a window that opens a window opens it as
// the user does, with a card, its opening's card reads awaited on the way.
TEST_F(WindowCloseTest, everyItemAndButtonThatOpensAWindowOpensIt) {
    // Video of a mode the presets know: the presets list offers AdJustments for it.
    ASSERT_TRUE(sim.setMode(QStringLiteral("1024x768x60")));
    for (const Opener& row : openers()) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(start(Card::With, row.firmwareMajor));
        const QString name = QString::fromLatin1(row.opens);
        bool shown = false;
        // A modal window is closed once it is up and its opening's exchanges are over.
        QTimer inside;
        inside.setInterval(5);
        QObject::connect(&inside, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!row.modal || cardlink::busyNow() || modal == nullptr || modal != shownWindow(name)) return;
            shown = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        });
        inside.start();
        row.open(*this);
        inside.stop();
        settle();
        if (!row.modal) shown = shownWindow(name) != nullptr;
        EXPECT_TRUE(shown) << row.opens << " did not open";
        windowRegistry().closeAll();
        settle();
    }
}
