#include "busy_probe.h"

#include <QCoreApplication>
#include <QEvent>

namespace controls {

namespace {

std::function<bool(const QObject*)>& probe() {
    static std::function<bool(const QObject*)> p;
    return p;
}

// Sits on the sliders whose repeat is a timer of their own: a tick while the program is busy is
// swallowed, so the slider waits for the next one.
class RepeatGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && programBusy(watched)) return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void setBusyProbe(std::function<bool(const QObject*)> p) {
    probe() = std::move(p);
}

bool programBusy(const QObject* control) {
    const auto& p = probe();
    return p && p(control);
}

void holdRepeatsWhileBusy(QObject* bar) {
    static RepeatGuard* guard = new RepeatGuard(QCoreApplication::instance());
    bar->installEventFilter(guard);
}

} // namespace controls
