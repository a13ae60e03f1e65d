#pragma once

// A load that its owner may call off: whoever awaits it gets the value, or none at once when it
// is cancelled, never a value that arrived after the cancel. The computation itself runs on to its
// end and its value is dropped. UI worker (the thread that started it).

#include "base/app_log.h"
#include "base/value_future.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quenlo::runtime {

template <class T>
class CancelableLoad {
public:
    // Starts the computation at once. `onCancel` runs once when the load is cancelled before its
    // end. A failing computation is logged at error level and gives none.
    static std::shared_ptr<CancelableLoad> start(QCoro::Task<std::optional<T>> computation,
                                                 std::function<void()> onCancel = {}) {
        auto load = std::shared_ptr<CancelableLoad>(new CancelableLoad(std::move(onCancel)));
        run(load, std::move(computation));  // goes on by itself; it holds the load weakly
        return load;
    }

    void cancel() {
        if (m_settled.isDone()) return;
        m_cancelled = true;
        if (m_onCancel) m_onCancel();
        m_settled.resolve(base::Value());
    }
    bool isCancelled() const { return m_cancelled; }
    bool isDone() const { return m_settled.isDone(); }

    // The value, or none when cancelled (also when cancelled while this waits) or failed.
    static QCoro::Task<std::optional<T>> result(std::shared_ptr<CancelableLoad> load) {
        const base::ValueFuture settled = load->m_settled.future();
        co_await settled;
        co_return load->m_cancelled ? std::nullopt : load->m_value;
    }

private:
    explicit CancelableLoad(std::function<void()> onCancel) : m_onCancel(std::move(onCancel)) {}

    static QCoro::Task<void> run(std::weak_ptr<CancelableLoad> weak,
                                 QCoro::Task<std::optional<T>> computation) {
        std::optional<T> value;
        try {
            value = co_await computation;
        } catch (...) {
            base::logError(base::describeCurrentException());
        }
        const std::shared_ptr<CancelableLoad> load = weak.lock();
        if (!load || load->m_settled.isDone()) co_return;
        load->m_value = std::move(value);
        load->m_settled.resolve(base::Value());
    }

    std::optional<T> m_value;
    bool m_cancelled = false;
    base::ValuePromise m_settled;  // resolved once: at the end or at the cancel
    std::function<void()> m_onCancel;
};

template <class T>
QCoro::Task<std::optional<T>> awaitCancelable(std::shared_ptr<CancelableLoad<T>> load) {
    return CancelableLoad<T>::result(std::move(load));
}

}  // namespace quenlo::runtime
