#pragma once

// The presets list "List of Resolutions": the listed presets of tblDefValues in sort-key order, with
// the card's current resolution selected. Load writes the chosen preset into both video chips and
// checks them by reading back; Adjustments opens the console for it; Remove (shown after the service
// access code) deletes it from both preset tables; the toolbar and Ctrl+Shift+P / Ctrl+Shift+K print
// the tables of presets.

#include "link_task.h"
#include "operation.h"
#include "presets_database.h"
#include "register_chips.h"
#include "window_names.h"
#include "window_roles.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class TextComboBox;

namespace presets {

class frmSettings : public QMainWindow, public shell::FollowsConnect {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::Presets;

    explicit frmSettings(QWidget* parent = nullptr);
    ~frmSettings() override;

    // Loads the window without talking to the card, as its maker asks for it (its box waits, and no
    // constructor waits): fills the list and selects its first entry, opens the grid's stored query,
    // sets the print button and the card buttons and restores the stored position. The card's current
    // resolution is looked up in readCardOnOpening().
    shell::Op Form_Load();

    // Run once, right after the window is first shown: with a card connected, reads the parameter
    // block and selects the entry of the card's resolution.
    shell::Op readCardOnOpening();
    // Connect found a card: Load and Adjust work again.
    shell::Op cardConnected() override;

    // Handlers.
    void cboPresets_Click();
    void cboPresets_Change();
    shell::Op cmdLoad_Click();
    shell::Op cmdAdjust_Click();
    shell::Op cmdRemove_Click();
    shell::Op mnuRefresh_Click();
    // The toolbar's Refresh and Print (its Exit closes the window).
    shell::Op Toolbar1_ButtonClick(QString key);
    // Whether the key is one of the window's shortcuts, and what the shortcut does.
    static bool isShortcut(int keyCode, Qt::KeyboardModifiers shift);
    shell::Op Form_KeyDown(int keyCode);

    // The printed tables of tblDefValues and tblCustValues.
    cardlink::LinkTask<void> print_Resolution_LS();
    cardlink::LinkTask<void> print_Resolution_LSK();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    cardlink::LinkTask<void> fillList();
    void restorePosition();
    cardlink::LinkTask<void> toolbarRefresh();
    cardlink::LinkTask<void> askAccessCode();
    cardlink::LinkTask<void> printTable(presetsdb::PresetTable table, QString title);
    // The Load steps after the buttons are disabled.
    cardlink::LinkTask<void> loadChosenPreset();
    // Writes a chip's block and reads its image back; false where the link was lost meanwhile.
    // Shows the image in the register editor of that name, when it is open, as an operation of its own.
    static cardlink::LinkTask<void> showImageIn(const char* editorName, QByteArray image);
    cardlink::LinkTask<bool> loadChip(const cardlink::RegisterChip& chip, QByteArray block,
                                      std::optional<QByteArray>& image);
    cardlink::LinkTask<void> showVerdict(QString text);

    TextComboBox* cboPresets = nullptr;
    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdAdjust = nullptr;
    QPushButton* cmdClose = nullptr;
    QLineEdit* txtMsg = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QAction* printButton = nullptr;

    // The grid's stored query, open while the window is.
    std::optional<presetsdb::RowSet> GridRecordset;
    bool m_serviceCodeEntered = false;
    bool m_openingReadDone = false;
};

} // namespace presets
