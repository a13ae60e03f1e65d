#pragma once

// Conversion of values between the engine and the host, inside one runtime on the worker that
// owns it. Values are trees (base::Value copies are deep), so an engine object met twice in one
// conversion converts once and is copied, and the edge that closes a cycle becomes none.

#include "base/value.h"
#include "script/engine_library.h"
#include "script/script_error.h"

namespace quenlo::script {

// The host form of an engine value. The holder stays the caller's. Throws ScriptException.
base::Value jsValueToHost(JSContext* ctx, JSValue* holder);
// A new engine value for a host value, owned by the caller.
JSValue* hostValueToJs(JSContext* ctx, const base::Value& value);

// Defines object[key] = value (configurable, writable, enumerable).
void setEngineProperty(JSContext* ctx, JSValue* object, const base::Value& key,
                       const base::Value& value);
// The holder of object[key], owned by the caller.
JSValue* getEngineProperty(JSContext* ctx, JSValue* object, const base::Value& key);

// The pending exception (or the given value) as a host error; a failure while converting becomes
// the result instead. Only a taken exception is released here.
ScriptErrorPtr engineErrorToHost(JSContext* ctx, JSValue* holder = nullptr);

}  // namespace quenlo::script
