#pragma once

// The `JSTimer` script class and the timer globals built on it in script code: setTimeout,
// clearTimeout, setInterval, clearInterval.

#include "script/api_class.h"

namespace quenlo::script {

// Evaluates the timer class source and hands it the handlers "new", "delay", "clear" (plain host
// functions; the timers run on the script host worker's loop), then evaluates the globals source
// and calls it once with the host's logger for failing callbacks. UI worker.
QCoro::Task<void> installTimerApi(HostEvaluator evaluate);

}  // namespace quenlo::script
