#pragma once

// The main window: port choice, Connect and Disconnect, the card's type, firmware and sync values,
// the menu bar, the access-code prompt and the looks of every connection state. It is also what
// the device link asks when an exchange fails (messages, closing windows, the link-lost looks).

#include "link_observer.h"
#include "main_window_looks.h"
#include "settings_store.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace presetsdb {
class Database;
}

namespace shell {

class SpinButton;
class Shape;

// Message and prompt texts of the main window.
inline constexpr char kMsgCheckUsb[] = "Check USB connection";
inline constexpr char kMsgNoParameters[] =
    "The card answered but did not send its parameters. Check USB connection";
inline constexpr char kMsgNoDatabase[] =
    "%1\nThe program runs on without its presets database: Display Adjustment, List of Presets and "
    "Load Auto Presets are not available.";
inline constexpr char kPasswordPrompt[] = "Enter your password :";

// " Software Version 5.19 ": major, ".", minor with two digits, ".revision" only when above 0.
QString softwareVersionText(int major, int minor, int revision);

class frmStart : public QMainWindow, public cardlink::LinkObserver {
    Q_OBJECT
public:
    static constexpr char kName[] = "frmStart";

    // Loads the window (Form_Load): opens the presets database at databasePath (the file beside the
    // program when empty), fills the hidden lists and restores the stored position.
    explicit frmStart(SettingsStore& settings, const QString& databasePath = {}, QWidget* parent = nullptr);
    // Unloads it (Form_Unload): closes the database.
    ~frmStart() override;

    // Applies a look of the tables, then keeps the database items disabled when there is no database.
    void applyLook(Look look);

    enum class CardOutcome {
        Shown,        // the card's look and firmware are shown
        LinkLost,     // the link's own error path has run (message, look, closed windows)
        NoParameters, // the card did not send a whole parameter block
    };
    // Reads the parameter block into CardParams and CardType and shows the card it describes.
    CardOutcome readAndShowCard();
    // The look and message when the card answered but sent no whole parameter block.
    void showNoParameters();

    // Start-up shows the window with its hint and the port number (leading-blank rule) in txtCom.
    void showAtStartUp(int port);
    void setSyncLamp(bool lit);
    bool hasDatabase() const { return m_db != nullptr; }

    // Controls the main loop's sync display writes.
    QLineEdit* syncVerticalBox() const { return m_txtPar1; }
    QLineEdit* syncHorizontalBox() const { return m_txtH; }
    QPushButton* syncButton() const { return m_cmdSync; }

    // Handlers.
    void Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void Form_Resize();
    void cmdConnect_Click();
    void cmdDisconnect_Click();
    void cmdSync_Click();
    void cmdExit_Click();
    void mnuExit_Click();
    void SpinButton1_SpinDown();
    void SpinButton1_SpinUp();

    // The link's requests.
    void showLinkMessage(const QString& text) override;
    void closeAllWindows() override;
    void closeOtherWindows() override;
    void applyLinkLostLook(cardlink::LinkLostLook look) override;

signals:
    // Exit was chosen or the window closed: the main loop ends.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void Form_Load(const QString& databasePath);
    void openDatabase(const QString& databasePath);
    void restorePosition();
    void reenableCardButtons();
    void keepDatabaseItemsDisabled();
    void askAccessCode();
    int portInBox() const;
    void requestExit();

    SettingsStore& m_settings;
    std::unique_ptr<presetsdb::Database> m_db;
    QHash<QString, QObject*> m_items; // controls and menu items by name, for the looks
    bool m_unloaded = false;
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
    QListWidget* m_lstVGroup = nullptr;
    QListWidget* m_lstHGroup = nullptr;
    QListWidget* m_lstVBorders = nullptr;
    QListWidget* m_lstHBorders = nullptr;
    QPushButton* m_cmdExit = nullptr;
    QLabel* m_versionPanel = nullptr;
};

} // namespace shell
