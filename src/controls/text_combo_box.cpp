/*
 * Keeps an editable combo box's typed text, its list selection and its two signals apart:
 * base-class signals feed private handlers that track m_listIndex, setText works under a signal
 * blocker and raises Change itself, and the key and focus overrides set m_confirmingText while the
 * base class handles them, so its activation is not reported as Click.
 */
#include "text_combo_box.h"

#include "accessible_controls.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>

TextComboBox::TextComboBox(QWidget* parent) : QComboBox(parent) {
    controls::installAccessibleControls();
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // Starts with no entry selected, so ListIndex is -1 until a text or a choice matches an entry.
    setCurrentIndex(-1);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TextComboBox::userTyped);
    connect(this, &QComboBox::activated, this, &TextComboBox::userChose);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { m_listIndex = index; });
    // Records, before rows go in, whether nothing was selected and what text was shown; the
    // rowsInserted handler below then undoes, without signals, any selection the base class made
    // and sets m_listIndex by hand, since the blocker keeps the index lambda from running.
    connect(model(), &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        m_noneBeforeInsert = m_listIndex < 0;
        m_textBeforeInsert = currentText();
    });
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_noneBeforeInsert) return;
        const QSignalBlocker block(this);
        setCurrentIndex(-1);
        setEditText(m_textBeforeInsert);
        m_listIndex = -1;
    });
}

QString TextComboBox::text() const {
    return currentText();
}

void TextComboBox::setText(const QString& text) {
    const bool changed = text != currentText();
    m_listIndex = indexOfText(text);
    {
        const QSignalBlocker block(this);
        // The index goes first because setting it replaces the edit text; setEditText then puts
        // the requested text back, and Change is raised at most once, below.
        setCurrentIndex(m_listIndex);
        setEditText(text);
    }
    if (changed) emit Change();
}

void TextComboBox::nameByCaption(QLabel* caption) {
    caption->setBuddy(this);
    nameParts(caption->text().trimmed());
}

void TextComboBox::nameByContents(const QString& name) {
    setAccessibleName(name);
    nameParts(name);
}

void TextComboBox::nameParts(const QString& name) {
    lineEdit()->setAccessibleName(name);
    view()->setAccessibleName(name);
}

int TextComboBox::indexOfText(const QString& text) const {
    for (int i = 0; i < count(); ++i)
        if (itemText(i) == text) return i;
    return -1;
}

void TextComboBox::userTyped(const QString& text) {
    m_listIndex = indexOfText(text);
    emit Change();
}

void TextComboBox::userChose(int index) {
    m_listIndex = index;
    if (!m_confirmingText) emit Click();
}

void TextComboBox::focusOutEvent(QFocusEvent* event) {
    const QScopedValueRollback confirming(m_confirmingText, true);
    QComboBox::focusOutEvent(event);
}

void TextComboBox::keyPressEvent(QKeyEvent* event) {
    const bool confirms = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ored with the current flag so that a nested call cannot clear it; the rollback restores the
    // previous value when the base class returns.
    const QScopedValueRollback confirming(m_confirmingText, m_confirmingText || confirms);
    QComboBox::keyPressEvent(event);
}
