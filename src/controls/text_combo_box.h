#pragma once

// A combo box with an editable text and a list, with the events the windows are written against:
// Change when the user types and when the program sets a different text; Click when the user picks
// an entry from the list by mouse or keyboard (and only then: never when the text is confirmed by
// Return or by leaving the box, although it equals an entry). Setting the text selects the entry equal to it,
// or none (ListIndex -1). Typing selects the same way.

#include <QComboBox>

class QLabel;

class TextComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TextComboBox(QWidget* parent = nullptr);

    QString text() const;
    // Shows text and selects the equal entry or none; raises Change when the text differs.
    void setText(const QString& text);
    // The selected entry, -1 for none.
    int ListIndex() const { return m_listIndex; }

    // The box's name on the accessibility bus, which its edit field and its list take too: the caption
    // beside it (the box becomes the caption's buddy), or where none stands a name of what it holds.
    void nameByCaption(QLabel* caption);
    void nameByContents(const QString& name);

signals:
    void Change();
    void Click();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void nameParts(const QString& name);
    int indexOfText(const QString& text) const;
    void userTyped(const QString& text);
    void userChose(int index);

    int m_listIndex = -1;
    // Adding entries selects none of them when none was selected.
    bool m_noneBeforeInsert = false;
    QString m_textBeforeInsert;
    // Set while the typed text is being confirmed (Return, leaving the box): the base class then
    // selects an equal entry and reports it as activated, which is not a choice from the list.
    bool m_confirmingText = false;
};
