#pragma once

// The register editor of the card's digitiser: the chip's registers 00H-19H on four tabs, one row
// (an element of the bit-field array ucBitsField1) per register or bit field, with the row's
// companion controls beside it. Read fills the rows from the chip, Load writes registers 01H-17H as
// one block and checks them by reading back, and "Load Register On Change" sends every edit at once.
//
// The rows themselves are described by kRows (register_rows.h); the image, block and check sum are
// the functions of register_image.h. This window wires controls to them.

#include "register_image.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class HScrollBar;
class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TextComboBox;
class ucBitsField;
class ucBitsFieldArray;

namespace digitiser {

// Status texts shown over the pressed button, and the message of a failed Load.
inline constexpr char kStatusReadOk[] = "Read OK";
inline constexpr char kStatusLoadOk[] = "OK";
inline constexpr char kStatusFailure[] = "Failure";
inline constexpr char kMsgLoadFailure[] = "Failure";

// How long a status text stays, and the pause before Read gives its buttons back (ms).
inline constexpr int kStatusShownMs = 2000;
inline constexpr int kReadSettleMs = 100;

class frmAD9888 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr char kName[] = "frmAD9888";
    // The settings section of the window's position.
    static constexpr char kLayoutSection[] = "frm9888";

    // Loads the window: builds the four tabs with every row at 0, enables Read and Load when a card
    // is connected, restores the stored position and starts with "Load Register On Change" unticked.
    // It talks to the card only in readChipOnOpening().
    explicit frmAD9888(QWidget* parent = nullptr);
    ~frmAD9888() override;

    // The opening read, run once, right after the window is first shown (whoever opens it): when a
    // card is connected, the chip's registers fill the rows; a read that brings no complete image
    // shows "Failure" and leaves the rows at 0.
    void readChipOnOpening();

    // Spreads a register image (26 bytes, 00H-19H) over the rows, refreshes every row's companions
    // and shows the check sum, without writing to the card. An image shorter than 26 bytes changes
    // nothing and gives false.
    bool SetToTable(const QByteArray& image);

    // The row handler: keeps a row's companions, its whole-register row and (while "Load Register On
    // Change" is ticked) the chip in line with the row's value. Runs for a click on a bit box of
    // element Index and for refreshes after rows were set by program.
    void ucBitsField1_ClickBit(int Index);

    // MinGain/MaxGain from the gain rows, MinOffset/MaxOffset from the offset rows.
    void CheckContr();
    void CheckBri();

    // Handlers.
    void cmdRead_Click();
    void cmdLoad_Click();
    void ChkChange_Click();

    bool LoadOnChange() const { return m_loadOnChange; }
    ucBitsField* row(int k) const;
    RowValues rowValues() const;
    // Registers 01H-17H as the rows hold them now.
    QByteArray DigitizerLoadBlock() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool m_openingReadScheduled = false;
    bool m_openingReadDone = false;

    void buildTopRow(QWidget* client);
    void LoadFr1();
    void LoadFr2();
    void LoadFr3();
    void LoadFr4();
    QTableWidget* buildGrid(int tab);
    void buildRow(QTableWidget* grid, int k);
    HScrollBar* makeBar(const char* name);
    void restorePosition();
    void Form_QueryUnload();

    // Registers 00H-19H as two reads, or nothing when either reply is incomplete (or the window
    // closed meanwhile).
    std::optional<QByteArray> readRegisterImage();
    void refreshCompanions(int k, int v);
    void writeRegister(int reg, int value);
    void setCardControlsEnabled(bool enabled);
    void showStatus(const QString& text, QPushButton* over);
    bool alive(const QPointer<frmAD9888>& self) const { return self && !m_unloaded; }
    int rowValue(int k) const;

    template <typename T> T* control(const char* name) const {
        return qobject_cast<T*>(m_controls.value(QLatin1String(name)));
    }
    // Names a control and keeps it for lookup by that name.
    void addControl(QWidget* widget, const char* name);
    template <typename T> T* add(T* widget, const char* name) {
        addControl(widget, name);
        return widget;
    }

    ucBitsFieldArray* m_rows = nullptr;
    QHash<QString, QWidget*> m_controls;
    std::array<QFrame*, 4> m_frames{};

    QTabWidget* TabStrip1 = nullptr;
    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdRead = nullptr;
    QPushButton* cmdSave = nullptr;
    QCheckBox* ChkChange = nullptr;
    QLineEdit* txtMsg = nullptr;
    QLineEdit* txtChSum = nullptr;

    bool m_loadOnChange = false;
    bool m_unloaded = false;

    // Contrast and brightness state: the reference positions of the colour and master bars, the
    // extremes of the three gains and offsets, and the flags of the bars' stepping.
    int LastRedGain = 0;
    int LastGreenGain = 0;
    int LastBlueGain = 0;
    int LastRedOffset = 0;
    int LastGreenOffset = 0;
    int LastBlueOffset = 0;
    int LastContrast = 0;
    int LastBrightness = 0;
    int MaxGain = 0;
    int MinGain = 0;
    int MaxOffset = 0;
    int MinOffset = 0;
    int ContrastDir = 0;
    int BrightDir = 0;
    bool ContrastReady = false;
    bool BrightReady = false;
    bool GainsDirty = false;
    bool OffsetsDirty = false;
};

} // namespace digitiser
