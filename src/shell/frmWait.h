#pragma once

// The progress window: a progress bar that long card operations drive while they run. It centres
// itself when it loads; its bar runs from 0 to 32 as designed. The caller sets the bar's range to the
// steps it counts, then its values, and closes the window at the end.

#include "window_names.h"
#include <QDialog>

class QProgressBar;

namespace shell {

// The notice a window shows beside the progress window while the card memory or the monitor data are
// written.
inline constexpr char kNoticeLoading[] = "Loading. Wait a minute...";

class frmWait : public QDialog {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::Wait;

    explicit frmWait(QWidget* parent = nullptr);

    QProgressBar* ProgBar() const { return m_progBar; }

private:
    QProgressBar* m_progBar;
};

// Shows the progress window (made when it is not loaded) and brings it to the front.
frmWait* showWaitWindow();
// The progress window when it is loaded.
frmWait* waitWindow();
// Closes it when it is loaded.
void closeWaitWindow();

} // namespace shell
