#include "accessible_controls.h"

#include "accessible_grid.h"
#include "bit_box.h"
#include "text_combo_box.h"
#include "ucBitsField.h"
#include "ucScrollChange.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <algorithm>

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

// A bit box is a check box, checked while it shows "1"; a box that takes no part in its row shows
// nothing and is disabled. Its name is its bit's ("Bit 7").
class AccessibleBitBox : public QAccessibleWidget {
public:
    explicit AccessibleBitBox(BitBox* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = box()->text() == QLatin1String("1");
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->text();
        return QAccessibleWidget::text(t);
    }

private:
    BitBox* box() const { return static_cast<BitBox*>(widget()); }
};

// A bit-field row holds its bit boxes and read-outs, in the order they are drawn (bit 7 first); its
// value is what it shows of the byte.
class AccessibleBitsField : public QAccessibleWidget {
public:
    explicit AccessibleBitsField(ucBitsField* field) : QAccessibleWidget(field, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return static_cast<ucBitsField*>(widget())->shownValue();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> all = parts();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        return c == nullptr ? -1 : int(parts().indexOf(qobject_cast<QWidget*>(c->object())));
    }

private:
    QList<QWidget*> parts() const {
        QList<QWidget*> all = widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        std::stable_sort(all.begin(), all.end(),
                         [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        return all;
    }
};

// Asked first with the object's own class name, then its base classes'; Qt's answer for the base
// class comes after.
QAccessibleInterface* controlsFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ucScrollChange"))
        return new AccessibleBar(static_cast<ucScrollChange*>(object));
    if (className == QLatin1String("TextComboBox"))
        return new AccessibleTextCombo(static_cast<TextComboBox*>(object));
    if (className == QLatin1String("BitBox")) return new AccessibleBitBox(static_cast<BitBox*>(object));
    if (className == QLatin1String("ucBitsField"))
        return new AccessibleBitsField(static_cast<ucBitsField*>(object));
    return accessibleTablePart(className, object);
}

// Marks a name given here, which follows its caption; a name the window gave is not touched.
constexpr char kTrimmedName[] = "trivelmTrimmedName";

// The caption Qt names a widget by when it has no name of its own.
QString captionOf(const QWidget* w) {
    if (w->isWindow()) return w->windowTitle();
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (const auto* frame = qobject_cast<const QGroupBox*>(w)) return frame->title();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* menu = qobject_cast<const QMenu*>(w)) return menu->title();
    const QWidget* parent = w->parentWidget();
    if (parent == nullptr) return {};
    for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == w) return label->text();
    if (const auto* frame = qobject_cast<const QGroupBox*>(parent)) return frame->title();
    return {};
}

void trimName(QWidget* w) {
    const bool trimmedHere = w->property(kTrimmedName).toBool();
    if (!trimmedHere && !w->accessibleName().isEmpty()) return;
    const QString spoken = spokenText(captionOf(w));
    const QString name = spoken.trimmed();
    if (name == spoken) {
        if (trimmedHere) {
            w->setProperty(kTrimmedName, false);
            w->setAccessibleName(QString());
        }
        return;
    }
    w->setProperty(kTrimmedName, true);
    if (w->accessibleName() != name) w->setAccessibleName(name);
}

// Looks at each widget as it is first shown, at each window title, and at each caption as it is
// drawn: a caption's text changes without an event of its own, but is drawn anew.
class NameTrimmer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::WindowTitleChange:
            if (object->isWidgetType()) trimName(static_cast<QWidget*>(object));
            break;
        case QEvent::Paint:
            if (auto* label = qobject_cast<QLabel*>(object)) {
                trimName(label);
                if (label->buddy() != nullptr) trimName(label->buddy());
            }
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

QString spokenText(const QString& caption) {
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (i + 1 >= caption.size() || caption.at(i + 1) != u'&') continue;
            ++i;
        }
        text += caption.at(i);
    }
    return text;
}

void keepNamesTrimmed() {
    static QPointer<NameTrimmer> trimmer;
    if (trimmer != nullptr || qApp == nullptr) return;
    trimmer = new NameTrimmer(qApp);
    qApp->installEventFilter(trimmer);
}

void installAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(controlsFactory);
        return true;
    }();
    (void)installed;
    keepNamesTrimmed();
}

} // namespace controls
