#pragma once

#include "link_observer.h"

// Counts the link's failure reactions (closing every window, a link-lost look).
class CountingObserver : public cardlink::LinkObserver {
public:
    int failures = 0;
    cardlink::LinkTask<void> showLinkMessage(QString) override { co_return; }
    void closeAllWindows() override { ++failures; }
    void closeOtherWindows() override {}
    void applyLinkLostLook(cardlink::LinkLostLook) override { ++failures; }
};
