#pragma once

// The `JSProxyStream` script class over ScriptProxyStream.

#include "script/api_class.h"

namespace quenlo::script {

// Evaluates the class source in the script host and hands it the handler table "new", "head",
// "write", "done", "error" (plain host functions run in the script host worker). UI worker.
QCoro::Task<void> installProxyStreamApi(HostEvaluator evaluate);

}  // namespace quenlo::script
