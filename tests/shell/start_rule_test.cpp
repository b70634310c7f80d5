// Nothing starts from what the user cannot see or use: a hidden or disabled button, menu item or
// control, or one of a hidden window, starts nothing, however it is asked (a screen reader's press or
// value over the accessibility bus, a trigger from code, a click on a hidden picture).

#include "clickable_label.h"
#include "command_gate.h"
#include "test_support.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// A window with one source of each kind, each connected through the rule, counting its starts.
struct Window {
    QMainWindow window;
    QPushButton* button = new QPushButton(QStringLiteral("Go"), &window);
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* item = menu->addAction(QStringLiteral("&Run"));
    QScrollBar* bar = new QScrollBar(Qt::Horizontal, &window);
    controls::ClickableLabel* picture = new controls::ClickableLabel(&window);
    int starts = 0;

    Window() {
        const auto count = [this] { ++starts; };
        shell::onCommand(button, &window, count);
        shell::onCommand(item, &window, count);
        shell::onValueChange(bar, &QScrollBar::valueChanged, &window, count);
        shell::onCommand(picture, &controls::ClickableLabel::clicked, &window, count);
        button->setGeometry(10, 40, 80, 30);
        bar->setGeometry(10, 80, 150, 20);
        picture->setGeometry(10, 110, 40, 40);
        picture->setText(QStringLiteral("Pic"));
        window.resize(200, 170);
        window.show();
    }
};

void pressAccessibly(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The button's press clicks after its short animation.
    QTest::qWait(250);
}

void setAccessibly(QScrollBar* bar) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    accessible->valueInterface()->setCurrentValue(bar->value() + 7);
}

struct Case {
    const char* name;
    std::function<void(Window&)> makeUnusable;
    std::function<void(Window&)> press;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case kCases[] = {
    {"hidden button pressed by a screen reader", [](Window& w) { w.button->hide(); },
     [](Window& w) { pressAccessibly(w.button); }},
    {"button of a hidden window clicked from code", [](Window& w) { w.window.hide(); },
     [](Window& w) { w.button->click(); }},
    {"hidden menu item triggered", [](Window& w) { w.item->setVisible(false); },
     [](Window& w) { w.item->trigger(); }},
    {"item of a disabled menu triggered", [](Window& w) { w.menu->setEnabled(false); },
     [](Window& w) { w.item->trigger(); }},
    {"item of a hidden menu triggered", [](Window& w) { w.menu->menuAction()->setVisible(false); },
     [](Window& w) { w.item->trigger(); }},
    {"menu item of a hidden window triggered", [](Window& w) { w.window.hide(); },
     [](Window& w) { w.item->trigger(); }},
    {"disabled bar set by a screen reader", [](Window& w) { w.bar->setEnabled(false); },
     [](Window& w) { setAccessibly(w.bar); }},
    {"hidden bar set by a screen reader", [](Window& w) { w.bar->hide(); },
     [](Window& w) { setAccessibly(w.bar); }},
    {"hidden picture clicked", [](Window& w) { w.picture->hide(); },
     [](Window& w) { QTest::mouseClick(w.picture, Qt::LeftButton); }},
    {"picture of a hidden window clicked", [](Window& w) { w.window.hide(); },
     [](Window& w) { QTest::mouseClick(w.picture, Qt::LeftButton); }},
};

class StartRule : public ::testing::TestWithParam<Case> {};

TEST_P(StartRule, NothingStartsFromWhatTheUserCannotSeeOrUse) {
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // Shown and enabled, the same press starts it.
    GetParam().press(w);
    ASSERT_EQ(w.starts, 1);
    GetParam().makeUnusable(w);
    GetParam().press(w);
    EXPECT_EQ(w.starts, 1);
}

INSTANTIATE_TEST_SUITE_P(EverySource, StartRule, ::testing::ValuesIn(kCases), testsupport::CaseName{});

} // namespace
