#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenlo::player {

// Runs `work` on the UI worker's event loop, after the work already posted. Any thread. Dropped
// when the application object is gone.
void postToUiWorker(std::function<void()> work);

// Awaitable that lets other pending work of the event loop run once before the coroutine goes on.
struct YieldToEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        postToUiWorker([waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}
};

// A one-shot completion: pending until it succeeds or fails, once; later calls change nothing.
// Waiters are resumed from the event loop. UI worker only.
class Completion {
public:
    Completion();

    bool isCompleted() const { return m_state->done; }
    bool succeeded() const { return m_state->done && !m_state->failure; }
    // The failure text once it failed.
    const std::optional<QString>& failure() const { return m_state->failure; }

    void complete();
    void fail(const QString& message);

    // Resumes once it succeeded or failed (at once when it already has).
    QCoro::Task<> wait() const;
    // As wait(), but resumes after `bound` at the latest; true when it completed in time.
    QCoro::Task<bool> waitAtMost(std::chrono::milliseconds bound) const;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool resumed = false;
    };
    struct State {
        bool done = false;
        std::optional<QString> failure;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };
    struct Awaiter;
    void finish();

    // Shared with the awaiters, which may outlive a moved-from or destroyed owner.
    std::shared_ptr<State> m_state;
};

}  // namespace quenlo::player
