#include "text_combo_box.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QSignalBlocker>

TextComboBox::TextComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setCurrentIndex(-1);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TextComboBox::userTyped);
    connect(this, &QComboBox::activated, this, &TextComboBox::userChose);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { m_listIndex = index; });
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
        setCurrentIndex(m_listIndex);
        setEditText(text);
    }
    if (changed) emit Change();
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
    emit Click();
}
