#pragma once

// The main window as the program and its main loop see it: what start-up asks of it, the sync display
// the main loop writes, and the two signals that end the loop and wake it. The main window fills this
// in; the shell makes it through the maker its folder registers (setMainWindowMaker) and knows no
// more of it.

#include "link_observer.h"
#include "link_task.h"
#include "operation.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace shell {

class SettingsStore;

// Why the settings hold no database key, and what the user can do about it; both empty when they hold one.
struct NoDatabaseKey {
    QString reason;
    QString remedy;
};

class ProgramWindow : public QMainWindow, public cardlink::LinkObserver {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;

    // Loads the window, once, as its maker asks for it (an operation of the window's: its box waits, and
    // no constructor waits): opens the presets database at databasePath (the file beside the program
    // when empty). When noDatabaseKey has a reason, the settings hold no database key: the database is
    // not opened, and the window's box about it gives the reason first and ends with the remedy.
    virtual Op Form_Load(QString databasePath, NoDatabaseKey noDatabaseKey) = 0;

    // The states of the card that start-up and the main loop show.
    enum class CardLook {
        NoPort,    // start-up without a stored port
        NoAnswer,  // start-up, the stored port does not answer
        Connected, // a card answered (its type is shown by readAndShowCard)
        Lost,      // the main loop's keep-alive or sync cycle lost the link
    };
    virtual void showCardLook(CardLook look) = 0;

    enum class CardOutcome {
        Shown,        // the card's look and firmware are shown
        LinkLost,     // the link's own error path has run (message, look, closed windows)
        NoParameters, // the card did not send a whole parameter block
    };
    // Reads the parameter block into CardParams and CardType and shows the card it describes: part of
    // an operation of the window's, which ends where it stands once the window has closed.
    virtual cardlink::LinkTask<CardOutcome> readAndShowCard() = 0;
    // The look and message when the card answered but sent no whole parameter block: part of an
    // operation of the window's.
    virtual cardlink::LinkTask<void> showNoParameters() = 0;
    // Start-up shows the window with its hint and the port number in its port box.
    virtual void showAtStartUp(int port) = 0;

    // The sync display the main loop writes.
    virtual void setSyncLamp(bool lit) = 0;
    virtual QLineEdit* syncVerticalBox() const = 0;
    virtual QLineEdit* syncHorizontalBox() const = 0;
    virtual QPushButton* syncButton() const = 0;

signals:
    // Exit was chosen or the window closed: the main loop ends.
    void exitRequested();
    // A card was connected or lost, or a sync display was asked for: the main loop plans its passes
    // anew.
    void servicesChanged();
};

// How the program makes its main window, given the settings store.
using MainWindowMaker = std::function<std::unique_ptr<ProgramWindow>(SettingsStore& settings)>;
// Set by the main window's registration before the program starts up.
void setMainWindowMaker(MainWindowMaker maker);
// The main window, made by the registered maker; none when no maker is registered.
std::unique_ptr<ProgramWindow> makeMainWindow(SettingsStore& settings);

} // namespace shell
