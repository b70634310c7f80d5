#pragma once

// The name input box: the small modal dialog in which the user names a preset for "Save As". It
// lists the presets of the database, proposes the resolution the card receives when a card is
// connected, shows a preset's description and takes a new one. The answer lands in InputResult and
// InputDescription; Cancel, Esc and the close box give "" and "".

#include <QCursor>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TextComboBox;

namespace shell {

class frmInputBox : public QDialog {
    Q_OBJECT
public:
    static constexpr char kName[] = "frmInputBox";
    static constexpr char kCaption[] = "Enter the Name";

    explicit frmInputBox(QWidget* parent = nullptr);

    // The opening steps: the position from InputBoxLeft and InputBoxTop, the list of presets and, with
    // a card connected, the proposal of its current resolution.
    void Form_Load();

    // Choosing a name (picking an entry or typing): its description, and InputResult.
    void cboPresets_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    TextComboBox* cboPresets() const { return m_cboPresets; }
    QLineEdit* txtInput() const { return m_txtInput; }

    // Cancel, Esc and the close box.
    void reject() override;

protected:
    // Every way of closing ends here.
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void select(int index);
    // Moves the box back inside the available area of its screen, frame included.
    void keepOnScreen();

    QLineEdit* m_txtInput;
    QPushButton* m_cmdOK;
    QPushButton* m_cmdCancel;
    TextComboBox* m_cboPresets;
    QLabel* m_lblDescription;
    std::optional<Qt::CursorShape> m_pointer;
};

// Shows the name input box modally, placed at InputBoxLeft and InputBoxTop; when it has closed,
// InputResult and InputDescription hold its answer. Tests answer it ahead (dialogs::answerNextNameBox).
void showInputBox(QWidget* parent = nullptr);

} // namespace shell
