#pragma once

// What every script API installer shares. Installers run on the UI worker: the class APIs
// (JSFile, JSProxyStream, JSTimer, JSDom) evaluate a class source in the script host and hand it a
// table of host functions; the global APIs hand their values to the globalSetter.

#include "base/value.h"
#include "script/script_reference.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace quenlo::script {

// Evaluates a global script text in the script host and gives its decoded value (a script
// function comes back as a CrossWorkerFunction owned by the host). The UI worker's script host
// client provides it; failures are thrown as ScriptException.
using HostEvaluator = std::function<QCoro::Task<base::Value>(QString code)>;

// Evaluates `source` (a function) in the script host, calls the result with args, awaits the
// call and releases the function. Throws what the evaluation or the call throws.
QCoro::Task<void> runScriptFunction(HostEvaluator evaluate, QString source, base::ValueList args);

// runScriptFunction with the handler table as the one argument: a class source takes the table
// as `handler` and sets its class as a global.
QCoro::Task<void> installScriptClass(HostEvaluator evaluate, QString source,
                                     base::ValueMap handlers);

// Calls the globalSetter (a callable of (name, value)) and awaits it.
QCoro::Task<void> setScriptGlobal(base::Value globalSetter, QString name, base::Value value);

// A host function of a handler table with a fixed number of arguments.
inline base::Value hostHandler(int argCount, HostFunction fn) {
    return newHostCallable(std::move(fn), {argCount, argCount, false});
}

// A function that stays on the calling (UI) worker: handed to the globalSetter, it reaches the
// script as a function whose calls are messages to this worker and resolve with its answer.
base::Value uiWorkerFunction(int minArgs, int maxArgs, HostFunction fn);

// The argument checks shared by the handlers: each throws a TypeError into the script. A whole
// number kept as a double counts as an integer.
std::int64_t integerArgument(const base::Value& value, const char* what);
const QString& textArgument(const base::Value& value, const char* what);

}  // namespace quenlo::script
