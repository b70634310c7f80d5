/*
 * A modal box that asks for a preset name and an optional description: a combo of the preset names
 * from the database, a description line filled from the chosen preset's stored description, and OK
 * and Cancel. inputBoxSteps makes the box on its own frame, registers it among the program's
 * windows, shows it, awaits Form_Load and, if the box is still visible, runs it modal. Form_Load
 * fills the names and, with a card connected, reads the card's parameters to propose the preset
 * now in use. done turns the outcome into the answer, nothing after Cancel, and puts back the
 * override cursor seen at load.
 */
#include "frmInputBox.h"

#include "card_parameters.h"
#include "command_gate.h"
#include "device_link.h"
#include "dialogs.h"
#include "module_state.h"
#include "shell_state.h"
#include "text_combo_box.h"
#include "twips.h"
#include "window_hold.h"
#include "window_registry.h"

#include "presets_database.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace shell {

namespace {

// Client size in twips; the box cannot be resized.
constexpr int kClientWidth = 5280;
constexpr int kClientHeight = 1650;

// Cancel sets it, OK clears it; it keeps its value from one use of the box to the next.
bool g_cancelled = false;

// Empty without a database or when the listing fails; Form_Load then leaves the list empty and
// reads nothing from the card.
QStringList presetNames() {
    if (const presetsdb::Database* db = cardlink::state().Db) {
        const auto names = db->listPresetNames();
        if (names.ok()) return *names;
    }
    return {};
}

// Looks only in the Defaults table; an unknown name, a failed lookup or no database give an empty
// description.
QString descriptionOf(const QString& name) {
    if (const presetsdb::Database* db = cardlink::state().Db) {
        const auto row = db->findPreset(presetsdb::PresetTable::Defaults, name);
        if (row.ok() && row->has_value()) return (*row)->description();
    }
    return {};
}

} // namespace

frmInputBox::frmInputBox(QPoint topLeft) : m_topLeft(topLeft) {
    setObjectName(QString::fromLatin1(kName));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(controls::twipsToPixels(QSize(kClientWidth, kClientHeight)));
    setModal(true);

    m_txtInput = new QLineEdit(this);
    m_txtInput->setObjectName(QStringLiteral("txtInput"));
    m_txtInput->setGeometry(controls::twipsToPixels(QRect(240, 1080, 2535, 372)));

    m_cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(controls::twipsToPixels(QRect(4080, 120, 852, 372)));
    // Enter presses OK.
    m_cmdOK->setDefault(true);
    m_cmdOK->setAutoDefault(true);
    onCommand(m_cmdOK, this, &frmInputBox::cmdOK_Click);

    m_cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setGeometry(controls::twipsToPixels(QRect(4080, 600, 852, 372)));
    m_cmdCancel->setAutoDefault(false);
    onCommand(m_cmdCancel, this, &frmInputBox::cmdCancel_Click);

    m_cboPresets = new TextComboBox(this);
    m_cboPresets->setObjectName(QStringLiteral("cboPresets"));
    m_cboPresets->setGeometry(controls::twipsToPixels(QRect(240, 240, 2535, 315)));
    // Picking a name and editing it both refresh the description.
    connect(m_cboPresets, &TextComboBox::Click, this, &frmInputBox::cboPresets_Click);
    connect(m_cboPresets, &TextComboBox::Change, this, &frmInputBox::cboPresets_Click);
    // No caption stands beside the name; the description is named by its caption.
    m_cboPresets->nameByContents(QStringLiteral("Preset Name"));

    m_lblDescription = new QLabel(QStringLiteral("Enter  'Description' (Optional) :"), this);
    m_lblDescription->setObjectName(QStringLiteral("lblDescription"));
    m_lblDescription->setGeometry(controls::twipsToPixels(QRect(360, 720, 2415, 255)));
    // The whole caption where this platform's font is wider (there is room up to the buttons).
    m_lblDescription->resize(std::max(m_lblDescription->width(), m_lblDescription->sizeHint().width()),
                             std::max(m_lblDescription->height(), m_lblDescription->sizeHint().height()));
    m_lblDescription->setBuddy(m_txtInput);

    // Tab goes description, OK, Cancel, name; the focus starts in the description.
    setTabOrder(m_txtInput, m_cmdOK);
    setTabOrder(m_cmdOK, m_cmdCancel);
    setTabOrder(m_cmdCancel, m_cboPresets);
    m_txtInput->setFocus();
}

Op frmInputBox::Form_Load() {
    cardlink::ModuleState& st = cardlink::state();
    // Remembered so done can put the same pointer back.
    if (const QCursor* pointer = QGuiApplication::overrideCursor()) m_pointer = pointer->shape();
    // A non-null point places the box in twips; (0,0) counts as none and centres the box over the
    // window boxOwner gives, if any.
    if (!m_topLeft.isNull())
        move(controls::twipsToPixels(m_topLeft));
    else if (const QWidget* over = boxOwner(nullptr))
        move(over->frameGeometry().center() - rect().center());
    keepOnScreen();

    const QStringList names = presetNames();
    // No names: nothing to propose, so the card is not read.
    if (names.isEmpty()) co_return;
    m_cboPresets->addItems(names);
    // Without a connection the list is filled but nothing is selected and the description stays
    // empty.
    if (!st.Connected) co_return;

    const cardlink::ReadReply params =
        co_await cardlink::deviceLink().ReadParameters(cardlink::kWholeParameterBlock);
    // The card's parameters are the program's: kept whatever became of the box.
    st.CardParams = params.data;
    // The read may end with the box closed; nothing more is done to it then.
    if (!isOpen(this)) co_return;
    // A block too short to look the resolution up selects the first name.
    if (st.CardParams.size() < cardlink::CardParameterBlock::kLookupLength) {
        select(0);
        co_return;
    }
    shellState().SelectedPresetName = currentResolutionName(st.CardParams);
    const int proposed = names.indexOf(shellState().SelectedPresetName); // exact, case-sensitive
    // An empty or unlisted current name falls back to the first name.
    select(proposed >= 0 && !shellState().SelectedPresetName.isEmpty() ? proposed : 0);
}

void frmInputBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The frame is known once the window is shown.
    QTimer::singleShot(0, this, &frmInputBox::keepOnScreen);
    // The description is selected as the box takes the focus; it still shows from its start.
    QTimer::singleShot(0, this, [this] {
        // When the whole text is selected, selects it again from its end backwards, so the cursor
        // and the view sit at its start; otherwise only moves the cursor to the start.
        if (m_txtInput->selectedText() == m_txtInput->text())
            m_txtInput->setSelection(static_cast<int>(m_txtInput->text().size()),
                                     -static_cast<int>(m_txtInput->text().size()));
        else
            m_txtInput->setCursorPosition(0);
    });
}

void frmInputBox::keepOnScreen() {
    const QRect frame = frameGeometry();
    // The screen under the frame's centre, else under its top left, else the primary screen.
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (screen == nullptr) screen = QGuiApplication::screenAt(pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    QPoint at = frame.topLeft();
    // Clamped so the whole frame lies in the available area: area 0 to 1919, frame 400 wide at
    // x=1700 gives min(1700, 1520) = 1520.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height())));
    if (at != frame.topLeft()) move(at);
}

void frmInputBox::select(int index) {
    {
        // Blocked so setting the text does not run the handler through the combo's signals; it is
        // called once right after.
        const QSignalBlocker block(m_cboPresets);
        m_cboPresets->setText(m_cboPresets->itemText(index));
    }
    cboPresets_Click();
}

void frmInputBox::cboPresets_Click() {
    const QString name = m_cboPresets->text();
    m_txtInput->setText(descriptionOf(name));
    m_txtInput->setCursorPosition(0); // a long description shows its start
}

void frmInputBox::cmdOK_Click() {
    g_cancelled = false;
    accept();
}

void frmInputBox::cmdCancel_Click() {
    reject();
}

void frmInputBox::reject() {
    // Cancel, Escape and the close button all come through here.
    g_cancelled = true;
    QDialog::reject();
}

void frmInputBox::done(int result) {
    // Both texts are taken before the dialog closes; the flag decides between an answer and none.
    if (g_cancelled)
        m_answer.reset();
    else
        m_answer = NameBoxAnswer{m_cboPresets->text(), m_txtInput->text()};
    // The screen-wide pointer as it was when the box opened.
    const QCursor* now = QGuiApplication::overrideCursor();
    // Only when an override pointer is still set and its shape has changed since load.
    if (m_pointer && now != nullptr && now->shape() != *m_pointer)
        QGuiApplication::changeOverrideCursor(*m_pointer);
    QDialog::done(result);
}

namespace {

cardlink::LinkTask<std::optional<NameBoxAnswer>> inputBoxSteps(QPoint topLeft) {
    // Once the program is ending no box is made and the answer is nothing.
    if (cardlink::state().ExitRequested) co_return std::nullopt;
    frmInputBox box(topLeft);
    // Among the program's windows while it is up: the registry closes it with every other window.
    windowRegistry().addWindow(QString::fromLatin1(frmInputBox::kName), &box);
    {
        box.show();
    }
    box.raise();
    box.activateWindow();
    // Its card read may lose the link, which closes the box at once.
    co_await box.Form_Load();
    // Skipped when the box was closed during Form_Load; the answer is then taken as it stands.
    if (box.isVisible()) co_await runModal(box);
    co_return box.answer();
}

} // namespace

cardlink::Awaited<std::optional<NameBoxAnswer>> showInputBox(QPoint topLeft) {
    return cardlink::Awaited(inputBoxSteps(topLeft));
}

} // namespace shell
