#pragma once

// "Load / Read Register": writes one digitiser register, or reads it back, by its address, outside
// the editor's grids. The value is edited with a bit-field control and a 0-255 bar; Load masks the
// bits the register does not use, writes, reads back and compares; Read shows what the chip holds.
// After a verified Load or a Read the open editor's rows of that register take the value and the
// editor's rows are refreshed, without anything else being written to the card.

#include "operation.h"
#include "window_names.h"
#include <QDialog>

#include <optional>

class HScrollBar;
class QCheckBox;
class QLineEdit;
class QPushButton;
class TextComboBox;
class ucBitsField;

namespace digitiser {

class frmAD9888;

// The question before a Load.
inline constexpr char kMsgLoadRegister[] = "Are you sure to load info to the Chip?";

class frmRLReg : public QDialog {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::RegisterDialog;
    static constexpr char kCaption[] = "Load / Read Register";

    // Opens the dialog: every bit shown and clickable, "Load Register On Change" unticked, no register
    // chosen, and the position from the settings (centred when none is stored).
    explicit frmRLReg(QWidget* parent = nullptr);

    // Clears the bits register r does not use in ucBitsFieldR and returns the value it then shows.
    int Check_value(int r);

    // Handlers.
    void cboRAddr_Change();
    void cboRAddr_Click();
    void HScrlR_Change();
    shell::Op ucBitsFieldR_ClickBit();
    void ChkChange_Click();
    shell::Op cmdLoad_Click();
    shell::Op cmdRead_Click();
    void cmdClose_Click();

    bool LoadOnChange() const { return m_loadOnChange; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The register the list's text names, or none (then Load, Read and bit clicks do nothing).
    std::optional<int> currentRegister() const;
    // The open digitiser editor, or none.
    static frmAD9888* editor();
    // The editor's rows of register reg take value, then the editor refreshes its rows.
    static cardlink::LinkTask<void> editorFollows(int reg, int value);
    cardlink::LinkTask<void> showStatus(QString text, QPushButton* over);
    void restorePosition();

    QLineEdit* txtDevAddr = nullptr;
    QPushButton* cmdClose = nullptr;
    TextComboBox* cboRAddr = nullptr;
    QCheckBox* ChkChange = nullptr;
    ucBitsField* ucBitsFieldR = nullptr;
    HScrollBar* HScrlR = nullptr;
    QLineEdit* txtMsg = nullptr;
    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdRead = nullptr;

    bool m_loadOnChange = false;
};

} // namespace digitiser
