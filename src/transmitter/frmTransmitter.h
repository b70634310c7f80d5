#pragma once

// The register editor of the card's transmitter chip: registers 00h-0Eh and 32h-3Dh on three tabs,
// one row (an element of the bit-field array ucBitsField1) per register or bit field, with the row's
// meaning text, combo, bar or number box beside it. Read fills the rows from the chip, Load writes
// 08h-0Ah and 32h-39h as one block and checks it by reading back, "Load Register On Change" sends
// every edit at once, and Save As keeps the rows as a preset.
//
// The rows are described by kRows (transmitter_rows.h); the image, block and check sum are the
// functions of transmitter_image.h. This window wires controls to them.
//
// Editing leans on the change events of the companions: setting a bar's position or the combo's
// text by program runs that control's handler at once, nested in the code that set it, and only
// when the value changes.

#include "transmitter_image.h"
#include "window_roles.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <array>

class HScrollBar;
class QAction;
class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TextComboBox;
class ucBitsField;
class ucBitsFieldArray;

namespace transmitter {

// Status texts shown over the pressed button.
inline constexpr char kStatusReadOk[] = "Read OK";
inline constexpr char kStatusLoadOk[] = "Load OK";
inline constexpr char kStatusFailure[] = "Failure";

// How long the status text stays after Read and after Load, and the pause after decoding (ms).
inline constexpr int kReadStatusMs = 2000;
inline constexpr int kLoadStatusMs = 1500;
inline constexpr int kSettleMs = 100;

class frmTransmitter : public QMainWindow, public shell::FollowsConnect, public shell::TakesRegisterImage {
    Q_OBJECT
public:
    static constexpr char kName[] = "frmTransmitter";

    // Loads the window: builds the three tabs with every row at 0, enables Read and Load when a card
    // is connected, restores the stored position and starts with "Load Register On Change" unticked.
    // It talks to the card only in readChipOnOpening().
    explicit frmTransmitter(QWidget* parent = nullptr);
    ~frmTransmitter() override;

    // The opening read, run once the window is first shown: when a card is connected and both banks
    // come back whole, the rows show the chip. Nothing is said either way.
    void readChipOnOpening();

    // Spreads a register image (27 bytes: 00h-0Eh, 32h-3Dh) over the rows, refreshes every row's
    // companions and shows the check sum, without writing to the card. An image shorter than 27
    // bytes changes nothing and gives false. The presets list calls it after loading a preset.
    bool SetToTable(const QByteArray& image) override;
    // Connect found a card: Load and Read work again.
    void cardConnected() override;

    // The row handler: keeps a row's meaning text, companions and whole-register row in line with the
    // row's value and, while "Load Register On Change" is ticked, writes its register. Runs for a click
    // on a bit box of element Index and for the refreshes of SetToTable.
    void ucBitsField1_ClickBit(int Index);

    bool LoadOnChange() const { return m_loadOnChange; }
    ucBitsField* row(int k) const;
    RowValues rowValues() const;
    // Registers 08h, 09h, 0Ah and 32h-39h as the rows hold them now.
    QByteArray TransmitterLoadBlock() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildTopRow(QWidget* client);
    void buildMenus();
    void fitTabStrip();
    void LoadFr0();
    void LoadFr1();
    void LoadFr2();
    QTableWidget* buildGrid(int tab);
    void buildRow(QTableWidget* grid, int k);
    // Widens the tab strip where a grid needs more than its design width.
    HScrollBar* makeBar(const BarDesign& design);
    QLineEdit* makeNumberBox(const char* name);
    void Form_QueryUnload();

    void cmdRead_Click();
    void cmdLoad_Click();
    void cmdSave_Click();
    void ChkChange_Click(bool ticked);
    void mnuLoad_Click();
    void mnuRead_Click();
    void mnuClose_Click();

    void cbo09_Change();
    void cbo09_Click();
    void HScrl0A_1_Change();
    void HScrl0A_2_Change();
    void HScrl32_Change();
    void HScrl34_Change();
    void HScrl36_Change();
    void HScrl38_Change();

    // The row part of the handler for the rows with companions; false when the window is gone.
    bool refreshCompanions(int k, int b);
    // Sets the MSEL rows from the value m (0 to 7) of the combo.
    void setMsel(int m);
    // The two registers of a bar that spans a low byte row and the low bits of a high byte row.
    bool writeWideValue(int lowRow, int highRow);

    // Which banks a register image reads: Read and the opening stop after an incomplete first bank;
    // Load's read-back always asks for both.
    enum class SecondBank { AfterCompleteFirst, Always };
    // Registers 00h-0Eh and 32h-3Dh as two reads, or nothing when either reply is incomplete (or the
    // window closed meanwhile).
    std::optional<QByteArray> readRegisterImage(SecondBank second = SecondBank::AfterCompleteFirst);
    // Writes the register while "Load Register On Change" is ticked; false when the window is gone
    // afterwards (a lost link closes every window), so the caller stops.
    bool writeOnChange(int reg, int value);
    // Sets a bar's position by program; its handler runs, nested, when the position changes. False
    // when the window is gone afterwards.
    bool setPosition(HScrollBar* bar, int value);
    void setCardControlsEnabled(bool enabled);
    void setReservedRowsEditable(bool editable);
    void setControlText(int k, const QString& text);
    static bool alive(const QPointer<frmTransmitter>& self) { return self && !self->m_unloaded; }
    int rowValue(int k) const;

    template <typename T> T* control(const char* name) const {
        return qobject_cast<T*>(m_controls.value(QLatin1String(name)));
    }
    // Names a control and keeps it for lookup by that name.
    template <typename T> T* add(T* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        m_controls.insert(QString::fromLatin1(name), widget);
        return widget;
    }

    ucBitsFieldArray* m_rows = nullptr;
    QHash<QString, QWidget*> m_controls;
    std::array<QTableWidget*, 3> m_grids{};

    QTabWidget* TabStrip1 = nullptr;
    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdRead = nullptr;
    QPushButton* cmdSave = nullptr;
    QCheckBox* ChkChange = nullptr;
    QLineEdit* txtMsg = nullptr;
    QLineEdit* txtChSum = nullptr;
    QAction* mnuLoad = nullptr;
    QAction* mnuRead = nullptr;

    bool m_loadOnChange = false;
    bool m_openingReadDone = false;
    bool m_unloaded = false;
};

} // namespace transmitter
