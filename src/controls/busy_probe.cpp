#include "busy_probe.h"

#include <QCoreApplication>
#include <QEvent>

namespace controls {

namespace {

std::function<bool()>& probe() {
    static std::function<bool()> p;
    return p;
}

// Sits on the sliders whose repeat is a timer of their own: a tick while the program is busy is
// swallowed, so the slider waits for the next one.
class RepeatGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && programBusy()) return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void setBusyProbe(std::function<bool()> p) {
    probe() = std::move(p);
}

bool programBusy() {
    const auto& p = probe();
    return p && p();
}

void holdRepeatsWhileBusy(QObject* bar) {
    static RepeatGuard* guard = new RepeatGuard(QCoreApplication::instance());
    bar->installEventFilter(guard);
}

} // namespace controls
