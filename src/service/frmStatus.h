#pragma once

// The card status window: what the card reports in one parameter block, shown at a glance. It reads
// the block once when it opens and again on "&Refresh"; it never writes to the card. A click on the
// DIP switch shows the switch legend for 20 s, a click on the card picture opens the pinout window,
// and File, "&Print" prints the window's image.

#include "clickable_label.h"
#include "link_task.h"
#include "operation.h"
#include "window_names.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <array>

class QAction;
class QFrame;
class QGroupBox;
class QPushButton;
class QTableWidget;
class QTimer;
class ucSwitchD10;

namespace service {

// A round indicator with a solid fill, its colour given as &HBBGGRR.
class LedShape : public QWidget {
    Q_OBJECT
public:
    // Named on the accessibility bus by its caption and its state ("Diagnostics: red").
    LedShape(quint32 fill, const QString& caption, QWidget* parent = nullptr);
    quint32 fillColor() const { return m_fill; }
    void setFillColor(quint32 fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nameByState();

    quint32 m_fill;
    QString m_caption;
};

// The message of a print error in this window; the error number and its description follow.
inline constexpr char kStatusPrintError[] = "Error number ";
// A read that brought no whole parameter block.
inline constexpr char kMsgStatusNotRead[] =
    "The card status could not be read completely from the card. Its values are not shown.";
// How long the switch legend stays (ms), and the pause before "&Refresh" comes back.
inline constexpr int kLegendShownMs = 20000;
inline constexpr int kRefreshSettleMs = 100;

class frmStatus : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::Status;

    // Builds the window as designed; it talks to the card only in Form_Load().
    explicit frmStatus(QWidget* parent = nullptr);

    // The opening: reads the block and shows everything, choosing the pictures and which of the
    // error indicators a one-fibre card has. Runs once, after the registry has shown the window.
    shell::Op Form_Load();
    // Reads a new block and refreshes the fields; the pictures, the firmware text and which
    // indicators are shown stay as the opening left them.
    cardlink::LinkTask<void> Show_Status();

    shell::Op cmdRefresh_Click();
    void imCard_Click();
    shell::Op mnuPrintStatusDigCard_Click();

    int CardWord() const { return m_cardWord; }
    int OneFiber() const { return m_oneFiber; }
    QTimer* legendTimer() const { return Timer1; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(QWidget* client);
    void buildLeds(QWidget* client);
    void buildGrid(QWidget* client);
    void buildMenu();
    // Reads the block into CardParams and shows it; false when it was incomplete. Step 3 and the
    // visibility of the error indicators only when opening.
    cardlink::LinkTask<bool> readAndShow(bool opening);
    void showIncomplete(bool opening);
    void ucSwitchDig2_Click();
    void Timer1_Timer();
    void picTipSw2_Click();

    int m_cardWord = 0;
    int m_oneFiber = 0;
    bool m_loaded = false;

    QLabel* lblName = nullptr;
    controls::ClickableLabel* imCard = nullptr;
    QLabel* lblDescr = nullptr;
    QLabel* lblOpticType = nullptr;
    ucSwitchD10* ucSwitchDig2 = nullptr;
    controls::ClickableLabel* picTipSw2 = nullptr;
    QGroupBox* frLEDs = nullptr;
    std::array<LedShape*, 9> shpLed{};
    std::array<QLabel*, 9> lblL1{};
    QTableWidget* grPar = nullptr;
    QFrame* SSFrame1 = nullptr;
    QLabel* lblFWVersion = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace service
