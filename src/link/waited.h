#pragma once

// What a wait leaves: its result, and whether the code that waited may go on.
//
// Every wait a window's code makes (a card procedure, a pause, a box, a modal window) runs events, so
// the window that code belongs to may close meanwhile (the link's error paths close every window). Each
// such wait answers with a Waited, and the code asks it before it goes on:
//
//     const auto reply = link.ReadRegistersWaiting(selector, n);
//     if (!reply.windowOpen()) return;
//     use(reply->data);
//
// The compiler sees that no answer is dropped unlooked-at: the type and windowOpen() are [[nodiscard]],
// and every build makes an unused result an error (-Werror=unused-result), so ignoring a wait's answer,
// or asking it as a bare statement (reply.windowOpen();), does not compile. The run sees the rest and
// reports it as a broken rule (held_waits.h): an answer destroyed without having been asked, and a
// result taken from one before it was asked. A wait that is its handler's last step says so
// (lastStep()).
//
// A helper that waits (not a handler itself) returns the answer of the wait it ended with, handed on
// (map, handOn), so that its caller has an answer to ask, and the compiler sees that it does.
//
// The window is the one whose hold answers for the wait (held_waits.h: the hold taken last at the
// waiting code's own nesting level). A wait of one of the program's own scopes (ProgramScope: start-up,
// the main loop's service) has no window: windowOpen() answers whether the program is not ending, and
// its answer needs no asking, as neither does that of a wait nothing answered for (that is reported as
// it begins).

#include <QObject>
#include <QPointer>

#include <type_traits>
#include <utility>

namespace cardlink {

template <typename T> class Waited;

// The part of every answer that does not depend on the result.
class WaitAnswer {
public:
    // Whether the window whose hold answered for the wait is still open (in a program scope: whether
    // the program is not ending). Asks the answer.
    [[nodiscard]] bool windowOpen() const;
    // Asks the answer where the wait is the last step of its handler: nothing follows it but the
    // handler's end.
    void lastStep() const;

    WaitAnswer(const WaitAnswer&) = delete;
    WaitAnswer& operator=(const WaitAnswer&) = delete;
    WaitAnswer& operator=(WaitAnswer&&) = delete;

protected:
    // what names the wait ("the card procedure ReadRegisters", "a message box"). Made as the wait ends,
    // at the waiting code's level: it takes the hold that answers there.
    explicit WaitAnswer(const char* what);
    // Takes over other's question: other needs no asking any more.
    WaitAnswer(WaitAnswer&& other) noexcept;
    // The same, handed on to a caller (map): asked or not before, it is to be asked again.
    struct HandedOn {};
    WaitAnswer(WaitAnswer&& other, HandedOn) noexcept;
    ~WaitAnswer();

    // Called before the result is handed out: reports a result taken before the answer was asked.
    void resultTaken() const;

private:
    const char* m_what;
    QPointer<const QObject> m_window;
    bool m_byWindow;      // a window's hold answered for the wait
    mutable bool m_asked; // or nobody needs to ask
};

template <typename T> class [[nodiscard]] Waited : public WaitAnswer {
public:
    Waited(const char* what, T result) : WaitAnswer(what), m_result(std::move(result)) {}
    Waited(Waited&&) noexcept = default;

    // The wait's result; ask the answer first.
    const T& value() const {
        resultTaken();
        return m_result;
    }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }

    // The same answer with the result f makes of this one: a helper that waits hands its caller the
    // question along with its own result. The caller is to ask it, whether or not the helper did; this
    // answer needs no asking afterwards. An f that makes nothing hands on a Waited<void>.
    template <typename F> auto map(F f) && {
        using U = std::invoke_result_t<F, const T&>;
        if constexpr (std::is_void_v<U>) {
            f(std::as_const(m_result));
            return Waited<void>(std::move(*this), HandedOn{});
        } else {
            U made = f(std::as_const(m_result));
            return Waited<U>(std::move(*this), std::move(made));
        }
    }
    // The same answer, handed on to a caller as it is (see map).
    Waited handOn() && {
        T result = std::move(m_result);
        return Waited(std::move(*this), std::move(result));
    }

private:
    template <typename> friend class Waited;
    Waited(WaitAnswer&& answer, T result)
        : WaitAnswer(std::move(answer), HandedOn{}), m_result(std::move(result)) {}

    T m_result;
};

template <> class [[nodiscard]] Waited<void> : public WaitAnswer {
public:
    explicit Waited(const char* what) : WaitAnswer(what) {}
    Waited(Waited&&) noexcept = default;

    // The same answer with a result f makes (see Waited<T>::map).
    template <typename F> auto map(F f) && {
        using U = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<U>) {
            f();
            return Waited<void>(std::move(*this), HandedOn{});
        } else {
            return Waited<U>(std::move(*this), f());
        }
    }
    // The same answer, handed on to a caller as it is (see Waited<T>::map).
    Waited handOn() && { return Waited(std::move(*this), HandedOn{}); }

private:
    template <typename> friend class Waited;
    Waited(WaitAnswer&& answer, HandedOn) : WaitAnswer(std::move(answer), HandedOn{}) {}
};

} // namespace cardlink
