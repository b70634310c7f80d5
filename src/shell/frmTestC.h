#pragma once

// The colour-bar window: a borderless stripe whose picture imPicT (colour or gray bars) is stretched
// to the window's width. A click closes it or not, by ColorBarState and where it lands.

#include "test_bars.h"
#include "window_names.h"

#include <QWidget>

class QLabel;

namespace shell {

class frmTestC : public QWidget {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::ColourBars;

    explicit frmTestC(QWidget* parent = nullptr);

    // Loads a picture file into imPicT; a file that cannot be read leaves the picture empty.
    void loadPicture(const QString& path);
    QLabel* imPicT() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void released(ColorBarPlace place);
    QLabel* m_picture;
};

} // namespace shell
