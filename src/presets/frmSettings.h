#pragma once

// The presets list "List of Resolutions": the listed presets of tblDefValues in sort-key order, with
// the card's current resolution selected. Load writes the chosen preset into both video chips and
// checks them by reading back; Adjustments opens the console for it; Remove (shown after the service
// access code) deletes it from both preset tables; the toolbar and Ctrl+Shift+P / Ctrl+Shift+K print
// the tables of presets.

#include "presets_database.h"
#include "waited.h"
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
    void Form_Load();

    // Run once, right after the window is first shown: with a card connected, reads the parameter
    // block and selects the entry of the card's resolution.
    void readCardOnOpening();
    // Connect found a card: Load and Adjust work again.
    void cardConnected() override;

    // Handlers.
    void cboPresets_Click();
    void cboPresets_Change();
    void cmdLoad_Click();
    void cmdAdjust_Click();
    void cmdRemove_Click();
    void mnuRefresh_Click();
    void Toolbar1_ButtonClick(const QString& key);
    // The key shortcuts; true when the key was one of them.
    bool Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift);

    // The printed tables of tblDefValues and tblCustValues.
    cardlink::Waited<void> print_Resolution_LS();
    cardlink::Waited<void> print_Resolution_LSK();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    cardlink::Waited<void> fillList();
    void restorePosition();
    cardlink::Waited<void> toolbarRefresh();
    cardlink::Waited<void> askAccessCode();
    cardlink::Waited<void> printTable(presetsdb::PresetTable table, const QString& title);
    // The Load steps after the buttons are disabled.
    cardlink::Waited<void> loadChosenPreset();
    cardlink::Waited<void> showVerdict(const QString& text);
    // Whether the window still exists and has not started closing.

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
