#pragma once

// The `JSFile` script class over ScriptFile: files of the script's own inside the files root.

#include "script/api_class.h"

namespace quenlo::script {

// Evaluates the class source in the script host and hands it the thirteen handlers "new", "path",
// "open", "read", "shared", "write", "flush", "size", "exist", "close", "move", "copy", "delete"
// (plain host functions run in the script host worker, against that worker's files base). UI
// worker.
QCoro::Task<void> installFileApi(HostEvaluator evaluate);

}  // namespace quenlo::script
