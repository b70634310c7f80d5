#pragma once

// The monitor data window: the monitor data (EDID) the card keeps, read in the chunks of the chunk
// plan and shown as a hexadecimal table with the last byte beside "Control Sum". A receiver card can
// be asked to refresh its copy from the attached monitor; a transmitter card can be given one of the
// two built-in blocks. The data can be saved to a monitor data file and printed as a text table.
//
// Only whole data are kept: a reading that brings fewer bytes than its blocks need is reported and
// changes nothing, so what is shown, saved and printed is always one or two whole blocks.

#include "default_edid_blocks.h"
#include "link_task.h"
#include "operation.h"
#include "window_names.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>

#include <functional>

namespace shell {
class WorkInPauses;
}

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace service {

// Message texts.
inline constexpr char kMsgNoConnectionLoad[] = "No Connection";
inline constexpr char kMsgNoConnectionRefresh[] = "No connection";
inline constexpr char kMsgRefreshed[] = "Info is refreshed";
inline constexpr char kMsgCouldntRead[] = "Couldn't read info";
inline constexpr char kMsgNoData[] = "No any Data";
inline constexpr char kMsgReadIncomplete[] =
    "The monitor data could not be read completely from the card. The table is not changed.";
inline constexpr char kMsgSureDvi[] = "You are sure to load DEFAULT Monitor(DVI) Parameters to the Card?\n\r"
                                      " Current Monitor Parameters will be OVERWRITTEN ";
inline constexpr char kMsgSureRgb[] = "You are sure to load DEFAULT Monitor(RGB) Parameters to the Card?\n\r"
                                      " Current Monitor Parameters will be OVERWRITTEN ";
inline constexpr char kMsgAboutToLoad[] = "You are about to load DEFAULT Monitor Parameters to the Card";
inline constexpr char kMsgDefaultLoaded[] = "Default Monitor Parameters are loaded to the Card.";
inline constexpr char kTitleSave[] = "Save Monitor Info ";
inline constexpr char kMsgFileExists[] = "This file is already exist. Do you want to rewrite it? ";
inline constexpr char kMsgAboutToSave[] = "You are about to save the Info to file ";
inline constexpr char kMsgSaved[] = "The EDID is Saved to file ";
inline constexpr char kMsgNotSaved[] = "The EDID is not saved to file %1. %2";
inline constexpr char kMsgNothingToSave[] = "There are no whole monitor data to save.";
inline constexpr char kMsgNothingToPrint[] = "There are no monitor data to print.";

class frmReadEEMon : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::MonitorInfo;

    // Form_Load without the card, in two steps: making the window disables the main window's "&Monitor
    // Info"; build() (once) lays out the table's header with 8 empty rows and "XX", leaves the card
    // commands hidden and Refresh disabled.
    explicit frmReadEEMon(QWidget* parent = nullptr);
    void build();
    // Form_Unload: "&Monitor Info" is enabled again.
    ~frmReadEEMon() override;

    // The rest of Form_Load, once the main window's progress window is up: builds the window while the
    // first read runs and then calls `built` (the registry shows the window); with a card connected,
    // reads and shows the data and shows the commands that suit the card.
    shell::Op readOnOpening(std::function<void()> built = {});

    // Handlers.
    shell::Op mnuRefresh_Click();
    shell::Op cmdDefault_Click();
    shell::Op cmdDefaultR_Click();
    shell::Op cmdTransmit_Click();
    shell::Op mnuSave_Click();
    shell::Op mnuPrint_Click();
    void cmdClose_Click();
    void mnuExit_Click();

    // The data as last read: one or two whole blocks, or nothing.
    const QByteArray& EdidRaw() const { return m_edidRaw; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void layOutHeader();
    // Reads the card's data; on a whole reading keeps and shows them. With `display`, each row shows
    // during the reads that follow it, the progress window counting the rows. False when the reading
    // was incomplete (the table shows what it showed before).
    cardlink::LinkTask<bool> readAndShow(shell::WorkInPauses* display);
    // Refresh: asks a receiver's monitor to refresh its data, reads and shows them, and says how it went.
    cardlink::LinkTask<void> refresh();
    // Data row r (from 1) of a table of `rows` rows, from data.
    void showRow(int r, int rows, const QByteArray& data);
    // The progress window's bar at row r of `rows`.
    static void countRow(int r, int rows);
    void fillTable();
    void endTable();
    // The table without data: 8 rows without addresses, "XX".
    void showEmptyRows();
    QTableWidgetItem* addressCell(const QString& text) const;
    cardlink::LinkTask<void> loadDefault(DefaultEdid which);
    void setDefaultButtonsEnabled(bool enabled);
    // Asks whether the file at path may be replaced.
    cardlink::LinkTask<bool> mayReplace(QString path);
    // Writes the data to path at once or not at all; false, with a message, when it failed.
    cardlink::LinkTask<bool> writeFile(QString path);
    void Form_QueryUnload();
    static void enableMonitorInfoItem(bool enabled);

    QTableWidget* grTable = nullptr;
    QPushButton* cmdDefault = nullptr;
    QPushButton* cmdDefaultR = nullptr;
    QPushButton* cmdTransmit = nullptr;
    QPushButton* cmdClose = nullptr;
    QLineEdit* txtMsg = nullptr;
    QLabel* lblCS = nullptr;
    QLabel* lblRCS = nullptr;
    QAction* mnuRefresh = nullptr;

    QByteArray m_edidRaw;
    bool m_openingDone = false;
};

} // namespace service
