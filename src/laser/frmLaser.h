#pragma once

// The editor of the card's old laser driver: eight register bytes (selector 64) as the 23 rows of
// one grid, each row an element of the bit-field array ucBitsField2 with its state text or value box
// and bar. Read spreads the card's image over the rows, Load writes the whole-register rows and
// checks them by reading back, Default Settings fills the rows with built-in values and SaveToM /
// RestoreFrM keep one copy in memory. The serial number box and File "&Save Serial#" are the
// LaserSerial attached to txtSerial.
//
// The rows are described by kOldRows (old_laser_rows.h). Setting a bar's value by program runs its
// handler at once, nested, and only when the value changes; the row refresh leans on that.

#include "laser_editor.h"
#include "old_laser_rows.h"
#include "window_names.h"
#include "window_roles.h"

#include <QHash>

#include <optional>

class HScrollBar;
class QFrame;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ucBitsField;
class ucBitsFieldArray;

namespace laser {

// The pause after Default Settings (ms).
inline constexpr int kDefaultSettleMs = 500;

class frmLaser : public LaserEditor, public shell::FollowsConnect {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::Laser;

    // Loads the window: builds the grid with every row at 0, enables Read and Load when a card is
    // connected and restores the stored position. It talks to the card only in its opening read
    // (readCardOnOpening): with a card, the settings (a blank or unreadable driver shows the defaults
    // and keeps no copy) and then the serial number.
    explicit frmLaser(QWidget* parent = nullptr);
    ~frmLaser() override;

    // Spreads a settings image over the rows and refreshes them all. An image shorter than 8 bytes
    // changes nothing and gives false.
    bool SetToTable(const QByteArray& image) override;
    // Connect found a card: Load and Read work again.
    shell::Op cardConnected() override;
    // Builds the grid and its rows, every row at 0.
    void LoadFrReg();
    // The row refresh: the state text, the merge into the owning row and the value pair of row Index.
    void ucBitsField2_ClickBit(int Index);

    shell::Op cmdLoad_Click();
    shell::Op mnuLoad_Click();
    shell::Op cmdDefault_Click();
    void cmdPrevios_Click();
    void cmdRestore_Click();

    ucBitsField* row(int i) const;
    OldRowValues rowValues() const;
    // The image Load sends: the whole-register rows.
    QByteArray composedImage() const { return composeImage(rowValues()); }
    // The in-memory copy (nothing: no usable copy, as after an opening without a card).
    std::optional<QByteArray> savedSettings() const { return SavedSettings; }

protected:
    // Default Settings, SaveToM, RestoreFrM, Load and Read.
    void setButtonsEnabled(bool enabled) override;
    // The buttons and File "&Load" and "&Read" stay off while the opening read runs.
    cardlink::LinkTask<bool> beginOpeningRead() override;
    // Keeps the settings read as the in-memory copy, when they are whole.
    cardlink::LinkTask<void> showOpeningSettings(cardlink::ReadReply settings) override;
    // Everything back but RestoreFrM.
    void endOpeningRead() override;

private:
    void buildTopRow(QWidget* client);
    void buildValuePair(int i);

    // The bar handlers (Change and Scroll run the same body).
    void barMoved(int i);
    // Sets a bar by program; its handler runs, nested, when the value changes.
    void setBar(int i, int v);
    void setRowValue(int i, int v);
    int rowValue(int i) const;
    void setStateText(int i, const QString& text, bool pale);
    QString valueText(int i, int v) const;

    // Puts all rows at their values and refreshes each, rows 0 to 22.
    void applyRows(const OldRowValues& rows);

    ucBitsFieldArray* m_rows = nullptr;
    QHash<int, HScrollBar*> m_bars; // by row
    QHash<int, QLineEdit*> m_boxes; // by row

    QFrame* fraReg = nullptr;
    QTableWidget* FlexGrP = nullptr;
    QPushButton* cmdDefault = nullptr;
    QPushButton* cmdPrevios = nullptr;
    QPushButton* cmdRestore = nullptr;

    std::optional<QByteArray> SavedSettings;
};

} // namespace laser
