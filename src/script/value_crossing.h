#pragma once

// Conversion of values between the engine and the host, inside one runtime on the worker that
// owns it. Values are trees (base::Value copies are deep), so an engine object met twice in one
// conversion converts once and is copied, and the edge that closes a cycle becomes none.

#include "base/value.h"
#include "script/engine_library.h"
#include "script/script_error.h"

#include <cstdint>

namespace quenlo::script {

class HostObjectSlot;

namespace detail {
// The engine tags that the converters test.
constexpr int32_t kTagInt = 0;
constexpr int32_t kTagBool = 1;
// The conversions below, for every value they do not take inline.
base::Value jsValueToHostByTag(JSContext* ctx, JSValue* holder, int32_t tag);
JSValue* hostValueToJsSlow(JSContext* ctx, const base::Value& value);
}  // namespace detail

// The host form of an engine value. The holder stays the caller's. Throws ScriptException.
// Integers and booleans, the commonest arguments and results, convert inline.
inline base::Value jsValueToHost(JSContext* ctx, JSValue* holder) {
    const int32_t tag = js::jsValueGetTag(holder);
    if (tag == detail::kTagInt)
        return base::Value(static_cast<long long>(js::jsToInt64(ctx, holder)));
    if (tag == detail::kTagBool) return base::Value(js::jsToBool(ctx, holder) != 0);
    return detail::jsValueToHostByTag(ctx, holder, tag);
}

// A new engine value for a host value, owned by the caller. Primitives and texts convert inline.
inline JSValue* hostValueToJs(JSContext* ctx, const base::Value& value) {
    switch (value.type()) {
        case base::Value::Type::None:
            return js::jsUNDEFINED();
        case base::Value::Type::Bool:
            return js::jsNewBool(ctx, value.toBool() ? 1 : 0);
        case base::Value::Type::Int:
            return js::jsNewInt64(ctx, value.toInt());
        case base::Value::Type::Double:
            return js::jsNewFloat64(ctx, value.toDouble());
        case base::Value::Type::Text:
            return textToEngine(ctx, value.toText());
        default:
            return detail::hostValueToJsSlow(ctx, value);
    }
}

// The host-object slot behind an engine object of the HostObject class, or null for any other
// value. Borrowed: valid while the runtime's table holds the slot.
const HostObjectSlot* hostObjectSlotOf(JSContext* ctx, JSValue* holder);

// Defines object[key] = value (configurable, writable, enumerable).
void setEngineProperty(JSContext* ctx, JSValue* object, const QString& key,
                       const base::Value& value);
// The holder of object[key], owned by the caller.
JSValue* getEngineProperty(JSContext* ctx, JSValue* object, const base::Value& key);

// The pending exception (or the given value) as a host error; a failure while converting becomes
// the result instead. Only a taken exception is released here.
ScriptErrorPtr engineErrorToHost(JSContext* ctx, JSValue* holder = nullptr);

}  // namespace quenlo::script
