#pragma once

// The editor of the Omron laser driver: its 98-bit configuration stream (omron_stream.h) on five
// tabs, one grid row per element of the bit-field array ucBitsField1 (omron_rows.h), with the
// numbers of tab 1 and a current box and bar per channel code beside the rows. Read fills the
// elements from the card, Load writes the 13 bytes and checks them by reading back, Default
// Settings shows the built-in configuration without writing it.
//
// The elements are the only store of the stream: the byte elements hold the 13 bytes, the field
// elements repeat their bits, and every handler keeps the two in step. Setting a bar's position or
// a box's text by program runs that control's handler at once, nested, and only when the value
// changes; the chains this makes end after one nested level.

#include "laser_editor.h"
#include "omron_stream.h"
#include "window_names.h"

#include <QHash>

#include <array>

class HScrollBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class ucBitsField;
class ucBitsFieldArray;

namespace laser {

// The window's own message and pauses (the texts and pauses it shares are in laser_editor.h).
namespace omron {
inline constexpr char kMsgReapplyPower[] = "Reapply power of this card to reset the LASER";
inline constexpr int kPowerMessageDelayMs = 2000;
inline constexpr int kDefaultSettleMs = 200;
} // namespace omron

class frmLaserOmron : public LaserEditor {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::LaserOmron;

    // Loads the window: builds the five tabs with every element at 0, enables Read and Load only
    // when a card is connected and restores the stored position. It talks to the card only in its
    // opening read (readCardOnOpening): with a card, the stream (or the default configuration when the
    // card has none or sends no complete stream) and the serial number.
    explicit frmLaserOmron(QWidget* parent = nullptr);
    ~frmLaserOmron() override;

    // Spreads the stream the settings hold over the elements and refreshes every row. Settings
    // shorter than the stream change nothing and give false.
    bool SetToTable(const QByteArray& settings) override;

    // The element handler: folds element Index into its byte element and refreshes the numbers that
    // depend on it. Runs for a click on a bit box and after the elements were set by program.
    void ucBitsField1_ClickBit(int Index);

    shell::Op cmdLoad_Click();
    shell::Op mnuLoad_Click();
    shell::Op cmdDefault_Click();
    // Default Settings' steps: the default stream shown, and the buttons back after its pause.
    cardlink::LinkTask<void> showDefaults();

    ucBitsField* element(int k) const;
    // The stream as the byte elements hold it.
    Stream stream() const;

protected:
    // Default Settings, Load and Read.
    void setButtonsEnabled(bool enabled) override;
    // The window shows first: the input the platform held back meanwhile is dropped. With a card, Read
    // and Load are enabled as the opening read begins.
    cardlink::LinkTask<bool> beginOpeningRead() override;
    // Settings without a complete stream, or of a blank driver, show the defaults as Default Settings
    // does.
    cardlink::LinkTask<void> showOpeningSettings(cardlink::ReadReply settings) override;

private:
    void buildTopRow(QWidget* client);
    void LoadFr0();
    void LoadFr1();
    void LoadFr2();
    void LoadFr3();
    void LoadFr4();
    void buildTab(int t);
    void buildCompanion(QTableWidget* grid, int k);

    // Writes a stream into all 52 elements (without raising ClickBit).
    void showStream(const Stream& s);
    // Brings the number display of a code up to date with the elements.
    void refreshCode(Code code);
    // The current controls' handlers, for code (Imax0 .. Imin3).
    void currentBarMoved(Code code);
    void currentBoxChanged(Code code);
    void placeCode(Code code, int value);

    template <typename T> T* add(T* widget, const QString& name) {
        widget->setObjectName(name);
        return widget;
    }

    ucBitsFieldArray* m_elements = nullptr;
    QTabWidget* TabStrip1 = nullptr;
    std::array<QTableWidget*, 5> m_grids{};
    QPushButton* cmdDefault = nullptr;
    QLabel* lblCSerN = nullptr;
    // The number boxes and bars by code (the bars only for the current codes).
    QHash<int, QLineEdit*> m_codeBoxes;
    QHash<int, HScrollBar*> m_bars;
};

} // namespace laser
