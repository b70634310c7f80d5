#pragma once

// What the device link asks of the windows when an exchange fails. The main window implements it;
// without an observer the link only changes the module state.

#include "link_task.h"

#include <QString>

namespace cardlink {

enum class LinkLostLook {
    Short, // Connect enabled, card controls hidden, the service menus left as they are
    Full,  // the same, and the card menus disabled
};

class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    // A message box with an OK button and the application's default title, over the program, awaited by
    // the exchange's loss path. It is shown even when the loss it tells of has just set the program ending.
    virtual LinkTask<void> showLinkMessage(QString text) = 0;
    // Close every window, the main window included (which ends the program).
    virtual void closeAllWindows() = 0;
    // Close every window except the main window.
    virtual void closeOtherWindows() = 0;
    virtual void applyLinkLostLook(LinkLostLook look) = 0;
};

} // namespace cardlink
