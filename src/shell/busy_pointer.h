#pragma once

// The busy pointer: while a window's operation drops user input for longer than kBusyAfterMs, the
// pointer shows busy over the program's windows, so that a click that does nothing has a visible
// reason. The main loop's own card work drops none but in its loss path (its box and the second after
// it), where it holds input as an operation does.

#include <QObject>
#include <QTimer>

namespace shell {

class BusyPointer : public QObject {
public:
    static constexpr int kBusyAfterMs = 300;

    // Watches the input holds until it is destroyed.
    BusyPointer();
    ~BusyPointer() override;
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    void droppingBegan();
    void droppingEnded();
    void showBusy();
    // The hold is over once the event loop runs with no input held, or with an operation's box up (the
    // box waits for the user, not for the card).
    void endUnlessBusy();

    QTimer m_delay;
    bool m_shown = false;
};

} // namespace shell
