#pragma once

// The name input box: the small modal dialog in which the user names a preset for "Save As". It
// lists the presets of the database, proposes the resolution the card receives when a card is
// connected, shows a preset's description and takes a new one. It answers the name and the
// description; Cancel, Esc and the close box answer nothing.

#include "operation.h"
#include "run.h"
#include "window_names.h"
#include <QCursor>
#include <QDialog>
#include <QPoint>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TextComboBox;

namespace shell {

// The name input box's answer: the preset name as typed or picked (blanks kept) and the description.
struct NameBoxAnswer {
    QString name;
    QString description;
    bool operator==(const NameBoxAnswer&) const = default;
};

class frmInputBox : public QDialog {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::InputBox;
    static constexpr char kCaption[] = "Enter the Name";

    // topLeft: where the box puts its top left corner on the screen, in twips; none (a null point):
    // the box opens centred over the main window.
    explicit frmInputBox(QPoint topLeft = {});

    // The opening steps: the box moves to its place, lists the presets and, with a card connected,
    // proposes the card's current resolution. Awaited by the operation that asks for the name.
    Op Form_Load();

    // Choosing a name (picking an entry or typing): its description.
    void cboPresets_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    TextComboBox* cboPresets() const { return m_cboPresets; }
    QLineEdit* txtInput() const { return m_txtInput; }

    // What the box answered when it closed: the name and the description after OK; nothing after
    // Cancel, Esc or the close box (nor before it has closed).
    const std::optional<NameBoxAnswer>& answer() const { return m_answer; }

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
    QPoint m_topLeft; // twips
    std::optional<NameBoxAnswer> m_answer;
};

// Shows the name input box modally with its top left corner at topLeft (twips, on the screen; none:
// centred over the main window) and gives its answer once it has closed. Nothing when it was
// cancelled, when the program closed it (the link's closing of every window closes it too) or when
// the program is ending. Awaited by an operation; its OK and Cancel run over it.
cardlink::Awaited<std::optional<NameBoxAnswer>> showInputBox(QPoint topLeft);

} // namespace shell
