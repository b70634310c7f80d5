#include "cell_names.h"
#include "h_scroll_bar.h"
#include "register_grid.h"
#include "test_support.h"
#include "text_combo_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

namespace {

struct Combo {
    TextComboBox combo;
    QSignalSpy changes{&combo, &TextComboBox::Change};
    QSignalSpy clicks{&combo, &TextComboBox::Click};

    Combo() {
        combo.addItems({"75 MHz", "150 MHz", "300 MHz", "500 MHz"});
        combo.show();
    }
};

} // namespace

TEST(TextComboBox, settingTheTextSelectsTheEqualEntryOrNone) {
    Combo c;
    EXPECT_EQ(c.combo.ListIndex(), -1);
    EXPECT_EQ(c.combo.text(), "");
    const std::pair<const char*, int> cases[] = {{"300 MHz", 2}, {" 75 MHz", -1}, {"75 MHz", 0}, {"15", -1}};
    for (const auto& [text, index] : cases) {
        c.combo.setText(text);
        EXPECT_EQ(c.combo.text(), text);
        EXPECT_EQ(c.combo.ListIndex(), index) << text;
    }
    EXPECT_EQ(c.changes.count(), 4);
    c.combo.setText("15"); // the same text: no event
    EXPECT_EQ(c.changes.count(), 4);
    EXPECT_EQ(c.clicks.count(), 0);
}

TEST(TextComboBox, typingRaisesChangeAndChoosingRaisesClickOnly) {
    Combo c;
    c.combo.setText("75 MHz");
    c.changes.clear();
    c.combo.lineEdit()->setFocus();
    c.combo.lineEdit()->selectAll();
    QTest::keyClicks(c.combo.lineEdit(), "15");
    EXPECT_EQ(c.changes.count(), 2);
    EXPECT_EQ(c.combo.ListIndex(), -1);
    EXPECT_EQ(c.clicks.count(), 0);

    c.changes.clear();
    QTest::keyClick(&c.combo, Qt::Key_Down); // picks the next entry from the list
    EXPECT_EQ(c.clicks.count(), 1);
    EXPECT_EQ(c.changes.count(), 0);
    EXPECT_EQ(c.combo.ListIndex(), c.combo.currentIndex());
    EXPECT_EQ(c.combo.text(), c.combo.itemText(c.combo.ListIndex()));
}

TEST(TextComboBox, confirmingTypedTextIsNoChoice) {
    // Typing the text of an entry and leaving the box (Tab, a click elsewhere) or pressing Return
    // selects that entry but is not a choice from the list.
    QWidget window;
    auto* combo = new TextComboBox(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    combo->addItems({"00", "0E", "1F"});
    QSignalSpy clicks(combo, &TextComboBox::Click);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    combo->setFocus();
    QTest::keyClicks(combo, "0E");
    QTest::keyClick(combo, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(combo->ListIndex(), 1);
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, "1F");
    QTest::keyClick(combo, Qt::Key_Return);
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 0);

    // A pick from the opened list with the mouse is one.
    ASSERT_TRUE(testsupport::chooseFromList(combo, "00"));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(combo->text(), "00");
    EXPECT_EQ(combo->ListIndex(), 0);
}

TEST(TextComboBox, aChangeHandlerMaySetTheTextAgain) {
    // The host's way of replacing an unknown text by the entry it stands for.
    Combo c;
    std::vector<int> seen;
    QObject::connect(&c.combo, &TextComboBox::Change, [&] {
        seen.push_back(c.combo.ListIndex());
        if (c.combo.ListIndex() < 0) c.combo.setText(c.combo.itemText(1));
    });
    c.combo.setText(" 75 MHz");
    EXPECT_EQ(c.combo.text(), "150 MHz");
    EXPECT_EQ(c.combo.ListIndex(), 1);
    EXPECT_EQ(seen, (std::vector<int>{-1, 1}));
}

// A screen reader names the box by its caption (without the blanks that set it apart from the box),
// whatever the user types into it or picks from its list, and finds its edit field and its list under
// the same name; the text is the box's value, and the key that steps its list is told with its actions.
TEST(TextComboBox, isNamedByItsCaptionNotByItsText) {
    QWidget window;
    auto* caption = new QLabel("Presets :  ", &window);
    auto* combo = new TextComboBox(&window);
    combo->addItems({"640x480x60", "800x600x60"});
    combo->nameByCaption(caption);
    window.show();
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);

    combo->lineEdit()->setFocus();
    QTest::keyClicks(combo->lineEdit(), "1024");
    EXPECT_EQ(box->text(QAccessible::Name), "Presets :");
    EXPECT_EQ(box->text(QAccessible::Value), "1024");
    QTest::keyClick(combo, Qt::Key_Down); // picks an entry from the list
    // which is the key a screen reader is told of
    ASSERT_NE(box->actionInterface(), nullptr);
    for (const QString& action : box->actionInterface()->actionNames())
        EXPECT_EQ(box->actionInterface()->keyBindingsForAction(action), QStringList{"Down"}) << action.toStdString();
    EXPECT_EQ(box->text(QAccessible::Name), "Presets :");
    EXPECT_EQ(box->text(QAccessible::Value), combo->currentText());

    ASSERT_EQ(box->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(box->child(i)->text(QAccessible::Name), "Presets :") << i;
        EXPECT_EQ(box->indexOfChild(box->child(i)), i);
    }
    EXPECT_EQ(box->child(0)->object(), combo->view());
    EXPECT_EQ(box->focusChild()->object(), combo->lineEdit());

    // Where no caption stands, by the name given.
    TextComboBox alone;
    alone.nameByContents("Preset Name");
    alone.setText("800x600x60");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&alone)->text(QAccessible::Name), "Preset Name");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(alone.lineEdit())->text(QAccessible::Name),
              "Preset Name");
}

TEST(HScrollBar, changeAndScrollComeAsHostsExpect) {
    HScrollBar bar;
    bar.setRange(0, 255);
    bar.show();
    QSignalSpy changes(&bar, &HScrollBar::Change);
    QSignalSpy scrolls(&bar, &HScrollBar::Scroll);

    int valueAtChange = -1;
    QObject::connect(&bar, &HScrollBar::Change, [&] { valueAtChange = bar.value(); });
    bar.setValue(40); // by program: at once, with the new value
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(valueAtChange, 40);
    bar.setValue(40);
    EXPECT_EQ(changes.count(), 1);

    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd); // arrow
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);   // trough
    QTest::keyClick(&bar, Qt::Key_Right);                    // keyboard
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(bar.value(), 43); // a step of 1 each
    EXPECT_EQ(scrolls.count(), 0);

    // A drag: Scroll for each position, one Change at the end.
    bar.setSliderDown(true);
    for (int p : {50, 60, 70})
        bar.setSliderPosition(p);
    bar.setSliderDown(false);
    EXPECT_EQ(scrolls.count(), 3);
    EXPECT_EQ(changes.count(), 5);
    EXPECT_EQ(valueAtChange, 70);
}

// An arrow held down while a modal window opens over the bar's window: that window takes the mouse, so
// the arrow's release never comes to the bar. The bar lets go at once and steps no more.
TEST(HScrollBar, aHeldArrowLetsGoWhenAModalWindowBlocksIt) {
    HScrollBar bar;
    bar.setRange(0, 255);
    bar.resize(200, 17);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(bar.width() - 4, bar.height() / 2));
    ASSERT_EQ(bar.value(), 1); // the press's own step
    // A box of the test's own.
    QDialog box;
    box.setModal(true);
    box.show();
    QTest::qWait(800); // past the first repeat and several more
    EXPECT_EQ(bar.value(), 1);
    box.close();
    QTest::qWait(300);
    EXPECT_EQ(bar.value(), 1);
}

// The style keeps its pictures of combo boxes and scroll bars in the shared pixmap cache, one set per
// palette: a grid that gave its controls a palette of their own would leave a new set there at every
// opening of an editor.
TEST(RegisterGrid, controlsInTheCellsOfEveryGridDrawFromOnePalette) {
    std::set<qint64> palettes;
    for (int opening = 0; opening < 3; ++opening) {
        QWidget window;
        QTableWidget* grid = controls::makeRegisterGrid(&window, 3, {600, 1500, 1200, 2000}, 300);
        auto* combo = new QComboBox;
        grid->setCellWidget(1, 3, combo);
        window.show();
        palettes.insert(combo->palette().cacheKey());
    }
    EXPECT_EQ(palettes.size(), 1u);
}

// Every cell of a register grid is announced by its row and its column, with the text it shows: a
// Control cell whose text comes and goes (a register's meaning), an Address cell that shows a number
// or only blanks (a register's second row), and every cell of a row whose name changes.
TEST(RegisterGrid, everyCellIsNamedByItsRowAndColumnWithItsText) {
    QWidget window;
    QTableWidget* grid = controls::makeRegisterGrid(&window, 3, {600, 1500, 1200, 2000}, 300);
    grid->setItem(1, 0, new QTableWidgetItem(QStringLiteral("1")));
    grid->setItem(1, 1, new QTableWidgetItem(QStringLiteral("MSEL")));
    grid->setItem(2, 0, new QTableWidgetItem(QStringLiteral(" ")));
    grid->setItem(2, 1, new QTableWidgetItem(QStringLiteral(" Boost  Level ")));
    controls::nameCells(grid);
    window.show();
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(grid)->tableInterface();
    ASSERT_NE(table, nullptr);
    const auto name = [table](int row, int column) {
        return table->cellAt(row, column)->text(QAccessible::Name).toStdString();
    };
    struct Case {
        int row, column;
        const char* name;
    };
    const Case named[] = {
        {0, 0, "Address"}, // the header row, by its headers
        {1, 0, "MSEL Address: 1"},
        {1, 1, "Name: MSEL"},
        {1, 2, "MSEL Value"},
        {1, 3, "MSEL Control"},
        {2, 0, "Boost Level Address"},
        {2, 1, "Name: Boost Level"},
        {2, 3, "Boost Level Control"},
    };
    for (const Case& c : named)
        EXPECT_EQ(name(c.row, c.column), c.name) << c.row << ", " << c.column;
    for (const QString& text : {QStringLiteral("Reserved"), QString(), QStringLiteral("Edge")}) {
        controls::setCellText(grid, 1, 3, text);
        EXPECT_EQ(name(1, 3), text.isEmpty() ? "MSEL Control" : "MSEL Control: " + text.toStdString());
    }
    grid->item(1, 1)->setText(QString());
    EXPECT_EQ(name(1, 0), "Unused Address: 1");
    EXPECT_EQ(name(1, 1), "Unused Name");
    EXPECT_EQ(name(1, 3), "Unused Control: Edge");
}

// A table of numbers (the monitor data) names its rows by their address, and a table without headers
// (the card's readings) a value by its row alone; the names follow rows added and texts changed.
TEST(CellNames, aTableOfNumbersNamesEachCellByItsAddressAndColumn) {
    QTableWidget data(1, 3);
    data.setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("00"), QStringLiteral("01")});
    controls::keepCellsNamed(&data, {0, "Address"});
    data.setItem(0, 0, new QTableWidgetItem(QStringLiteral("0")));
    data.setItem(0, 2, new QTableWidgetItem(QStringLiteral("FF")));
    data.setRowCount(2);
    data.setItem(1, 1, new QTableWidgetItem(QStringLiteral("7A")));
    data.setItem(1, 0, new QTableWidgetItem(QStringLiteral("10")));
    QTableWidget readings(1, 2);
    readings.horizontalHeader()->hide();
    controls::keepCellsNamed(&readings, {0});
    readings.setItem(0, 0, new QTableWidgetItem(QStringLiteral(" + 5.0 V")));
    readings.setItem(0, 1, new QTableWidgetItem);
    readings.item(0, 1)->setText(QStringLiteral("5"));
    const auto name = [](QTableWidget& table, int row, int column) {
        QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(&table)->tableInterface();
        return cells->cellAt(row, column)->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(name(data, 0, 0), "Address: 0");
    EXPECT_EQ(name(data, 0, 2), "Address 0 01: FF");
    EXPECT_EQ(name(data, 1, 0), "Address: 10");
    EXPECT_EQ(name(data, 1, 1), "Address 10 00: 7A");
    EXPECT_EQ(name(readings, 0, 0), "+ 5.0 V");
    EXPECT_EQ(name(readings, 0, 1), "+ 5.0 V: 5");
}
