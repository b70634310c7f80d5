#pragma once

// The phase pattern window: alternating one-pixel white and black columns, on which the digitiser's
// sampling phase is adjusted. A double click, Space or a click moves it between its stripe (or its
// place beside the console) and the full screen, or closes it, by PhaseBarState and AllBarsMode;
// Esc closes every test-pattern window.

#include "test_bars.h"
#include "window_names.h"

#include <QWidget>

namespace shell {

class frmTest : public QWidget {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::TestBar;

    explicit frmTest(QWidget* parent = nullptr);

    // Top 0, Left 0, the screen's height and width.
    void fullScreen();
    // Back to TestBarTop and TestBarHeight (Left and Width stay).
    void backToStripe();
    // The height of the frame the window had when it was stacked as a stripe. Full screen it has
    // none, and coming back the desktop may add it again only later: the stripe is sized by this one.
    void rememberStripeFrame(int height) { m_stripeFrame = height; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void apply(PhaseBarInput input);
    void escape();

    QImage m_pattern;
    int m_stripeFrame = 0;
};

} // namespace shell
