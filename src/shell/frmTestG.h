#pragma once

// The gray-bar window: a borderless stripe whose picture impicT is stretched to the window's width.
// It takes no clicks; its opener or Esc in frmTest closes it.

#include "window_names.h"
#include <QWidget>

class QLabel;

namespace shell {

class frmTestG : public QWidget {
    Q_OBJECT
public:
    static constexpr const auto& kName = shell::windows::GreyBars;

    explicit frmTestG(QWidget* parent = nullptr);

    // Loads a picture file into impicT; a file that cannot be read leaves the picture empty.
    void loadPicture(const QString& path);
    QLabel* impicT() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_picture;
};

} // namespace shell
