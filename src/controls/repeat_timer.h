#pragma once

// The timer behind a held arrow. The controls use it through this interface so that a test can
// put in a timer it runs itself and check the repeat schedule without waiting.

#include <QPointer>

#include <functional>

class QObject;
class QTimer;

namespace controls {

class RepeatTimer {
public:
    virtual ~RepeatTimer() = default;

    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    // On: the next tick comes one interval from now. Off: no tick until it is switched on again.
    virtual void setEnabled(bool on) = 0;
    virtual bool isEnabled() const = 0;

    // Called at every tick.
    std::function<void()> onTick;
};

// The real timer: a QTimer child of owner, named name.
class QtRepeatTimer : public RepeatTimer {
public:
    QtRepeatTimer(QObject* owner, const char* name);
    ~QtRepeatTimer() override;

    void setInterval(int ms) override;
    int interval() const override;
    void setEnabled(bool on) override;
    bool isEnabled() const override;

private:
    QPointer<QTimer> m_timer;
};

} // namespace controls
