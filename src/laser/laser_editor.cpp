#include "laser_editor.h"

#include "dialogs.h"

#include <QPushButton>

namespace laser {

void runOrRefuse(QWidget* window, const QPushButton* button, const std::function<void()>& command) {
    if (button->isEnabled())
        command();
    else
        shell::showMessage(QString::fromLatin1(kMsgNoUsbConnection), shell::MsgButtons::Ok, {},
                           shell::MsgIcon::None, window);
}

} // namespace laser
