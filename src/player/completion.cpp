/*
 * Lets coroutines wait for a one-shot result, with or without a time limit. An Awaiter queues a
 * shared Waiter in the State; finish posts a resume for each queued one, and waitAtMost adds a
 * timer that may get there first. The resumed flag lets only the first of the two through.
 */
#include "player/completion.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace quenlo::player {

void postToUiWorker(std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

struct Completion::Awaiter {
    // Owned jointly, so the result can still be read after the Completion is destroyed.
    std::shared_ptr<State> state;
    std::optional<std::chrono::milliseconds> bound;
    std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) {
        waiter->handle = handle;
        state->waiters.push_back(waiter);
        if (bound) {
            QTimer::singleShot(*bound, QCoreApplication::instance(), [w = waiter] {
                // Resuming a coroutine twice is undefined, so the later of timer and completion
                // stops here.
                if (std::exchange(w->resumed, true)) return;
                w->handle.resume();
            });
        }
    }
    // Read at resume time: if complete() ran just before the timer fired, the answer is still
    // true.
    bool await_resume() const noexcept { return state->done; }
};

Completion::Completion() : m_state(std::make_shared<State>()) {}

void Completion::complete() {
    if (m_state->done) return;
    m_state->done = true;
    finish();
}

void Completion::fail(const QString& message) {
    if (m_state->done) return;
    m_state->done = true;
    m_state->failure = message;
    finish();
}

void Completion::finish() {
    auto waiters = std::move(m_state->waiters);
    m_state->waiters.clear();
    for (auto& w : waiters) {
        postToUiWorker([w] {
            if (std::exchange(w->resumed, true)) return;
            w->handle.resume();
        });
    }
}

// The awaiters are named locals: g++ 12 mishandles the lifetime of non-trivial temporaries in a
// co_await expression.
QCoro::Task<> Completion::wait() const {
    Awaiter awaiter{m_state, std::nullopt};
    co_await awaiter;
}

QCoro::Task<bool> Completion::waitAtMost(std::chrono::milliseconds bound) const {
    Awaiter awaiter{m_state, bound};
    const bool completed = co_await awaiter;
    co_return completed;
}

}  // namespace quenlo::player
