#pragma once

// The small script globals: `evalX`, `verX`, `clipboard`, `openUrl`, and the UI worker's asset
// port through which the script host reads the app's bundled assets.

#include "base/value.h"
#include "base/worker_mailbox.h"
#include "script/script_host.h"
#include "script/script_ui_sink.h"

#include <QCoroTask>

#include <memory>

namespace quenlo::script {

// The version text that `verX` reports.
inline constexpr char kScriptApiVersion[] = "open_1.1.2";

// Each installer sets its global through the globalSetter; UI worker.
//
// evalX(address, name, module): a plain host function run in the script host: loads the text
// with `loader` (which it carries into the host), evaluates it there under the unit name as a
// module or a global script, and resolves its value; every failure is logged and resolves
// undefined.
QCoro::Task<void> installEvalX(base::Value globalSetter, ScriptSourceLoader loader);
// verX(): {ver, os, os_ver}, a plain host function.
QCoro::Task<void> installVerX(base::Value globalSetter);
// clipboard {get, set} and openUrl: functions that stay on the UI worker and use the sink, so a
// script call is a message to the UI worker and resolves with its answer. openUrl opens http and
// https addresses at once and any other scheme only once the user confirms it; an address that
// does not parse rejects the call.
QCoro::Task<void> installClipboardApi(base::Value globalSetter, ScriptUiSink& sink);
QCoro::Task<void> installOpenUrl(base::Value globalSetter, ScriptUiSink& sink);

// The asset port: a port on the UI worker whose messages are lists [reply port, asset path,
// mode]; each gets exactly one reply: for mode 0 the asset's text ("" when it cannot be read),
// for any other mode its bytes (empty when it cannot be read). Its send port goes to the script
// host with the set-up request. The port and the sink live on the UI worker.
std::unique_ptr<base::ReceivePort> openAssetPort(ScriptUiSink& sink);
void answerAssetRequest(ScriptUiSink& sink, const base::Value& message);

}  // namespace quenlo::script
