#pragma once

// "Read Memory": 1024 bytes of the card memory from the page typed at the main window's
// "&Read Autopresets" prompt, as 32 rows of 32 decimal bytes, each row headed by its address. The
// table is read once the registry has shown the window; a byte the card did not send shows as
// "--". While the window is open the main window's menu entry stays disabled.

#include "operation.h"
#include "window_names.h"

#include <QWidget>

class QTableWidget;

namespace presets {

inline constexpr int kDumpRows = 32;
inline constexpr int kDumpColumns = 32;

class frmReadEEPresets : public QWidget {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::PresetDump;

    // Builds the heading row and disables the main window's "&Read Autopresets".
    explicit frmReadEEPresets(QWidget* parent = nullptr);
    ~frmReadEEPresets() override;

    // Reads and fills the table when a card is connected and the typed page is one of 0x00-0x7C,
    // moving the progress window's bar from row to row, 1 to 32 of 32.
    shell::Op readTable();

    QTableWidget* grTable() const { return m_grTable; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Resize();
    void setMenuEntryEnabled(bool enabled);

    QTableWidget* m_grTable = nullptr;
    bool m_read = false;
};

} // namespace presets
