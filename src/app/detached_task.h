#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace quenlo::app {

// Lets a task run on without anyone awaiting it: a failure is caught and logged at level error
// (prefixed with `what`), never thrown out of the coroutine. Thread: the task's own.
void runDetached(QCoro::Task<void> task, QString what);

}  // namespace quenlo::app
