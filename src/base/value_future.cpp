#include "base/value_future.h"

#include "base/worker_mailbox.h"

#include <QTimer>

namespace quenlo::base {

struct ValueFuture::State {
    mutable std::mutex mutex;
    bool done = false;
    Value value;
    std::exception_ptr error;
    std::vector<std::function<void(const ValueFuture&)>> continuations;
};

bool ValueFuture::isReady() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

bool ValueFuture::isFailed() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->done && m_state->error;
}

Value ValueFuture::result() const {
    std::lock_guard lock(m_state->mutex);
    if (m_state->error) std::rethrow_exception(m_state->error);
    return m_state->value;
}

std::exception_ptr ValueFuture::error() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->error;
}

void ValueFuture::then(std::function<void(const ValueFuture&)> fn) const {
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->done) {
            m_state->continuations.push_back(std::move(fn));
            return;
        }
    }
    fn(*this);
}

bool ValueFuture::Awaiter::await_ready() const noexcept {
    std::lock_guard lock(state->mutex);
    return state->done;
}

void ValueFuture::Awaiter::await_suspend(std::coroutine_handle<> handle) const {
    auto mailbox = Mailbox::current();
    ValueFuture(state).then(
        [mailbox, handle](const ValueFuture&) { mailbox->post([handle] { handle.resume(); }); });
}

Value ValueFuture::Awaiter::await_resume() const {
    return ValueFuture(state).result();
}

ValuePromise::ValuePromise() : m_state(std::make_shared<ValueFuture::State>()) {}

bool ValuePromise::settle(Value value, std::exception_ptr error) const {
    std::vector<std::function<void(const ValueFuture&)>> continuations;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->done) return false;
        m_state->done = true;
        m_state->value = std::move(value);
        m_state->error = std::move(error);
        continuations.swap(m_state->continuations);
    }
    for (auto& fn : continuations) fn(future());
    return true;
}

bool ValuePromise::resolve(Value value) const {
    return settle(std::move(value), nullptr);
}
bool ValuePromise::reject(std::exception_ptr error) const {
    return settle(Value(), std::move(error));
}

bool ValuePromise::isDone() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

Value futureValue(ValueFuture future) {
    return Value(HandlePtr(std::make_shared<FutureHandle>(std::move(future))));
}

std::optional<ValueFuture> asFuture(const Value& value) {
    if (!value.isHandle()) return std::nullopt;
    auto handle = std::dynamic_pointer_cast<const FutureHandle>(value.toHandle());
    if (!handle) return std::nullopt;
    return handle->future();
}

namespace {
QCoro::Task<> settleFromTask(QCoro::Task<Value> task, ValuePromise promise) {
    try {
        promise.resolve(co_await std::move(task));
    } catch (...) {
        promise.reject(std::current_exception());
    }
}
}  // namespace

ValueFuture futureOfTask(QCoro::Task<Value> task) {
    ValuePromise promise;
    settleFromTask(std::move(task), promise);
    return promise.future();
}

ReplyChannel ReplyChannel::open() {
    ValuePromise promise;
    auto port = SendPort::oneShot([promise](const Value& message) { promise.resolve(message); });
    return ReplyChannel{Value(HandlePtr(port)), promise.future()};
}

ValueFuture readyFuture(Value value) {
    ValuePromise promise;
    promise.resolve(std::move(value));
    return promise.future();
}

ValueFuture failedFuture(std::exception_ptr error) {
    ValuePromise promise;
    promise.reject(std::move(error));
    return promise.future();
}

ValueFuture withDeadline(const ValueFuture& future, std::chrono::milliseconds bound,
                         std::exception_ptr timedOut, std::function<void(const Value&)> late) {
    ValuePromise outcome;
    auto expired = std::make_shared<bool>(false);
    future.then([outcome, expired, late](const ValueFuture& f) {
        if (*expired) {
            if (!f.isFailed() && late) late(f.result());
            return;
        }
        if (f.isFailed())
            outcome.reject(f.error());
        else
            outcome.resolve(f.result());
    });
    if (!future.isReady())
        QTimer::singleShot(bound, [outcome, expired, timedOut] {
            if (outcome.reject(timedOut)) *expired = true;
        });
    return outcome.future();
}

}  // namespace quenlo::base
