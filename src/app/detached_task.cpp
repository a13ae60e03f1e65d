#include "app/detached_task.h"

#include "base/app_log.h"

namespace quenlo::app {

namespace {
QCoro::Task<void> awaitLogged(QCoro::Task<void> task, QString what) {
    try {
        co_await task;
    } catch (...) {
        base::logError(what + QStringLiteral(": ") + base::describeCurrentException());
    }
}
}  // namespace

void runDetached(QCoro::Task<void> task, QString what) {
    // The wrapper's own task may be dropped: QCoro keeps a started coroutine alive until it ends.
    awaitLogged(std::move(task), std::move(what));
}

}  // namespace quenlo::app
