#pragma once

// The flat C entry points of the engine library: a thin layer over QuickJS that the binding in
// script/engine_library.h finds by name, either among the running program's own symbols or in the
// test library. Every value crosses as a holder: a pointer to one engine value in memory the
// library allocated with malloc, owned by the caller until it is released with jsFreeValue.
//
// Limits: each uninterrupted run inside the engine (an evaluation, a call, a pending job) is
// bounded; it fails with an "interrupted" InternalError once the run limit has passed (the
// jsNewRuntime timeout in milliseconds, or 30 s when that is 0). Memory is capped at 1 GiB until
// jsSetMemoryLimit says otherwise.
//
// Compiled code ("bytecode") as jsCompileToBytecode writes it and jsEvalBin reads it: five header
// bytes that readers overwrite and ignore, a 4-byte little-endian payload length, a 4-byte
// little-endian FNV-1a checksum of the payload, then QuickJS's own bytecode. Anything that fails
// those checks is refused before QuickJS reads it (it does not survive truncated input).

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct JSRuntime JSRuntime;
typedef struct JSContext JSContext;
typedef struct JSValue JSValue;
typedef struct JSPropertyEnum JSPropertyEnum;

// How the engine calls the host: (context, type, argument). Type 0: a host function call, the
// argument is the host-call record {this*, int32* argc, argv, function data*}; type 1: a module
// request, the argument is the NUL-terminated module name and the answer a module buffer (4-byte
// little-endian length, then payload) or null; type 2: an unhandled rejection, the argument is a
// borrowed holder of the reason (told once the pending jobs have run, and only when nothing has
// handled the promise by then); type 3: a host object was finalized, the first parameter is the
// runtime and the argument the object's opaque number.
typedef void* (*JsChannelCallback)(void* ctxOrRuntime, intptr_t type, void* arg);

JSRuntime* jsNewRuntime(JsChannelCallback channel, int64_t timeout);
// 1 when the run under way has passed its limit (as the engine's own interrupt judges it), else
// 0: long host work inside a run (a selector match) asks it to stop in time.
int32_t jsRunLimitPassed(JSRuntime* rt);
void jsSetMemoryLimit(JSRuntime* rt, intptr_t bytes);
void jsSetMaxStackSize(JSRuntime* rt, intptr_t bytes);
void jsFreeRuntime(JSRuntime* rt);
JSContext* jsNewContext(JSRuntime* rt);
void jsFreeContext(JSContext* ctx);
JSRuntime* jsGetRuntime(JSContext* ctx);
int32_t jsExecutePendingJob(JSRuntime* rt);
JSValue* jsEval(JSContext* ctx, const char* code, intptr_t length, const char* fileName,
                int32_t flags);
JSValue* jsEvalBin(JSContext* ctx, const uint8_t* bytes, intptr_t length, const char* fileName,
                   int32_t flags);
uint32_t jsNewClass(JSContext* ctx, const char* className);
JSValue* jsNewObjectClass(JSContext* ctx, uint32_t classId, intptr_t opaque);
intptr_t jsGetObjectOpaque(JSValue* v, uint32_t classId);
JSValue* jsNewCFunction(JSContext* ctx, JSValue* functionData);
JSValue* jsCall(JSContext* ctx, JSValue* function, JSValue* thisValue, int32_t argc, void* argv);
JSValue* jsThrow(JSContext* ctx, JSValue* v);
JSValue* jsGetException(JSContext* ctx);
int32_t jsIsException(JSValue* v);
JSValue* jsNewString(JSContext* ctx, const char* text);
// A string of length UTF-16 code units (lone surrogates kept as they are).
JSValue* jsNewStringUtf16(JSContext* ctx, const uint16_t* units, intptr_t length);
// The code units of a string, borrowed from it while v lives: *length units, Latin-1 bytes when
// *wide is 0, else UTF-16. Null (and nothing written) when v is no string.
const void* jsStringUnits(JSValue* v, intptr_t* length, int32_t* wide);
const char* jsToCString(JSContext* ctx, JSValue* v);
void jsFreeCString(JSContext* ctx, const char* text);
JSValue* jsNewObject(JSContext* ctx);
JSValue* jsNewArray(JSContext* ctx);
// A new array of count values; it takes over the items' holders (and their values).
JSValue* jsNewArrayOf(JSContext* ctx, JSValue** items, intptr_t count);
JSValue* jsNewArrayBufferCopy(JSContext* ctx, const uint8_t* bytes, intptr_t length);
JSValue* jsNewFloat64(JSContext* ctx, double d);
JSValue* jsNewInt64(JSContext* ctx, int64_t i);
JSValue* jsNewBool(JSContext* ctx, int32_t b);
JSValue* jsNewError(JSContext* ctx);
JSValue* jsNewPromiseCapability(JSContext* ctx, void* resolvingPair);
JSValue* jsUNDEFINED();
uint32_t sizeOfJSValue();
void setJSValueList(void* list, uint32_t index, JSValue* v);
JSValue* jsDupValue(JSContext* ctx, JSValue* v);
void jsFreeValue(JSContext* ctx, JSValue* v, int32_t freeHolder);
void jsFree(JSContext* ctx, void* ptr);
JSValue* jsGetProperty(JSContext* ctx, JSValue* object, uint32_t atom);
int32_t jsDefinePropertyValue(JSContext* ctx, JSValue* object, uint32_t atom, JSValue* value,
                              int32_t flags);
uint32_t jsValueToAtom(JSContext* ctx, JSValue* v);
JSValue* jsAtomToValue(JSContext* ctx, uint32_t atom);
void jsFreeAtom(JSContext* ctx, uint32_t atom);
int32_t jsGetOwnPropertyNames(JSContext* ctx, JSPropertyEnum** table, uint32_t* count,
                              JSValue* object, int32_t flags);
uint32_t jsPropertyEnumGetAtom(JSPropertyEnum* table, int32_t index);
int32_t jsIsArray(JSContext* ctx, JSValue* v);
int32_t jsIsPromise(JSContext* ctx, JSValue* v);
int32_t jsIsError(JSContext* ctx, JSValue* v);
int32_t jsIsFunction(JSContext* ctx, JSValue* v);
int32_t jsToBool(JSContext* ctx, JSValue* v);
int64_t jsToInt64(JSContext* ctx, JSValue* v);
double jsToFloat64(JSContext* ctx, JSValue* v);
int32_t jsValueGetTag(JSValue* v);
int32_t jsTagIsFloat64(int32_t tag);
intptr_t jsValueGetPtr(JSValue* v);
uint8_t* jsGetArrayBuffer(JSContext* ctx, intptr_t* size, JSValue* v);

// Compiles source (flags as jsEval: 1 for a module) into the bytecode form above; the buffer is
// the engine's (release it with jsFree). Null on a syntax error, which is then pending.
uint8_t* jsCompileToBytecode(JSContext* ctx, const char* code, intptr_t length,
                             const char* fileName, int32_t flags, intptr_t* size);
}
