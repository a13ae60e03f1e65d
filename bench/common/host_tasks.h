#pragma once

// What the script host benchmarks share: running a task to its end on this thread's event loop,
// which plays the UI worker.

#include "base/value_future.h"

#include <QCoreApplication>
#include <QCoroTask>

namespace quenlo::bench {

inline base::Value finish(QCoro::Task<base::Value> task) {
    const base::ValueFuture future = base::futureOfTask(std::move(task));
    while (!future.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return future.result();
}

inline void finishVoid(QCoro::Task<void> task) {
    auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<base::Value> {
        co_await std::move(t);
        co_return base::Value();
    };
    finish(wrapped(std::move(task)));
}

}  // namespace quenlo::bench
