// The engine library: the C entry points of js_engine.h over QuickJS.
#include "script/jsengine/js_engine.h"

#include <quickjs.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

extern "C" {
JSValue jsq_module_namespace(JSContext* ctx, JSValueConst module);
int jsq_is_promise(JSValueConst v);
int jsq_is_array_buffer(JSValueConst v);
void* jsq_context_runtime_opaque(JSContext* ctx);
JSValue jsq_new_string_utf16(JSContext* ctx, const uint16_t* units, size_t length);
const void* jsq_string_units(JSValueConst v, size_t* length, int* wide);
JSValue jsq_new_array_of(JSContext* ctx, JSValue* values, uint32_t count);
}

namespace {

constexpr int64_t kDefaultRunLimitMs = 30000;
constexpr size_t kDefaultMemoryLimit = size_t(1) << 30;
constexpr uint8_t kBytecodeHeader[5] = {0x7F, 0x45, 0x4C, 0x46, 0x01};
constexpr size_t kBytecodeFrame = 5 + 4 + 4;

// What the library keeps per runtime (the runtime's opaque pointer).
// A promise rejected while nothing handled it. It is reported only if still unhandled once the
// pending jobs have run: a caller that awaits the promise it was given attaches its handler after
// the rejection, and that rejection is not unhandled.
struct PendingRejection {
    JSContext* ctx;
    JSValue promise;
    JSValue reason;
};

struct RuntimeState {
    JsChannelCallback channel = nullptr;
    std::vector<PendingRejection> rejections;
    int64_t runLimitMs = kDefaultRunLimitMs;
    int depth = 0;            // nesting of entry points that run engine code
    uint64_t run = 0;         // counts outermost runs
    uint64_t clockedRun = 0;  // the run that runStart belongs to
    std::chrono::steady_clock::time_point runStart;
    JSClassID hostClass = 0;
};

RuntimeState* stateOf(JSRuntime* rt) {
    return static_cast<RuntimeState*>(JS_GetRuntimeOpaque(rt));
}
RuntimeState* stateOf(JSContext* ctx) {
    return static_cast<RuntimeState*>(jsq_context_runtime_opaque(ctx));
}

// Marks one uninterrupted run (the outermost entry point; host callbacks inside it do not start
// another). The interrupt handler, which the engine polls every few thousand operations, starts
// the run's clock at its first poll, so a short call never reads the clock at all.
class RunScope {
public:
    explicit RunScope(RuntimeState* state) : m_state(state) {
        if (m_state->depth++ == 0) ++m_state->run;
    }
    ~RunScope() { --m_state->depth; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    RuntimeState* m_state;
};

// Whether the run under way has passed its limit; the first poll of a run starts its clock.
bool runLimitPassed(RuntimeState* state) {
    if (state->depth == 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (state->clockedRun != state->run) {
        state->clockedRun = state->run;
        state->runStart = now;
        return false;
    }
    return now - state->runStart > std::chrono::milliseconds(state->runLimitMs);
}

int interruptHandler(JSRuntime*, void* opaque) {
    return runLimitPassed(static_cast<RuntimeState*>(opaque)) ? 1 : 0;
}

// Holders are the hottest allocation of every call; they come from a per-thread free list of
// blocks (plain malloc under AddressSanitizer, so that misuse of a holder is still caught). The
// list itself is plain thread-local data, so taking and giving a block costs no initialisation
// check; the object that frees the list at thread exit is made the first time a block is kept.
#ifndef __SANITIZE_ADDRESS__
union HolderBlock {
    JSValue value;
    HolderBlock* next;
};
constexpr int kMaxFreeHolders = 256;

// The thread's free list. room is how many more blocks it may keep; it starts at 0 so that the
// first block given back takes the slow path, which arms the clean-up at thread exit.
struct HolderPool {
    HolderBlock* free = nullptr;
    int room = 0;
    bool armed = false;
};
constinit thread_local HolderPool t_holders;

struct HolderPoolCleanup {
    ~HolderPoolCleanup() {
        while (t_holders.free) std::free(std::exchange(t_holders.free, t_holders.free->next));
        t_holders.room = 0;  // blocks given back later in the exit are freed
    }
};

[[gnu::noinline]] bool armHolderCleanup() {
    if (t_holders.armed) return false;
    thread_local HolderPoolCleanup cleanup;
    (void)cleanup;
    t_holders.armed = true;
    t_holders.room = kMaxFreeHolders;
    return true;
}

[[gnu::noinline, gnu::cold]] JSValue* newHolderBlock(JSValue v) {
    auto* h = static_cast<JSValue*>(std::malloc(sizeof(HolderBlock)));
    *h = v;
    return h;
}

[[gnu::noinline, gnu::cold]] void freeHolderSlow(void* h);

// A holder of v. The slow paths are separate so that the fast ones save no registers.
JSValue* holder(JSValue v) {
    HolderPool& pool = t_holders;
    HolderBlock* block = pool.free;
    if (!block) [[unlikely]]
        return newHolderBlock(v);
    pool.free = block->next;
    ++pool.room;
    block->value = v;
    return &block->value;
}

void freeHolder(void* h) {
    HolderPool& pool = t_holders;
    if (pool.room <= 0) [[unlikely]]
        return freeHolderSlow(h);
    auto* block = static_cast<HolderBlock*>(h);
    block->next = pool.free;
    pool.free = block;
    --pool.room;
}

void freeHolderSlow(void* h) {
    if (armHolderCleanup())
        freeHolder(h);
    else
        std::free(h);
}
#else
JSValue* holder(JSValue v) {
    auto* h = static_cast<JSValue*>(std::malloc(sizeof(JSValue)));
    *h = v;
    return h;
}
void freeHolder(void* h) {
    std::free(h);
}
#endif

// Takes the value out of a holder that the host returned to us, freeing the holder.
JSValue takeHolder(void* h, JSValue fallback) {
    if (!h) return fallback;
    JSValue v = *static_cast<JSValue*>(h);
    freeHolder(h);
    return v;
}

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t fnv1a(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

bool startsWithHeader(const uint8_t* p, size_t n) {
    return n >= sizeof kBytecodeHeader &&
           std::memcmp(p, kBytecodeHeader, sizeof kBytecodeHeader) == 0;
}

// Reads framed bytecode; throws a SyntaxError (and gives JS_EXCEPTION) for anything truncated or
// corrupted, so QuickJS only ever reads whole, unaltered buffers.
JSValue readBytecode(JSContext* ctx, const uint8_t* bytes, size_t n) {
    if (n < kBytecodeFrame || readLe32(bytes + 5) != n - kBytecodeFrame ||
        readLe32(bytes + 9) != fnv1a(bytes + kBytecodeFrame, n - kBytecodeFrame))
        return JS_ThrowSyntaxError(ctx, "invalid bytecode");
    return JS_ReadObject(ctx, bytes + kBytecodeFrame, n - kBytecodeFrame, JS_READ_OBJ_BYTECODE);
}

// Links and runs a compiled module; the result is its namespace object (the exports).
JSValue runModule(JSContext* ctx, JSValue module) {
    // A module that fails to resolve, link or run is freed by the engine itself, with every
    // reference to it: it must not be touched again.
    if (JS_ResolveModule(ctx, module) < 0) return JS_EXCEPTION;
    // The namespace needs the module linked, which its evaluation does.
    JSValue ret = JS_EvalFunction(ctx, JS_DupValue(ctx, module));
    if (JS_IsException(ret)) return ret;
    JS_FreeValue(ctx, ret);
    JSValue ns = jsq_module_namespace(ctx, module);
    JS_FreeValue(ctx, module);
    return ns;
}

JSValue runCompiled(JSContext* ctx, JSValue compiled) {
    if (JS_IsException(compiled)) return compiled;
    if (JS_VALUE_GET_TAG(compiled) == JS_TAG_MODULE) return runModule(ctx, compiled);
    return JS_EvalFunction(ctx, compiled);
}

JSModuleDef* loadModule(JSContext* ctx, const char* name, void* opaque) {
    auto* state = static_cast<RuntimeState*>(opaque);
    auto* answer = static_cast<const uint8_t*>(state->channel(ctx, 1, const_cast<char*>(name)));
    if (!answer) {
        JS_ThrowReferenceError(ctx, "could not load module '%s'", name);
        return nullptr;
    }
    const size_t n = readLe32(answer);
    const uint8_t* payload = answer + 4;
    JSValue compiled;
    if (startsWithHeader(payload, n)) {
        compiled = readBytecode(ctx, payload, n);
    } else {
        const size_t length = n > 0 ? n - 1 : 0;  // the payload ends in one NUL byte
        compiled = JS_Eval(ctx, reinterpret_cast<const char*>(payload), length, name,
                           JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
    }
    if (JS_IsException(compiled)) return nullptr;
    if (JS_VALUE_GET_TAG(compiled) != JS_TAG_MODULE) {
        JS_FreeValue(ctx, compiled);
        JS_ThrowSyntaxError(ctx, "'%s' is not a module", name);
        return nullptr;
    }
    auto* module = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(compiled));
    JS_FreeValue(ctx, compiled);  // the engine keeps the module in its list
    return module;
}

void rejectionTracker(JSContext* ctx, JSValueConst promise, JSValueConst reason, JS_BOOL isHandled,
                      void* opaque) {
    auto& pending = static_cast<RuntimeState*>(opaque)->rejections;
    if (!isHandled) {
        pending.push_back({ctx, JS_DupValue(ctx, promise), JS_DupValue(ctx, reason)});
        return;
    }
    const auto handled = std::find_if(pending.begin(), pending.end(), [&](const auto& r) {
        return JS_VALUE_GET_PTR(r.promise) == JS_VALUE_GET_PTR(promise);
    });
    if (handled == pending.end()) return;
    const PendingRejection taken = *handled;
    pending.erase(handled);
    JS_FreeValue(taken.ctx, taken.promise);
    JS_FreeValue(taken.ctx, taken.reason);
}

// Reports the rejections that are still unhandled (of one context, or of all when ctx is null)
// and lets them go; with report false, only lets them go.
void settleRejections(RuntimeState* state, JSContext* ctx, bool report) {
    std::vector<PendingRejection> kept;
    std::vector<PendingRejection> taken;
    for (const PendingRejection& r : std::exchange(state->rejections, {}))
        (ctx && r.ctx != ctx ? kept : taken).push_back(r);
    state->rejections = std::move(kept);
    for (PendingRejection& r : taken) {
        if (report) state->channel(r.ctx, 2, &r.reason);
        JS_FreeValue(r.ctx, r.promise);
        JS_FreeValue(r.ctx, r.reason);
    }
}

void hostObjectFinalizer(JSRuntime* rt, JSValue value) {
    RuntimeState* state = stateOf(rt);
    if (!state) return;
    void* opaque = JS_GetOpaque(value, state->hostClass);
    state->channel(rt, 3, opaque);
}

JSValue hostFunctionTrampoline(JSContext* ctx, JSValueConst thisValue, int argc, JSValueConst* argv,
                               int, JSValue* functionData) {
    JSValue self = thisValue;
    int32_t count = argc;
    void* record[4] = {&self, &count, argv, functionData};
    return takeHolder(stateOf(ctx)->channel(ctx, 0, record), JS_UNDEFINED);
}

}  // namespace

extern "C" {

JSRuntime* jsNewRuntime(JsChannelCallback channel, int64_t timeout) {
    JSRuntime* rt = JS_NewRuntime();
    if (!rt) return nullptr;
    auto* state = new RuntimeState;
    state->channel = channel;
    if (timeout > 0) state->runLimitMs = timeout;
    JS_SetRuntimeOpaque(rt, state);
    JS_SetMemoryLimit(rt, kDefaultMemoryLimit);
    JS_SetInterruptHandler(rt, interruptHandler, state);
    JS_SetModuleLoaderFunc(rt, nullptr, loadModule, state);
    JS_SetHostPromiseRejectionTracker(rt, rejectionTracker, state);
    return rt;
}

int32_t jsRunLimitPassed(JSRuntime* rt) {
    return runLimitPassed(stateOf(rt)) ? 1 : 0;
}

void jsSetMemoryLimit(JSRuntime* rt, intptr_t bytes) {
    JS_SetMemoryLimit(rt, size_t(bytes));
}
void jsSetMaxStackSize(JSRuntime* rt, intptr_t bytes) {
    JS_SetMaxStackSize(rt, size_t(bytes));
}

void jsFreeRuntime(JSRuntime* rt) {
    RuntimeState* state = stateOf(rt);
    settleRejections(state, nullptr, false);
    JS_FreeRuntime(rt);
    delete state;
}

JSContext* jsNewContext(JSRuntime* rt) {
    return JS_NewContext(rt);
}
void jsFreeContext(JSContext* ctx) {
    settleRejections(stateOf(ctx), ctx, false);
    JS_FreeContext(ctx);
}
JSRuntime* jsGetRuntime(JSContext* ctx) {
    return JS_GetRuntime(ctx);
}

int32_t jsExecutePendingJob(JSRuntime* rt) {
    RuntimeState* state = stateOf(rt);
    RunScope run(state);
    JSContext* jobContext = nullptr;
    const int32_t ran = JS_ExecutePendingJob(rt, &jobContext);
    // No job was left: what is still unhandled now stays unhandled.
    if (ran == 0 && !state->rejections.empty()) settleRejections(state, nullptr, true);
    return ran;
}

JSValue* jsEval(JSContext* ctx, const char* code, intptr_t length, const char* fileName,
                int32_t flags) {
    RunScope run(stateOf(ctx));
    if ((flags & JS_EVAL_TYPE_MASK) == JS_EVAL_TYPE_MODULE) {
        JSValue compiled =
            JS_Eval(ctx, code, size_t(length), fileName, flags | JS_EVAL_FLAG_COMPILE_ONLY);
        return holder(runCompiled(ctx, compiled));
    }
    // Only the global and module types are ours to offer; other type bits are internal.
    const int32_t globalFlags = (flags & ~JS_EVAL_TYPE_MASK) | JS_EVAL_TYPE_GLOBAL;
    return holder(JS_Eval(ctx, code, size_t(length), fileName, globalFlags));
}

JSValue* jsEvalBin(JSContext* ctx, const uint8_t* bytes, intptr_t length, const char*, int32_t) {
    RunScope run(stateOf(ctx));
    if (length < 0) return holder(JS_ThrowRangeError(ctx, "invalid bytecode length"));
    return holder(runCompiled(ctx, readBytecode(ctx, bytes, size_t(length))));
}

uint32_t jsNewClass(JSContext* ctx, const char* className) {
    JSRuntime* rt = JS_GetRuntime(ctx);
    JSClassID id = 0;
    JS_NewClassID(&id);
    JSClassDef def{};
    def.class_name = className;
    def.finalizer = hostObjectFinalizer;
    if (JS_NewClass(rt, id, &def) < 0) return 0;
    stateOf(rt)->hostClass = id;
    return id;
}

JSValue* jsNewObjectClass(JSContext* ctx, uint32_t classId, intptr_t opaque) {
    JSValue obj = JS_NewObjectClass(ctx, int(classId));
    if (!JS_IsException(obj)) JS_SetOpaque(obj, reinterpret_cast<void*>(opaque));
    return holder(obj);
}

intptr_t jsGetObjectOpaque(JSValue* v, uint32_t classId) {
    return reinterpret_cast<intptr_t>(JS_GetOpaque(*v, classId));
}

JSValue* jsNewCFunction(JSContext* ctx, JSValue* functionData) {
    return holder(JS_NewCFunctionData(ctx, hostFunctionTrampoline, 0, 0, 1, functionData));
}

JSValue* jsCall(JSContext* ctx, JSValue* function, JSValue* thisValue, int32_t argc, void* argv) {
    RunScope run(stateOf(ctx));
    return holder(JS_Call(ctx, *function, *thisValue, argc, static_cast<JSValue*>(argv)));
}

JSValue* jsThrow(JSContext* ctx, JSValue* v) {
    return holder(JS_Throw(ctx, JS_DupValue(ctx, *v)));
}
JSValue* jsGetException(JSContext* ctx) {
    return holder(JS_GetException(ctx));
}
int32_t jsIsException(JSValue* v) {
    return JS_IsException(*v) ? 1 : 0;
}
JSValue* jsNewString(JSContext* ctx, const char* text) {
    return holder(JS_NewString(ctx, text));
}
JSValue* jsNewStringUtf16(JSContext* ctx, const uint16_t* units, intptr_t length) {
    if (length < 0) return holder(JS_ThrowRangeError(ctx, "invalid string length"));
    return holder(jsq_new_string_utf16(ctx, units, size_t(length)));
}
const void* jsStringUnits(JSValue* v, intptr_t* length, int32_t* wide) {
    size_t n = 0;
    int isWide = 0;
    const void* units = jsq_string_units(*v, &n, &isWide);
    *length = intptr_t(n);
    *wide = isWide;
    return units;
}
const char* jsToCString(JSContext* ctx, JSValue* v) {
    return JS_ToCString(ctx, *v);
}
void jsFreeCString(JSContext* ctx, const char* text) {
    JS_FreeCString(ctx, text);
}
JSValue* jsNewObject(JSContext* ctx) {
    return holder(JS_NewObject(ctx));
}
JSValue* jsNewArray(JSContext* ctx) {
    return holder(JS_NewArray(ctx));
}

JSValue* jsNewArrayOf(JSContext* ctx, JSValue** items, intptr_t count) {
    if (count < 0 || count > intptr_t(UINT32_MAX))
        return holder(JS_ThrowRangeError(ctx, "invalid array length"));
    std::vector<JSValue> values(static_cast<size_t>(count));
    for (intptr_t i = 0; i < count; ++i) {
        values[size_t(i)] = *items[i];
        freeHolder(items[i]);
    }
    return holder(jsq_new_array_of(ctx, values.data(), uint32_t(count)));
}

JSValue* jsNewArrayBufferCopy(JSContext* ctx, const uint8_t* bytes, intptr_t length) {
    return holder(JS_NewArrayBufferCopy(ctx, bytes, size_t(length)));
}

JSValue* jsNewFloat64(JSContext* ctx, double d) {
    return holder(JS_NewFloat64(ctx, d));
}
JSValue* jsNewInt64(JSContext* ctx, int64_t i) {
    return holder(JS_NewInt64(ctx, i));
}
JSValue* jsNewBool(JSContext* ctx, int32_t b) {
    return holder(JS_NewBool(ctx, b != 0));
}
JSValue* jsNewError(JSContext* ctx) {
    return holder(JS_NewError(ctx));
}

JSValue* jsNewPromiseCapability(JSContext* ctx, void* resolvingPair) {
    return holder(JS_NewPromiseCapability(ctx, static_cast<JSValue*>(resolvingPair)));
}

JSValue* jsUNDEFINED() {
    return holder(JS_UNDEFINED);
}
uint32_t sizeOfJSValue() {
    return sizeof(JSValue);
}

void setJSValueList(void* list, uint32_t index, JSValue* v) {
    static_cast<JSValue*>(list)[index] = *v;
}

JSValue* jsDupValue(JSContext* ctx, JSValue* v) {
    return holder(JS_DupValue(ctx, *v));
}

void jsFreeValue(JSContext* ctx, JSValue* v, int32_t freeHolderToo) {
    const JSValue value = *v;
    if (freeHolderToo) freeHolder(v);
    JS_FreeValue(ctx, value);
}

void jsFree(JSContext* ctx, void* ptr) {
    js_free(ctx, ptr);
}

JSValue* jsGetProperty(JSContext* ctx, JSValue* object, uint32_t atom) {
    return holder(JS_GetProperty(ctx, *object, atom));
}

int32_t jsDefinePropertyValue(JSContext* ctx, JSValue* object, uint32_t atom, JSValue* value,
                              int32_t flags) {
    const int32_t ret = JS_DefinePropertyValue(ctx, *object, atom, *value, flags);
    freeHolder(value);
    return ret;
}

uint32_t jsValueToAtom(JSContext* ctx, JSValue* v) {
    return JS_ValueToAtom(ctx, *v);
}
JSValue* jsAtomToValue(JSContext* ctx, uint32_t atom) {
    return holder(JS_AtomToValue(ctx, atom));
}
void jsFreeAtom(JSContext* ctx, uint32_t atom) {
    JS_FreeAtom(ctx, atom);
}

int32_t jsGetOwnPropertyNames(JSContext* ctx, JSPropertyEnum** table, uint32_t* count,
                              JSValue* object, int32_t flags) {
    return JS_GetOwnPropertyNames(ctx, table, count, *object, flags);
}

uint32_t jsPropertyEnumGetAtom(JSPropertyEnum* table, int32_t index) {
    return table[index].atom;
}
int32_t jsIsArray(JSContext* ctx, JSValue* v) {
    return JS_IsArray(ctx, *v) > 0 ? 1 : 0;
}
int32_t jsIsPromise(JSContext*, JSValue* v) {
    return jsq_is_promise(*v);
}
int32_t jsIsError(JSContext* ctx, JSValue* v) {
    return JS_IsError(ctx, *v) ? 1 : 0;
}
int32_t jsIsFunction(JSContext* ctx, JSValue* v) {
    return JS_IsFunction(ctx, *v) ? 1 : 0;
}
int32_t jsToBool(JSContext* ctx, JSValue* v) {
    return JS_ToBool(ctx, *v) > 0 ? 1 : 0;
}

int64_t jsToInt64(JSContext* ctx, JSValue* v) {
    int64_t out = 0;
    JS_ToInt64(ctx, &out, *v);
    return out;
}

double jsToFloat64(JSContext* ctx, JSValue* v) {
    double out = 0;
    JS_ToFloat64(ctx, &out, *v);
    return out;
}

int32_t jsValueGetTag(JSValue* v) {
    return JS_VALUE_GET_TAG(*v);
}
int32_t jsTagIsFloat64(int32_t tag) {
    return JS_TAG_IS_FLOAT64(tag) ? 1 : 0;
}

intptr_t jsValueGetPtr(JSValue* v) {
    return JS_VALUE_HAS_REF_COUNT(*v) ? reinterpret_cast<intptr_t>(JS_VALUE_GET_PTR(*v)) : 0;
}

uint8_t* jsGetArrayBuffer(JSContext* ctx, intptr_t* size, JSValue* v) {
    *size = 0;
    if (!jsq_is_array_buffer(*v)) return nullptr;
    size_t n = 0;
    uint8_t* bytes = JS_GetArrayBuffer(ctx, &n, *v);
    if (!bytes) {  // a detached buffer: no bytes, and no exception left behind
        JS_FreeValue(ctx, JS_GetException(ctx));
        return nullptr;
    }
    *size = intptr_t(n);
    return bytes;
}

uint8_t* jsCompileToBytecode(JSContext* ctx, const char* code, intptr_t length,
                             const char* fileName, int32_t flags, intptr_t* size) {
    *size = 0;
    const int evalType = (flags & JS_EVAL_TYPE_MASK) == JS_EVAL_TYPE_MODULE ? JS_EVAL_TYPE_MODULE
                                                                            : JS_EVAL_TYPE_GLOBAL;
    JSValue compiled =
        JS_Eval(ctx, code, size_t(length), fileName, evalType | JS_EVAL_FLAG_COMPILE_ONLY);
    if (JS_IsException(compiled)) return nullptr;
    size_t n = 0;
    uint8_t* raw = JS_WriteObject(ctx, &n, compiled, JS_WRITE_OBJ_BYTECODE);
    JS_FreeValue(ctx, compiled);
    if (!raw) return nullptr;
    auto* framed = static_cast<uint8_t*>(js_malloc(ctx, n + kBytecodeFrame));
    if (framed) {
        std::memcpy(framed, kBytecodeHeader, sizeof kBytecodeHeader);
        writeLe32(framed + 5, uint32_t(n));
        writeLe32(framed + 9, fnv1a(raw, n));
        std::memcpy(framed + kBytecodeFrame, raw, n);
        *size = intptr_t(n + kBytecodeFrame);
    }
    js_free(ctx, raw);
    return framed;
}

}  // extern "C"
