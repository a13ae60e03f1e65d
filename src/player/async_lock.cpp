#include "player/async_lock.h"

#include "player/completion.h"

namespace quenlo::player {

AsyncLockGuard& AsyncLockGuard::operator=(AsyncLockGuard&& other) noexcept {
    if (this != &other) {
        release();
        m_lock = std::exchange(other.m_lock, nullptr);
    }
    return *this;
}

void AsyncLockGuard::release() {
    if (auto* lock = std::exchange(m_lock, nullptr)) lock->unlock();
}

bool AsyncLock::Awaiter::await_ready() const noexcept {
    if (lock.m_locked) return false;
    lock.m_locked = true;
    return true;
}

void AsyncLock::Awaiter::await_suspend(std::coroutine_handle<> waiter) {
    lock.m_waiters.push_back(waiter);
}

void AsyncLock::unlock() {
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // The lock passes straight to the next waiter, so no body queued later can overtake it.
    auto next = m_waiters.front();
    m_waiters.pop_front();
    postToUiWorker([next] { next.resume(); });
}

AsyncLock& playerLock() {
    static AsyncLock* lock = new AsyncLock;  // lives for the process, like the players it orders
    return *lock;
}

}  // namespace quenlo::player
