#pragma once

// What the two laser driver editors share: their status texts and pauses, the size of their settings
// read, and the window both are built on (LaserEditor).

#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class QLineEdit;
class QPushButton;

namespace cardlink {
struct ReadReply;
}

namespace laser {

// Status texts shown over the pressed button.
inline constexpr char kStatusReadOk[] = "Read OK";
inline constexpr char kStatusLoadOk[] = "Load OK";
inline constexpr char kStatusFailure[] = "Failure";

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

// The window of a laser driver editor, with what both editors do alike: the 8-point face, the File
// menu ("&Load" and "&Read" run the Load and Read buttons or say there is no connection, "&Save
// Serial#" saves the serial number, "&Close" closes the port and the window), the hidden status text,
// the serial number box's LaserSerial, the laser settings as the card's selected device while the
// window has the focus, and the window's position kept under its name (key "Layout").
//
// An editor builds its controls and sets cmdLoad, cmdRead and txtSerial; it makes the status text with
// addStatusBox, calls attachSerial and buildFileMenu, and restorePosition once it has its size. Its
// handlers that talk to the card hold the window (window_hold.h).
class LaserEditor : public QMainWindow {
    Q_OBJECT
public:
    virtual void cmdLoad_Click() = 0;
    virtual void cmdRead_Click() = 0;

    void mnuLoad_Click();
    void mnuRead_Click();
    void mnuSaveN_Click();
    void mnuClose_Click();

    LaserSerial* serial() const { return m_serial; }

protected:
    // name: the window's object name, which is also the settings section of its position.
    LaserEditor(const char* name, const QString& title, QWidget* parent);
    ~LaserEditor() override;

    void buildFileMenu();
    // The hidden status text at place (twips).
    void addStatusBox(QWidget* client, const QRect& place);
    // setBusy disables (busy) or gives back the controls that Save Serial# holds while it runs.
    void attachSerial(std::function<void(bool busy)> setBusy);
    // Moves the window to its stored position.
    void restorePosition();
    // Shows text in the status box over `over` for ms.
    void showStatus(const QString& text, const QWidget* over, int ms);
    // Selects the laser settings and reads them. The caller holds the window.
    cardlink::ReadReply readSettingsReply();
    // File "&Load" and "&Read".
    void setFileLoadReadEnabled(bool enabled);

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdRead = nullptr;
    QLineEdit* txtSerial = nullptr;
    QLineEdit* txtMsg = nullptr;

private:
    void Form_QueryUnload();

    QString m_section;
    QAction* mnuLoad = nullptr;
    QAction* mnuRead = nullptr;
    LaserSerial* m_serial = nullptr;
};

} // namespace laser
