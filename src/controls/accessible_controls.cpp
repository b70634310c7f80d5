#include "accessible_controls.h"

#include "text_combo_box.h"
#include "ucScrollChange.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QLineEdit>

namespace controls {

namespace {

// The bar's Value counts from 0 at Min, so its range is 0 to Max - Min. Only the arrows step it: a value
// set over the bus is not taken.
class AccessibleBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleBar(ucScrollChange* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return bar()->Value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return qint64(bar()->Max()) - bar()->Min(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return bar()->OneStep(); }

private:
    ucScrollChange* bar() const { return static_cast<ucScrollChange*>(widget()); }
};

// A combo box with its list (child 0) and its edit field (child 1), as Qt shows one, but named as a
// box: by its accessible name or the caption whose buddy it is, without the blanks that set the
// caption apart from the box. Its value is the text it shows; its key, as Qt's combo box says, Down.
class AccessibleTextCombo : public QAccessibleWidget {
public:
    explicit AccessibleTextCombo(TextComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->currentText();
        if (t == QAccessible::Name) return QAccessibleWidget::text(t).trimmed();
        if (t == QAccessible::Accelerator) return listKey();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 2; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1) return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        if (child->object() == box()->view()) return 0;
        if (child->object() == box()->lineEdit()) return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* edit = child(1);
        return edit != nullptr && edit->rect().contains(x, y) ? edit : nullptr;
    }
    // The box passes its focus on to its edit field, which is where the user types.
    QAccessibleInterface* focusChild() const override { return child(1); }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& action) const override {
        if (action == showMenuAction() || action == pressAction()) return QStringLiteral("Opens the list");
        return {};
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == showMenuAction() || action == pressAction()) return {listKey()};
        return {};
    }

private:
    static QString listKey() { return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText); }
    TextComboBox* box() const { return static_cast<TextComboBox*>(widget()); }
};

// Asked first with the object's own class name, then its base classes'; Qt's answer for the base
// class comes after.
QAccessibleInterface* controlsFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ucScrollChange"))
        return new AccessibleBar(static_cast<ucScrollChange*>(object));
    if (className == QLatin1String("TextComboBox"))
        return new AccessibleTextCombo(static_cast<TextComboBox*>(object));
    return nullptr;
}

} // namespace

void installAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(controlsFactory);
        return true;
    }();
    (void)installed;
}

} // namespace controls
