#pragma once

#include "base/value.h"

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quenlo::base {

// A result still to come: completes once, with a Value or with an exception. Any thread may
// complete it or attach a continuation, but a future that holds values of one worker (engine
// references) stays on that worker. Copies share the one result.
class ValueFuture {
public:
    struct State;

    bool isReady() const;
    bool isFailed() const;
    // The value, or rethrows the failure. Only once ready.
    Value result() const;
    std::exception_ptr error() const;

    // Runs fn on the completing thread once the future completes, or at once when it has.
    void then(std::function<void(const ValueFuture&)> fn) const;

    // co_await in a QCoro coroutine: resumes on the awaiting thread, through its event loop, never
    // inside the call that completed the future.
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) const;
        Value await_resume() const;
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

    bool sameAs(const ValueFuture& other) const { return m_state == other.m_state; }

private:
    friend class ValuePromise;
    explicit ValueFuture(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

// The completing side of a ValueFuture. Only the first resolve or reject counts.
class ValuePromise {
public:
    ValuePromise();
    ValueFuture future() const { return ValueFuture(m_state); }
    // False when the future had completed already.
    bool resolve(Value value) const;
    bool reject(std::exception_ptr error) const;
    bool isDone() const;

private:
    bool settle(Value value, std::exception_ptr error) const;
    std::shared_ptr<ValueFuture::State> m_state;
};

// A future inside a Value (a script promise's host side, a reply still to come).
class FutureHandle : public Handle {
public:
    explicit FutureHandle(ValueFuture future) : m_future(std::move(future)) {}
    QString kind() const override { return QStringLiteral("future"); }
    const ValueFuture& future() const { return m_future; }

private:
    ValueFuture m_future;
};

Value futureValue(ValueFuture future);
std::optional<ValueFuture> asFuture(const Value& value);

// Runs a coroutine and hands back its outcome as a future (the task is started at once).
ValueFuture futureOfTask(QCoro::Task<Value> task);
// A future that has completed already.
ValueFuture readyFuture(Value value);
ValueFuture failedFuture(std::exception_ptr error);

// The future's outcome, or the failure `timedOut` when it has not come within `bound` (a timer on
// the calling thread's event loop). A value that comes later is handed to `late` (when given), so
// that what it holds can be released.
ValueFuture withDeadline(const ValueFuture& future, std::chrono::milliseconds bound,
                         std::exception_ptr timedOut, std::function<void(const Value&)> late);

// A one-shot reply port: `port` (a SendPort value) goes into a request; `reply` completes, on the
// thread that opened it, with the first message sent to it. Later messages are dropped.
struct ReplyChannel {
    Value port;
    ValueFuture reply;
    static ReplyChannel open();
};

}  // namespace quenlo::base
