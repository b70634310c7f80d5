#pragma once

// The main window: port choice, Connect and Disconnect, the card's type, firmware and sync values,
// the menu bar, the access-code prompt and the looks of every connection state. It is also what
// the device link asks when an exchange fails (messages, closing windows, the link-lost looks), what the
// program and its main loop ask of their main window, and the menu items other windows switch.

#include "main_window_looks.h"
#include "program_window.h"
#include "settings_store.h"
#include "window_names.h"
#include "window_roles.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace presetsdb {
class Database;
}

namespace mainwindow {

class SpinButton;
class Shape;

// Message and prompt texts of the main window.
inline constexpr char kMsgCheckUsb[] = "Check USB connection";
inline constexpr char kMsgNoParameters[] =
    "The card answered but did not send its parameters. Check USB connection";
inline constexpr char kMsgNoDatabase[] =
    "%1\nThe program runs on without its presets database: Display Adjustment, List of Presets and "
    "Load Auto Presets are not available.";
inline constexpr char kMsgDatabaseKeyFrom[] = "The key is the entry [Database] Key of the defaults file %1.";
inline constexpr char kRestoreDatabaseAndKey[] =
    "Restore the defaults file and the presets database from the installation; in a build from source, "
    "scripts/run puts them back.";
inline constexpr char kPasswordPrompt[] = "Enter your password :";
inline constexpr char kMsgPortNotSaved[] = "The port number is not saved to file %1. %2";

// Message texts of the menus.
inline constexpr char kMsgDviNoAdjustment[] =
    "Card set in DVI mode. Display Adjustment works only in DEMO mode.";
inline constexpr char kMsgDviNoPresets[] = "Card set in DVI mode. No Presets in this mode.";
inline constexpr char kMsgChooseLaser[] = "For NEW(Omron) Laser click 'YES', for OLD laser click 'NO'  ";
inline constexpr char kTitleChooseLaser[] = "Choose the LASER";
// "Load &Auto Presets".
inline constexpr char kMsgLoadPresets[] = "You are about to load Database of Presets to Memory of Trivelm.";
inline constexpr char kTitleLoadPresets[] = "Database of Ptesets";
inline constexpr char kNoticeLoadingOk[] = "Loading OK.";
inline constexpr char kMsgLoadingOk[] = "Loading is OK.";
inline constexpr char kMsgNotWritten[] = "Wrong Loading. Data is not written.";
inline constexpr char kMsgNotCompatible[] = "Wrong Loading. Database is not compatible.";
inline constexpr char kMsgTooManyRates[] =
    "Wrong Loading. Database is not compatible: it has more than 16 refresh rates. Nothing is written.";
inline constexpr char kMsgBadValue[] =
    "Wrong Loading. Database is not compatible: preset %1 has a value that is "
    "not a whole number from 0 to 255. Nothing is written.";
inline constexpr char kMsgDatabaseUnreadable[] =
    "Wrong Loading. The presets database cannot be read. Nothing is "
    "written.\n%1";
// "Autopresets DB &version".
inline constexpr char kMsgDbVersion[] = "Autopresets DB Version is ";
inline constexpr char kMsgDbVersionNotRead[] = "Autopresets DB Version could not be read from the card.";
inline constexpr char kMsgNoConnection[] = "No connection with card";
// "&Read Autopresets".
inline constexpr char kPromptPage[] = "Enter EE Address you want to read from (&H00 - &H3E) :";
inline constexpr char kTitlePage[] = "Read EE Memory";
inline constexpr char kDefaultPage[] = "&H20";
inline constexpr char kMsgBadPage[] = "\"%1\" is not a page from &H00 to &H7C.";
// "Import &Monitor File".
inline constexpr char kTitleImport[] = "Import Data from ";
inline constexpr char kMsgImportNotValid[] = "Couldn't import this file : %1. It is not valid.";
inline constexpr char kMsgImportUnreadable[] = "Couldn't read this file : %1. %2";
inline constexpr char kMsgImportConfirm[] = "You are about to load the file to Trivelm";
inline constexpr char kMsgImportFailed[] = "Couldn't load the file : %1. Writing to the Trivelm failed.";
inline constexpr char kMsgImportDone[] = "File : %1 is loaded to the Trivelm.";

// " Software Version 5.19 ": major, ".", minor with two digits, ".revision" only when above 0.
QString softwareVersionText(int major, int minor, int revision);

class frmStart : public shell::ProgramWindow, public shell::SharesMenuItems {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::Start;

    explicit frmStart(shell::SettingsStore& settings, QWidget* parent = nullptr);
    // Loads the window, once, as its maker asks for it (its box waits, and no constructor waits): opens
    // the presets database at databasePath (the file beside the program when empty; not at all when
    // noDatabaseKey says why there is no key), reads its resolution lists (ShellState::ResolutionLists)
    // and restores the stored position.
    shell::Op Form_Load(QString databasePath, shell::NoDatabaseKey noDatabaseKey) override;
    // Unloads it (Form_Unload): closes the database.
    ~frmStart() override;

    // Applies a look of the tables, then keeps the database items disabled when there is no database.
    void applyLook(Look look);
    void showCardLook(CardLook look) override;

    // Reads the parameter block into CardParams and CardType and shows the card it describes.
    cardlink::LinkTask<CardOutcome> readAndShowCard() override;
    // The look and message when the card answered but sent no whole parameter block.
    cardlink::LinkTask<void> showNoParameters() override;

    // Start-up shows the window with its hint and the port number (leading-blank rule) in txtCom.
    void showAtStartUp(int port) override;
    void setSyncLamp(bool lit) override;
    bool hasDatabase() const { return m_db != nullptr; }

    void setMenuItemEnabled(shell::SharedMenuItem item, bool enabled) override;
    void setMenuItemChecked(shell::SharedMenuItem item, bool checked) override;

    // Controls the main loop's sync display writes.
    QLineEdit* syncVerticalBox() const override { return m_txtPar1; }
    QLineEdit* syncHorizontalBox() const override { return m_txtH; }
    QPushButton* syncButton() const override { return m_cmdSync; }

    // Handlers.
    shell::Op Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void Form_Resize();
    shell::Op cmdConnect_Click();
    void cmdDisconnect_Click();
    void cmdSync_Click();
    shell::Op cmdExit_Click();
    shell::Op mnuExit_Click();
    void SpinButton1_SpinDown();
    void SpinButton1_SpinUp();

    // Menu handlers: the rows of main_window_items.h name them, and say whether the main loop's services
    // wait while they run.
    shell::Op mnuFile2Mem_Click();
    shell::Op mnuDisplayAdj_Click();
    shell::Op mnuLaser_Click();
    shell::Op mnuReadMonInfo_Click();
    shell::Op mnuTests_Click();
    shell::Op mnuDatabase_Click();
    shell::Op mnuAutoPresets_Click();
    shell::Op mnuReadAutopresets_Click();
    shell::Op mnuDBversion_Click();

    // The link's requests.
    cardlink::LinkTask<void> showLinkMessage(QString text) override;
    void closeAllWindows() override;
    void closeOtherWindows() override;
    void applyLinkLostLook(cardlink::LinkLostLook look) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    shell::Op runMenuCommand(MenuCommand command);
    // Opens the presets database, or says in a box why it could not.
    cardlink::LinkTask<void> openDatabase(QString databasePath, shell::NoDatabaseKey noDatabaseKey);
    void restorePosition();
    cardlink::LinkTask<void> reenableCardButtons();
    void keepDatabaseItemsDisabled();
    cardlink::LinkTask<void> askAccessCode();
    // The laser editor the user chooses.
    cardlink::LinkTask<const char*> askLaserEditor();
    int portInBox() const;
    shell::Op requestExit();
    QAction* menuItem(MainItem item) const;
    // What a look does to an item, whether it is a control or a menu item.
    void showItem(MainItem item, bool shown);
    void enableItem(MainItem item, bool enabled);
    void labelItem(MainItem item, const QString& text);
    static MainItem sharedItem(shell::SharedMenuItem item);
    // The notice txtMsg in front with text at (left, top) of the window.
    void showNotice(const QString& text, QPoint at);
    void endPresetLoading(bool disconnectEnabled);

    shell::SettingsStore& m_settings;
    std::unique_ptr<presetsdb::Database> m_db;
    // The controls and menu items by id, for the looks and the handlers: a control or a menu's or
    // menu item's action.
    struct ItemControl {
        QWidget* widget = nullptr;
        QAction* action = nullptr;
    };
    static constexpr std::size_t index(MainItem item) { return static_cast<std::size_t>(item); }
    std::array<ItemControl, kItemCount> m_items{};
    int m_linkFailures = 0; // failure paths the link has run, counted for the import's writes
    bool m_shownOnce = false;

    QWidget* m_client = nullptr;
    QLabel* m_imageTitle = nullptr;
    QLineEdit* m_txtCom = nullptr;
    SpinButton* m_spin = nullptr;
    QPushButton* m_cmdConnect = nullptr;
    QPushButton* m_cmdDisconnect = nullptr;
    QLabel* m_lblMassage = nullptr;
    QLineEdit* m_txtPar1 = nullptr;
    QLineEdit* m_txtH = nullptr;
    QPushButton* m_cmdSync = nullptr;
    Shape* m_shp1 = nullptr;
    QLineEdit* m_txtFwv = nullptr;
    QLineEdit* m_txtMsg = nullptr;
    QPushButton* m_cmdExit = nullptr;
    QLabel* m_versionPanel = nullptr;
};

} // namespace mainwindow
