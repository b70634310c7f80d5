/*
 * Gives Qt menu items an accessible interface of their own, installed as a factory for QAction
 * objects. The factory builds an AccessibleMenuItem only for an action shown in a menu or menu
 * bar. That item takes its geometry, state and focus from the owning widget and reports the
 * action's submenu as its only child. Pressing it over the bus queues the action's trigger on the
 * event loop instead of running it inside the call. Showing the menu makes no trigger at all; it
 * hides an open submenu or makes the item active in its owner. Action and owner are both held
 * through QPointer, so the item reports itself invalid once either one is gone.
 */
#include "accessible_menu_items.h"

#include "accessible_controls.h"

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QWindow>

namespace shell {

namespace {

// Where the mnemonic's "&" stands in a caption ("&&" is a written "&"), or -1.
qsizetype mnemonicAt(const QString& caption) {
    // Each "&&" pair is skipped two characters at a time, and a trailing "&" ends the search. For
    // "Save && &Quit" the pair at 5 is skipped and the result is 8.
    for (qsizetype i = caption.indexOf(u'&'); i >= 0 && i + 1 < caption.size();
         i = caption.indexOf(u'&', i + 2)) {
        if (caption.at(i + 1) != u'&') return i;
    }
    return -1;
}

// The menu or menu bar that shows the action.
QWidget* menuOf(const QAction* action) {
    // Returns the first menu or menu bar among the objects that show the action. An action that
    // appears only elsewhere gets null, and the factory then makes no interface for it.
    for (QObject* o : action->associatedObjects())
        if (qobject_cast<QMenu*>(o) != nullptr || qobject_cast<QMenuBar*>(o) != nullptr)
            return static_cast<QWidget*>(o);
    return nullptr;
}

class AccessibleMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleMenuItem(QAction* action, QWidget* owner) : m_action(action), m_owner(owner) {}

    bool isValid() const override { return !m_action.isNull() && !m_owner.isNull(); }
    QObject* object() const override { return m_action; }
    // The native handle of the owner's top-level window, or null once the owner is gone.
    QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_owner); }

    // A submenu's item has the submenu as its one child.
    int childCount() const override { return m_action->menu() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0 && m_action->menu() != nullptr)
            return QAccessible::queryAccessibleInterface(m_action->menu());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only the submenu's own popup-menu interface counts as the child; anything else gets -1.
        const bool submenu = child != nullptr && child->role() == QAccessible::PopupMenu &&
                             child->object() == m_action->menu();
        return submenu ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* submenu = child(0);
        return submenu != nullptr && submenu->rect().contains(x, y) ? submenu : nullptr;
    }

    QRect rect() const override {
        QRect r;
        if (auto* bar = qobject_cast<QMenuBar*>(m_owner))
            r = bar->actionGeometry(m_action);
        else if (auto* menu = qobject_cast<QMenu*>(m_owner))
            r = menu->actionGeometry(m_action);
        // Action geometry is relative to the owner, so it is moved to screen coordinates. An owner
        // that is neither a menu nor a menu bar leaves an empty rectangle.
        return m_owner ? r.translated(m_owner->mapToGlobal(QPoint(0, 0))) : r;
    }

    QAccessible::Role role() const override {
        return m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        // The item is invisible when the owner widget is not shown or the action itself is hidden.
        if (m_owner && (!m_owner->testAttribute(Qt::WA_WState_Visible) || !m_action->isVisible()))
            s.invisible = true;
        if (auto* menu = qobject_cast<QMenu*>(m_owner))
            s.focused = menu->activeAction() == m_action;
        else if (auto* bar = qobject_cast<QMenuBar*>(m_owner))
            s.focused = bar->activeAction() == m_action;
        // hotTracked follows the style's mouse-tracking hint for menus, so it is the same for
        // every item of an owner.
        if (m_owner && m_owner->style()->styleHint(QStyle::SH_Menu_MouseTracking)) s.hotTracked = true;
        // A separator is always reported as disabled.
        s.disabled = m_action->isSeparator() || !m_action->isEnabled();
        s.checked = m_action->isChecked();
        s.checkable = m_action->isCheckable();
        return s;
    }

    QString text(QAccessible::Text t) const override {
        // Named as the menu draws the item, without the blanks that set a caption apart.
        if (t == QAccessible::Name) return controls::spokenText(m_action->text()).trimmed();
        if (t != QAccessible::Accelerator) return {};
        // A shortcut takes precedence over the mnemonic; with neither, the accelerator is empty.
        if (!m_action->shortcut().isEmpty()) return m_action->shortcut().toString();
        const qsizetype mark = mnemonicAt(m_action->text());
        if (mark < 0) return {};
        // The native text of the Alt modifier followed by the character after the mark, so "&File"
        // ends in "F".
        return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + m_action->text().at(mark + 1);
    }
    // The name comes from the action, so text written over the bus is ignored.
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        // A separator offers no action. An item with a submenu offers only showMenu, and every
        // other item offers only press.
        if (m_action.isNull() || m_action->isSeparator()) return {};
        return {m_action->menu() != nullptr ? showMenuAction() : pressAction()};
    }

    void doAction(const QString& name) override {
        // An invalid or disabled item does nothing, whatever the action name.
        if (!isValid() || !m_action->isEnabled()) return;
        if (name == pressAction()) {
            // Answered now; the handler runs from the event loop (dropped with the action). An item
            // disabled meanwhile starts nothing.
            QAction* action = m_action;
            QMetaObject::invokeMethod(
                action,
                [action] {
                    if (action->isEnabled()) action->trigger();
                },
                Qt::QueuedConnection);
        } else if (name == showMenuAction()) {
            // Opening a menu runs no handler: as the menu does it for a click.
            QMenu* submenu = m_action->menu();
            // A visible submenu is closed; otherwise the item becomes the active action of its
            // menu bar or menu, and no trigger is sent.
            if (submenu != nullptr && submenu->isVisible())
                submenu->hide();
            else if (auto* bar = qobject_cast<QMenuBar*>(m_owner))
                bar->setActiveAction(m_action);
            else if (auto* menu = qobject_cast<QMenu*>(m_owner))
                menu->setActiveAction(m_action);
        }
    }
    // Neither action reports any key bindings.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QAction> m_action;
    QPointer<QWidget> m_owner;
};

QAccessibleInterface* menuItemFactory(const QString& className, QObject* object) {
    // Only the class name "QAction" is answered here; for anything else the factory returns null.
    if (className != QLatin1String("QAction")) return nullptr;
    auto* action = qobject_cast<QAction*>(object);
    QWidget* owner = action != nullptr ? menuOf(action) : nullptr;
    // An action with no menu or menu bar gets no interface from this factory.
    return owner != nullptr ? new AccessibleMenuItem(action, owner) : nullptr;
}

} // namespace

void installAccessibleMenuItems() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(menuItemFactory);
}

} // namespace shell
