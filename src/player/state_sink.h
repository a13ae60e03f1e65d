#pragma once

#include "base/app_log.h"
#include "player/completion.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quenlo::player {

// Cancels a stream listener when destroyed (or on cancel()). Movable, not copyable.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    ~Subscription() { cancel(); }
    void cancel() {
        if (auto c = std::exchange(m_cancel, {})) c();
    }

private:
    std::function<void()> m_cancel;
};

// A broadcast sink of one state field: a value added reaches, from the event loop, the listeners
// that were subscribed when it was added; late listeners get no replay. Closing it delivers the end
// to every listener. A listener that throws is logged and the others still get the value (or the
// end). UI worker only.
template <class T>
class StateSink {
public:
    using Equal = std::function<bool(const T&, const T&)>;

    bool isClosed() const { return m_core->closed; }

    // Ignored once closed.
    void add(const T& value) {
        if (m_core->closed) return;
        auto targets = m_core->listeners;  // listeners subscribed now; delivered later
        postToUiWorker([targets = std::move(targets), value] {
            for (const auto& l : targets) guarded([&] { l->deliver(value); });
        });
    }

    // Closes the sink and resumes once every listener has received the end.
    QCoro::Task<> close() {
        if (!m_core->closed) {
            m_core->closed = true;
            auto targets = std::exchange(m_core->listeners, {});
            postToUiWorker([targets = std::move(targets)] {
                for (const auto& l : targets) guarded([&] { l->finish(); });
            });
        }
        co_await YieldToEventLoop{};
    }

    // Listens with per-listener de-duplication: a value equal (by `equal`) to the last one this
    // listener received is dropped; without `equal` every value is delivered.
    Subscription listen(std::function<void(const T&)> onValue, Equal equal = {},
                        std::function<void()> onDone = {}) {
        auto listener = std::make_shared<Listener>();
        listener->onValue = std::move(onValue);
        listener->onDone = std::move(onDone);
        listener->equal = std::move(equal);
        if (m_core->closed) {
            postToUiWorker([listener] { listener->finish(); });
        } else {
            m_core->listeners.push_back(listener);
        }
        std::weak_ptr<Core> core = m_core;
        std::weak_ptr<Listener> weak = listener;
        return Subscription([core, weak] {
            auto l = weak.lock();
            if (!l) return;
            l->cancelled = true;
            if (auto c = core.lock()) std::erase(c->listeners, l);
        });
    }

private:
    template <class Fn>
    static void guarded(const Fn& fn) {
        try {
            fn();
        } catch (...) {
            base::logError(QStringLiteral("State listener failed: ") +
                           base::describeCurrentException());
        }
    }

    struct Listener {
        std::function<void(const T&)> onValue;
        std::function<void()> onDone;
        Equal equal;
        std::optional<T> last;
        bool cancelled = false;

        void deliver(const T& value) {
            if (cancelled) return;
            if (equal && last && equal(*last, value)) return;
            last = value;
            if (onValue) onValue(value);
        }
        void finish() {
            if (std::exchange(cancelled, true)) return;
            if (onDone) onDone();
        }
    };
    struct Core {
        bool closed = false;
        std::vector<std::shared_ptr<Listener>> listeners;
    };
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

// A de-duplicated view of a sink, as the player's streams hand it out.
template <class T>
class StateStream {
public:
    using Equal = typename StateSink<T>::Equal;
    StateStream(StateSink<T>& sink, Equal equal) : m_sink(&sink), m_equal(std::move(equal)) {}

    Subscription listen(std::function<void(const T&)> onValue,
                        std::function<void()> onDone = {}) const {
        return m_sink->listen(std::move(onValue), m_equal, std::move(onDone));
    }

private:
    StateSink<T>* m_sink;
    Equal m_equal;
};

}  // namespace quenlo::player
