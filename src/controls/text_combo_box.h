#pragma once

// A combo box with an editable text and a list, with the events the windows are written against:
// Change when the user types and when the program sets a different text; Click when the user picks
// an entry from the list (and only then). Setting the text selects the entry equal to it, or none
// (ListIndex -1). Typing selects the same way.

#include <QComboBox>

class TextComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TextComboBox(QWidget* parent = nullptr);

    QString text() const;
    // Shows text and selects the equal entry or none; raises Change when the text differs.
    void setText(const QString& text);
    // The selected entry, -1 for none.
    int ListIndex() const { return m_listIndex; }

signals:
    void Change();
    void Click();

private:
    int indexOfText(const QString& text) const;
    void userTyped(const QString& text);
    void userChose(int index);

    int m_listIndex = -1;
    // Adding entries selects none of them when none was selected.
    bool m_noneBeforeInsert = false;
    QString m_textBeforeInsert;
};
