#pragma once

// "Card Memory": the service record at the start of the card memory. An ordinary user sees the
// identification and the running time, read-only. A technician unlocks editing (M with Shift, Ctrl or
// Alt), which shows the sales order, the technician code and the table of repairs, and enables Clear
// (C with Shift, Ctrl or Alt). Every write is read back and compared with what was written.

#include "link_task.h"
#include "operation.h"
#include "value_conversions.h"
#include "window_names.h"
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace service {

struct RunningTime;
struct RepairRecord;

// Texts of the window's questions and messages.
inline constexpr char kMsgSaveChanges[] = "Are you sure you want to save changes?";
inline constexpr char kTitleWriteRepair[] = "Write to Card/Module Memory";
inline constexpr char kPromptWhenWho[] = "Enter Date of repair and Name who repairs :";
inline constexpr char kPromptWhat[] = "Enter the Information of what was repaired :";
inline constexpr char kMsgWrongRepair[] = "Wrong write to mem Repair";
inline constexpr char kMsgClearMemory[] = "Are you sure to clear memory?";
inline constexpr char kMsgWrongReset[] = "Wrong writing to mem ";
inline constexpr char kMsgEraseTable[] = "Would you like to erase Table of repairs?";
inline constexpr char kTitleEraseTable[] = "Memory Erase";
inline constexpr char kMsgNotErased[] = "Couldn't clear memory(i)";
inline constexpr char kMsgNotRead[] =
    "The card memory could not be read: the card did not answer. The window closes.";
inline constexpr char kMsgPortMissing[] =
    "The card memory could not be read: the port %1 does not exist. The window closes.";
inline constexpr char kMsgTableFull[] = "The table of repairs is full: no further repair can be added.";
inline constexpr char kMsgWhenWhoTooLong[] = "The date and name of a repair may have at most %1 characters.";
inline constexpr char kMsgWhatTooLong[] = "The description of this repair may have at most %1 characters.";
inline constexpr char kMsgNotOneByte[] =
    "The card memory keeps Latin characters only (one byte each). Please type the text again.";
inline constexpr char kMsgWhenWhoNotListed[] =
    "The date and name of a repair must begin with four plain characters (letters without accents, "
    "digits or signs): the table of repairs ends at a record that does not.";
inline constexpr char kMsgWhatNotShown[] =
    "The description of a repair must begin with a plain character (a letter without accent, a digit or "
    "a sign): a description that does not is not shown.";

// The confirmation before a repair record is written.
QString repairConfirmation(const QString& whenWho, const QString& what);

class frmMem_card : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::CardMemory;
    static constexpr char kCaption[] = "Card Memory";
    // The key combinations: the letter released while Shift, Ctrl or Alt is held.
    static constexpr int kUnlockKey = Qt::Key_M;
    static constexpr int kClearKey = Qt::Key_C;

    // Makes the window; its controls come with build().
    explicit frmMem_card(QWidget* parent = nullptr);
    // Builds the controls (once): the window locked, with its grid headings and only its upper part
    // showing.
    void build();

    // Reads and shows the record, building the window while the first read runs; then `built` is
    // called (the registry shows the window). When a read fails the user is told and the window closes
    // itself.
    shell::Op Form_Load(std::function<void()> built = {});

    // Handlers.
    void Form_KeyUp(int keyCode, Qt::KeyboardModifiers shift);
    void txtBox_Click(int i);  // i 1 to 5, as CardMemSaved
    void txtBox_Change(int i); // the box's text changed, by the user or by the window
    shell::Op cmdApplyMem_Click();
    shell::Op cmdAddR_Click();
    shell::Op cmdClear_Click();
    void mnuClose_Click();

    // 0 nothing to save, 1 an identification box was clicked, 2 a box was changed by its user.
    int EditState = 0;
    // Page and offset of the card memory address in use.
    int CardMemAddrHigh = 0;
    int CardMemAddrLow = 0;
    // What the last read-back of a write brought.
    QByteArray ReadBackText;
    // What each identification box holds on the card (1 part number to 5 technician code), and the
    // text the box showed of it: Apply writes only the boxes edited since.
    std::array<cardlink::ShownCardText, 8> CardMemSaved;

    bool unlocked() const { return m_unlocked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setClientHeight(int pixels);
    // One read of the card memory with this length byte: the bytes the card answered; nothing when the
    // read failed.
    cardlink::LinkTask<std::optional<QByteArray>> readMemory(int address, int count);
    // Writes data, pauses, reads back with length byte `count` and compares the first `compared` bytes
    // (all by default): whether the card holds what was written.
    cardlink::LinkTask<bool> writeAndCheck(int address, QByteArray data, int count, int compared = -1);
    // The records of the table of repairs as walkRepairTable finds them; nothing when a read failed.
    cardlink::LinkTask<std::optional<QList<RepairRecord>>> readRepairTable();
    void setAddress(int address);
    void showRunningTime(const RunningTime& t);
    // The opening's first read, run as an operation of a window that outlasts this one (see Form_Load):
    // the running time into `time`, or, when it is not there, the user told so and the window closed.
    static shell::Op readRunningTime(QPointer<frmMem_card> window, std::shared_ptr<std::optional<RunningTime>> time);
    // Says why the opening could not read the card, and closes the window. Its box shows also once the
    // link has closed the window, over the main window then.
    static cardlink::LinkTask<void> failOpening(QPointer<frmMem_card> window);
    // Apply's writes: each identification box edited since it was saved, read back and compared.
    cardlink::LinkTask<void> writeEdits();
    // The box of a repair record that is not added.
    cardlink::LinkTask<void> refuseRepair(QString text);
    cardlink::LinkTask<void> eraseRepairTable();
    QLineEdit* box(int i) const { return m_boxes[static_cast<size_t>(i)]; }

    QLabel* lblCapture = nullptr;
    QFrame* fraVariables = nullptr;
    QLineEdit* txtDays = nullptr;
    QLineEdit* txtTemp = nullptr;
    QLineEdit* txtDuration = nullptr;
    QLabel* lblSalesOrder = nullptr;
    QLabel* lblTechCode = nullptr;
    QLabel* lblRepiar = nullptr;
    QTableWidget* grRepair = nullptr;
    QPushButton* cmdApplyMem = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdAddR = nullptr;
    std::array<QLineEdit*, 6> m_boxes{}; // 1 to 5 as CardMemSaved
    bool m_unlocked = false;
    int m_unlockedClientHeight = 0; // pixels
};

} // namespace service
