#pragma once

// A card exchange written once, as a coroutine (device_link.h), awaited by a window's operation or by the
// main loop's own work (the keep-alive, the Check Sync cycle): each pause and reply wait suspends the
// coroutine, and a timer or the port's data resume it from the program's event loop. No loop is nested.
//
// LinkTask is the coroutine's handle. It starts at once, as it is called, and runs until it suspends or
// ends; a coroutine that awaits another resumes when that one ends. Destroying an unfinished task ends
// it where it stands (its frame's objects are destroyed, its timers with them). Asking the result of a
// task that has not ended is a fault of the program, not a state to go on from: it ends the program
// with a message.

// moc does not parse the coroutine headers; nothing here is its business.
#ifndef Q_MOC_RUN

#include <QtGlobal>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace cardlink {

template <typename T> class LinkTask;

namespace detail {

struct TaskPromiseBase {
    std::coroutine_handle<> continuation; // the coroutine that awaits this one
    std::function<void()> ended;          // told when a task nobody awaits has ended
    std::exception_ptr error;

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
            TaskPromiseBase& promise = self.promise();
            if (promise.continuation) return promise.continuation;
            // Taken out first: whoever is told may destroy this task.
            if (std::function<void()> told = std::move(promise.ended)) told();
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

} // namespace detail

// What every task's handle does, whatever its result.
template <typename Promise> class TaskHandle {
public:
    TaskHandle(TaskHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    TaskHandle& operator=(TaskHandle&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~TaskHandle() { reset(); }

    bool done() const { return !m_handle || m_handle.done(); }
    // Tells ended once the task has ended (at once when it already has). For a task nobody awaits.
    void whenEnded(std::function<void()> ended) {
        if (done()) {
            ended();
            return;
        }
        m_handle.promise().ended = std::move(ended);
    }
    // The exception an ended task ended with (none: it returned).
    std::exception_ptr endedWith() const { return done() && m_handle ? m_handle.promise().error : nullptr; }
    // Ends the task where it stands.
    void reset() {
        if (m_handle) std::exchange(m_handle, {}).destroy();
    }

    bool await_ready() const noexcept { return done(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { m_handle.promise().continuation = awaiting; }

protected:
    TaskHandle() = default;
    explicit TaskHandle(std::coroutine_handle<Promise> handle) : m_handle(handle) {}
    // An exception the ended task ended with is thrown again.
    Promise& endedPromise() {
        if (!m_handle || !m_handle.done()) qFatal("The result of a card task was asked for before it ended.");
        if (m_handle.promise().error) std::rethrow_exception(m_handle.promise().error);
        return m_handle.promise();
    }

private:
    std::coroutine_handle<Promise> m_handle;
};

template <typename T> struct TaskPromise : detail::TaskPromiseBase {
    std::optional<T> value;
    LinkTask<T> get_return_object();
    void return_value(T v) { value = std::move(v); }
};

template <> struct TaskPromise<void> : detail::TaskPromiseBase {
    LinkTask<void> get_return_object();
    void return_void() {}
};

template <typename T> class [[nodiscard]] LinkTask : public TaskHandle<TaskPromise<T>> {
public:
    using promise_type = TaskPromise<T>;
    LinkTask() = default;
    explicit LinkTask(std::coroutine_handle<promise_type> handle) : TaskHandle<promise_type>(handle) {}

    // The result of an ended task.
    T result() {
        if constexpr (!std::is_void_v<T>) return std::move(*this->endedPromise().value);
        else this->endedPromise();
    }
    T await_resume() { return result(); }
};

template <typename T> LinkTask<T> TaskPromise<T>::get_return_object() {
    return LinkTask<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline LinkTask<void> TaskPromise<void>::get_return_object() {
    return LinkTask<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

} // namespace cardlink

#endif // Q_MOC_RUN
