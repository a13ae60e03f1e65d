#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>

namespace quenlo::player {

class AsyncLock;

// Held while a body runs under an AsyncLock; releasing it lets the next queued body start.
class AsyncLockGuard {
public:
    AsyncLockGuard() = default;
    explicit AsyncLockGuard(AsyncLock* lock) : m_lock(lock) {}
    AsyncLockGuard(AsyncLockGuard&& other) noexcept
        : m_lock(std::exchange(other.m_lock, nullptr)) {}
    AsyncLockGuard& operator=(AsyncLockGuard&& other) noexcept;
    ~AsyncLockGuard() { release(); }
    void release();

private:
    AsyncLock* m_lock = nullptr;
};

// A first-come-first-served mutual exclusion for coroutines on one thread (the UI worker). Not
// reentrant: a body that holds it and awaits lock() again waits for ever. Waiters are resumed from
// the event loop, never from inside the releasing body.
class AsyncLock {
public:
    struct Awaiter {
        AsyncLock& lock;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        AsyncLockGuard await_resume() noexcept { return AsyncLockGuard(&lock); }
    };

    // Resumes with the guard once every body queued earlier has released it.
    Awaiter lock() { return Awaiter{*this}; }
    bool isLocked() const { return m_locked; }

private:
    friend class AsyncLockGuard;
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

// The one lock that every Player of the process shares: initialisations and command bodies of all
// players run under it, in the order they were queued. UI worker only.
AsyncLock& playerLock();

}  // namespace quenlo::player
