/*
 * Swallows timer events on guarded bars while a device link exists and its exchange runs, so the
 * bar's repeat waits for a later tick. One guard, parented to the application and made on first
 * use, serves every bar.
 */
#include "exchange_repeat_guard.h"

#include "device_link.h"

#include <QCoreApplication>
#include <QEvent>

namespace controls {

namespace {

class RepeatGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && cardlink::hasDeviceLink() &&
            cardlink::deviceLink().exchangeRunning())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void holdRepeatsDuringExchanges(QObject* bar) {
    static RepeatGuard* guard = new RepeatGuard(QCoreApplication::instance());
    bar->installEventFilter(guard);
}

} // namespace controls
