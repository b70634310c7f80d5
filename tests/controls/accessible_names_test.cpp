// What a screen reader finds of a register grid's controls and of the captions' names, asked as it asks:
// through the objects' accessible interfaces.

#include "accessible_controls.h"
#include "cell_names.h"
#include "h_scroll_bar.h"
#include "register_grid.h"
#include "text_combo_box.h"
#include "ucBitsField.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QAccessibleInterface* accessible(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

std::string nameOf(QAccessibleInterface* i) {
    return i == nullptr ? "(none)" : i->text(QAccessible::Name).toStdString();
}

// A cell's container holding the widgets side by side, as the editors place a row's controls.
QWidget* cellOf(std::initializer_list<QWidget*> widgets) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    return cell;
}

// A grid with a whole register's row (read-outs shown, a combo box, a value box and a bar beside it)
// and a bit field's row (two bits, no read-outs).
struct Grid {
    QWidget window;
    QTableWidget* grid = controls::makeRegisterGrid(&window, 3, {600, 1500, 2500, 3000}, 300);
    ucBitsField* revision = new ucBitsField;
    ucBitsField* boost = new ucBitsField;
    TextComboBox* combo = new TextComboBox;
    QLineEdit* box = new QLineEdit(QStringLiteral("75"));
    HScrollBar* bar = new HScrollBar;

    Grid() {
        controls::applyBitLooks(revision, "RRRRRRRR", true);
        revision->WriteByte(0x20);
        controls::applyBitLooks(boost, "HHHHHHEE", false);
        boost->WriteByte(2);
        combo->addItems({"0", "1", "2", "3"});
        combo->setText(QStringLiteral("2"));
        bar->setRange(0, 255);
        bar->setValue(75);
        grid->setItem(1, 1, new QTableWidgetItem(QStringLiteral("Chip Revision")));
        grid->setCellWidget(1, 2, controls::valueCellOf(revision));
        grid->setCellWidget(1, 3, cellOf({combo, box, bar}));
        grid->setItem(2, 1, new QTableWidgetItem(QStringLiteral("IBOOST")));
        grid->setCellWidget(2, 2, controls::valueCellOf(boost));
        controls::nameCells(grid);
        window.show();
    }
    QAccessibleInterface* cell(int row, int column) {
        return accessible(grid)->tableInterface()->cellAt(row, column);
    }
};

} // namespace

// Each control in a cell is one of the cell's children, names that cell as its parent, and is named by
// the cell's row and column; the cell is named by what its controls show, and follows them.
TEST(RegisterGrid, theControlsInACellAreItsChildrenAndTheCellSaysWhatTheyShow) {
    Grid g;
    QAccessibleInterface* table = accessible(g.grid);
    ASSERT_NE(table->tableInterface(), nullptr);
    struct Placed {
        QWidget* control;
        int row, column;
        QAccessible::Role role;
        const char* name;
    };
    const Placed placed[] = {
        {g.revision, 1, 2, QAccessible::Grouping, "Chip Revision Value"},
        {g.combo, 1, 3, QAccessible::ComboBox, "Chip Revision Control"},
        {g.box, 1, 3, QAccessible::EditableText, "Chip Revision Control"},
        {g.bar, 1, 3, QAccessible::ScrollBar, "Chip Revision Control"},
        {g.boost, 2, 2, QAccessible::Grouping, "IBOOST Value"},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.name);
        QAccessibleInterface* cell = g.cell(p.row, p.column);
        QAccessibleInterface* control = accessible(p.control);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(table->child(table->indexOfChild(cell)), cell);
        EXPECT_EQ(cell->parent(), table);
        const int index = cell->indexOfChild(control);
        ASSERT_GE(index, 0) << "not among the cell's " << cell->childCount() << " children";
        EXPECT_EQ(cell->child(index), control);
        EXPECT_EQ(control->parent(), cell);
        EXPECT_EQ(control->role(), p.role);
        EXPECT_EQ(nameOf(control), p.name);
    }
    // The bit boxes: check boxes by bit, checked where they show 1.
    QAccessibleInterface* bits = accessible(g.revision);
    int checked = 0, boxes = 0;
    for (int i = 0; i < bits->childCount(); ++i) {
        QAccessibleInterface* bit = bits->child(i);
        if (bit->role() != QAccessible::CheckBox) continue;
        ++boxes;
        if (bit->state().checked) {
            ++checked;
            EXPECT_EQ(nameOf(bit), "Bit 5");
        }
    }
    EXPECT_EQ(boxes, 8);
    EXPECT_EQ(checked, 1);

    struct Shown {
        int row, column;
        const char* name;
    };
    const Shown shown[] = {
        {1, 2, "Chip Revision Value: 32, 20h"}, // the read-outs
        {1, 3, "Chip Revision Control: 2, 75"}, // the combo box, then the box and the bar, which agree
        {2, 2, "IBOOST Value: 1 0"},            // the bits that take part, without read-outs
    };
    for (const Shown& s : shown)
        EXPECT_EQ(nameOf(g.cell(s.row, s.column)), s.name);

    g.combo->setText(QStringLiteral("3"));
    g.bar->setValue(80);
    g.revision->WriteByte(0x21);
    EXPECT_EQ(nameOf(g.cell(1, 3)), "Chip Revision Control: 3, 75, 80");
    EXPECT_EQ(nameOf(g.cell(1, 2)), "Chip Revision Value: 33, 21h");
    // A renamed row renames its controls; a control placed later is named once it stands in its cell.
    g.grid->item(1, 1)->setText(QStringLiteral("Revision"));
    EXPECT_EQ(nameOf(accessible(g.combo)), "Revision Control");
    auto* later = new QLineEdit;
    g.grid->setCellWidget(2, 3, cellOf({later}));
    QCoreApplication::processEvents();
    EXPECT_EQ(nameOf(accessible(later)), "IBOOST Control");
    EXPECT_EQ(accessible(later)->parent(), g.cell(2, 3));
}

// A caption's blanks set it apart on the screen; no name carries them, whether the caption names
// itself, a window, a frame or the box it is buddy of, and as its text changes. A name the window gives
// stays as given.
TEST(AccessibleNames, captionsAreNamedWithoutTheBlanksThatSetThemApart) {
    controls::installAccessibleControls();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Laser Driver "));
    auto* layout = new QVBoxLayout(&window);
    auto* caption = new QLabel(QStringLiteral(" Device Address:"));
    auto* box = new QLineEdit;
    caption->setBuddy(box);
    auto* status = new QLabel(QStringLiteral(" RGB "));
    auto* frame = new QGroupBox(QStringLiteral(" PHASE ADJUSTMENT"));
    auto* inFrame = new QLineEdit(frame);
    auto* given = new QLabel(QStringLiteral(" Software Version 0.01 "));
    given->setAccessibleName(QStringLiteral("Version "));
    for (QWidget* w :
         {static_cast<QWidget*>(caption), static_cast<QWidget*>(box), static_cast<QWidget*>(status),
          static_cast<QWidget*>(frame), static_cast<QWidget*>(given)})
        layout->addWidget(w);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        QWidget* widget;
        const char* name;
    };
    const Case named[] = {
        {&window, "Laser Driver"},   {caption, "Device Address:"},  {box, "Device Address:"}, {status, "RGB"},
        {frame, "PHASE ADJUSTMENT"}, {inFrame, "PHASE ADJUSTMENT"}, {given, "Version "},
    };
    for (const Case& c : named)
        EXPECT_EQ(nameOf(accessible(c.widget)), c.name) << c.widget->metaObject()->className();
    EXPECT_EQ(caption->text(), " Device Address:"); // drawn as it was

    status->setText(QStringLiteral(" 2 fiber  SHV "));
    status->repaint();
    EXPECT_EQ(nameOf(accessible(status)), "2 fiber  SHV");
    status->setText(QStringLiteral("DVI"));
    status->repaint();
    EXPECT_EQ(nameOf(accessible(status)), "DVI");
    window.setWindowTitle(QStringLiteral("Omron Laser Driver "));
    EXPECT_EQ(nameOf(accessible(&window)), "Omron Laser Driver");
}
