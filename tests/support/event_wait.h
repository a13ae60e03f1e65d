#pragma once

// The tests' one home for waiting on this thread's event loop and for running a task to its end.
// Every wait is bounded: a fault shows as a failed check naming what did not come, never as a
// test that hangs.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace quenlo::test {

// How long a test waits for something that comes within milliseconds when all is well.
inline constexpr std::chrono::milliseconds kWaitBound{5000};

// Runs this thread's event loop until `done` holds; false when `bound` ran out first. Callers
// fail with a message of their own (ASSERT_TRUE(spinUntil(...)) << "what did not come").
[[nodiscard]] inline bool spinUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds bound = kWaitBound) {
    const QDeadlineTimer deadline(bound);
    QTimer tick;  // wakes the wait below when nothing else arrives
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// As spinUntil, and a failure of the running test naming `what` when the bound ran out.
inline bool waitUntil(const std::function<bool()>& done, const char* what,
                      std::chrono::milliseconds bound = kWaitBound) {
    if (spinUntil(done, bound)) return true;
    ADD_FAILURE() << "timed out waiting for " << what;
    return false;
}

// As spinUntil, throwing std::runtime_error naming `what` when the bound ran out (for helpers
// that give a value and have none to give).
inline void spinOrThrow(const std::function<bool()>& done, const char* what,
                        std::chrono::milliseconds bound = kWaitBound) {
    if (!spinUntil(done, bound))
        throw std::runtime_error(std::string("timed out waiting for ") + what);
}

// Runs this thread's event loop for `time`, deleting what was left for deletion as it goes (for
// what must not happen meanwhile, or for pages that are to be gone before the next step).
inline void runLoopFor(std::chrono::milliseconds time) {
    (void)spinUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return false;
        },
        time);
}

// Runs a task to its end on this thread's event loop and gives its result, rethrowing its
// failure (QCoro::waitFor never returns when the task fails). A task that does not end within
// `bound` fails the running test and throws std::runtime_error.
template <class T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds bound = kWaitBound) {
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [](QCoro::Task<T> t, std::exception_ptr* e, bool* d) -> QCoro::Task<void> {
            try {
                co_await t;
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
        };
        auto running = wrapper(std::move(task), &error, &done);
        if (!waitUntil([&] { return done; }, "a task", bound))
            throw std::runtime_error("timed out waiting for a task");
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto wrapper = [](QCoro::Task<T> t, std::optional<T>* r, std::exception_ptr* e,
                          bool* d) -> QCoro::Task<void> {
            try {
                r->emplace(co_await t);
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
        };
        auto running = wrapper(std::move(task), &result, &error, &done);
        if (!waitUntil([&] { return done; }, "a task", bound))
            throw std::runtime_error("timed out waiting for a task");
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

}  // namespace quenlo::test
