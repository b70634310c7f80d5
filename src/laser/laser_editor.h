#pragma once

// What the two laser driver editors share: their status texts and pauses, the size of their settings
// read, and the window both are built on (LaserEditor), which owns their opening read, Read and the
// first and last steps of Load.

#include "device_link.h"
#include "operation.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QLineEdit;
class QPushButton;

namespace laser {

// Status texts shown over the pressed button.
inline constexpr char kStatusReadOk[] = "Read OK";
inline constexpr char kStatusLoadOk[] = "Load OK";
inline constexpr char kStatusFailure[] = "Failure";
// The status of a Load that is not read back (the old driver's Load that clears the registers).
inline constexpr char kStatusReset[] = "Reset";

// How long the statuses stay, and the pauses after the rows took a read (ms).
inline constexpr int kLoadStatusMs = 1500;
inline constexpr int kReadStatusMs = 2000;
inline constexpr int kReadSettleMs = 500;
inline constexpr int kLoadSettleMs = 100;
// The settings read asks for this many bytes (only the selector goes out).
inline constexpr int kSettingsReadCount = 28;

// The Load button's caption, and what it says while a Load runs.
inline constexpr char kLoadCaption[] = "&Load";
inline constexpr char kLoadingCaption[] = "Loading";

class LaserSerial;

// The window of a laser driver editor, with what both editors do alike: the 8-point face, the opening
// read, Read, Load's first and last steps, the File menu ("&Load" and "&Read" run the Load and Read
// buttons or say there is no connection, "&Save Serial#" saves the serial number, "&Close" closes the
// port and the window), the hidden status text, the serial number box's LaserSerial, and the window's
// position kept under its name (key "Layout").
//
// An editor builds its controls and sets cmdLoad, cmdRead and txtSerial; it makes the status text with
// addStatusBox, calls attachSerial and buildFileMenu, and restorePosition once it has its size. It
// says how its rows take the card's settings (SetToTable), which buttons Read and Load hold, what its
// opening read does around the settings read, and its Load. Its handlers that talk to the card are
// operations (operation.h).
class LaserEditor : public QMainWindow {
    Q_OBJECT
public:
    // The opening read, run once; the registry runs it once it has shown the window (each editor
    // registers it as its opening, window_registry.h). With a card: the settings, then the serial
    // number.
    shell::Op readCardOnOpening();

    // Spreads the settings the card keeps over the rows and refreshes them all. Settings too short for
    // the rows change nothing and give false.
    virtual bool SetToTable(const QByteArray& settings) = 0;

    // Read: the card's settings fill the rows ("Read OK"), or the rows stay as they are ("Failure").
    shell::Op cmdRead_Click();

    shell::Op mnuRead_Click();
    shell::Op mnuSaveN_Click();
    shell::Op mnuClose_Click();

    LaserSerial* serial() const { return m_serial; }

protected:
    // name: the window's object name, which is also the settings section of its position.
    LaserEditor(const char* name, const QString& title, QWidget* parent);
    ~LaserEditor() override;

    // Connects each item but "&Load", which the editor connects to its own Load.
    void buildFileMenu();
    // The hidden status text at place (twips).
    void addStatusBox(QWidget* client, const QRect& place);
    // Save Serial# holds the buttons and File "&Load" and "&Read" while it runs, and gives them back
    // whether a card is connected or not.
    void attachSerial();
    // Moves the window to its stored position.
    void restorePosition();
    // Shows text in the status box over `over` for ms.
    cardlink::LinkTask<void> showStatus(QString text, const QWidget* over, int ms);
    // Reads the laser settings.
    cardlink::LinkTask<cardlink::ReadReply> readSettingsReply();
    // File "&Load" and "&Read".
    void setFileLoadReadEnabled(bool enabled);
    // Read and Load.
    void setCardButtonsEnabled(bool enabled);
    // The buttons Read and Load hold while they run: Read and Load, and the editor's others.
    virtual void setButtonsEnabled(bool enabled) = 0;

    // What the opening read does around its settings read, where the editors differ. Before it: false
    // when nothing is read (no card).
    virtual cardlink::LinkTask<bool> beginOpeningRead() = 0;
    // Shows the settings the opening read brought; a blank driver or settings that could not be read
    // show the defaults, which are not written.
    virtual cardlink::LinkTask<void> showOpeningSettings(cardlink::ReadReply settings) = 0;
    // After the serial number was read (the window still open).
    virtual void endOpeningRead() {}

    // Load's first steps (its buttons and File "&Load" and "&Read" off, the caption "Loading") and its
    // last ones (all back).
    void beginLoad();
    void endLoad();

    void closeEvent(QCloseEvent* event) override;

    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdRead = nullptr;
    QLineEdit* txtSerial = nullptr;
    QLineEdit* txtMsg = nullptr;
    QAction* mnuLoad = nullptr;

private:
    void Form_QueryUnload();

    QString m_section;
    QAction* mnuRead = nullptr;
    LaserSerial* m_serial = nullptr;
    bool m_openingReadDone = false;
};

} // namespace laser
