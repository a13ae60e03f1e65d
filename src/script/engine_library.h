#pragma once

// The binding to the engine library: every entry point of script/jsengine/js_engine.h, bound by
// its exported name the first time it is called, and the shared operations over them. Script host
// worker only (the engine's values never leave the thread that owns their runtime).

#include "platform/platform_kind.h"
#include "script/jsengine/js_engine.h"

#include <QString>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quenlo::script {

// The engine library could not be opened, or lacks an entry point.
class EngineLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the engine library lives: a file to open, or nullopt for the running program's own
// symbols (the app links the engine in). uiTest: the UI_TEST environment variable is "true".
std::optional<QString> engineLibraryPath(platform::PlatformKind platform, bool uiTest);

// clang-format off
#define QUENLO_ENGINE_ENTRIES(X)                                                                   \
    X(jsNewRuntime)                                                                                \
    X(jsSetMemoryLimit)                                                                            \
    X(jsSetMaxStackSize) X(jsFreeRuntime) X(jsNewContext) X(jsFreeContext) X(jsGetRuntime)         \
        X(jsExecutePendingJob) X(jsEval) X(jsEvalBin) X(jsNewClass) X(jsNewObjectClass)            \
            X(jsGetObjectOpaque) X(jsNewCFunction) X(jsCall) X(jsThrow) X(jsGetException)          \
                X(jsIsException) X(jsNewString) X(jsToCString) X(jsFreeCString) X(jsNewObject) X(  \
                    jsNewArray) X(jsNewArrayBufferCopy) X(jsNewFloat64) X(jsNewInt64) X(jsNewBool) \
                    X(jsNewError) X(jsNewPromiseCapability) X(jsUNDEFINED) X(sizeOfJSValue)        \
                        X(setJSValueList) X(jsDupValue) X(jsFreeValue) X(jsFree) X(jsGetProperty)  \
                            X(jsDefinePropertyValue) X(jsValueToAtom) X(jsAtomToValue)             \
                                X(jsFreeAtom) X(jsGetOwnPropertyNames) X(jsPropertyEnumGetAtom)    \
                                    X(jsIsArray) X(jsIsPromise) X(jsIsError) X(jsIsFunction)       \
                                        X(jsToBool) X(jsToInt64) X(jsToFloat64) X(jsValueGetTag)   \
                                            X(jsTagIsFloat64) X(jsValueGetPtr) X(jsGetArrayBuffer) \
                                                X(jsCompileToBytecode)                     \
                                                    X(jsNewStringUtf16) X(jsStringUnits)   \
                                                        X(jsNewArrayOf) X(jsRunLimitPassed)
// clang-format on

enum class EngineEntry {
#define QUENLO_ENGINE_ENUM(name) name,
    QUENLO_ENGINE_ENTRIES(QUENLO_ENGINE_ENUM)
#undef QUENLO_ENGINE_ENUM
};

// Opens the library on first need and looks the name up; throws EngineLoadError.
void* bindEngineEntry(EngineEntry entry);

namespace detail {
// One bound entry point. The slot starts at a stub that binds the name on the first call and then
// points the slot at the library's function, so every later call is one indirect call with no
// check in front of it (this is the hottest path of every call into the engine).
template <EngineEntry E, class Fn>
struct EntrySlot;
template <EngineEntry E, class R, class... A>
struct EntrySlot<E, R (*)(A...)> {
    using Fn = R (*)(A...);
    static R bindAndCall(A... args) {
        const auto fn = reinterpret_cast<Fn>(bindEngineEntry(E));
        address.store(fn, std::memory_order_release);
        return fn(args...);
    }
    static inline std::atomic<Fn> address{&bindAndCall};
};
}  // namespace detail

// js::jsEval(...) and so on: the bound entry points, with the signatures of js_engine.h.
namespace js {
#define QUENLO_ENGINE_WRAPPER(name)                                                        \
    template <class... Args>                                                               \
    inline auto name(Args&&... args) {                                                     \
        using Slot = detail::EntrySlot<EngineEntry::name, decltype(&::name)>;              \
        return Slot::address.load(std::memory_order_relaxed)(std::forward<Args>(args)...); \
    }
QUENLO_ENGINE_ENTRIES(QUENLO_ENGINE_WRAPPER)
#undef QUENLO_ENGINE_WRAPPER
}  // namespace js

// The bytes of one value holder, asked once.
inline uint32_t holderSize() {
    static const uint32_t size = js::sizeOfJSValue();
    return size;
}

// Drops the engine reference of a holder; with freeHolder the holder memory too.
inline void releaseValue(JSContext* ctx, JSValue* holder, bool freeHolder = true) {
    js::jsFreeValue(ctx, holder, freeHolder ? 1 : 0);
}
// The string form of any value; throws ScriptException "JSValue cannot convert to string" when it
// has none. The holder stays the caller's.
QString engineValueToText(JSContext* ctx, JSValue* holder);
// A new string holder, owned by the caller.
JSValue* textToEngine(JSContext* ctx, const QString& text);

// Owns one holder: releases it (value and holder) when it goes.
class EngineValue {
public:
    EngineValue() = default;
    EngineValue(JSContext* ctx, JSValue* holder) : m_ctx(ctx), m_holder(holder) {}
    ~EngineValue() { reset(); }
    EngineValue(EngineValue&& o) noexcept
        : m_ctx(o.m_ctx), m_holder(std::exchange(o.m_holder, nullptr)) {}
    EngineValue& operator=(EngineValue&& o) noexcept {
        if (this != &o) {
            reset();
            m_ctx = o.m_ctx;
            m_holder = std::exchange(o.m_holder, nullptr);
        }
        return *this;
    }
    EngineValue(const EngineValue&) = delete;
    EngineValue& operator=(const EngineValue&) = delete;

    JSValue* get() const { return m_holder; }
    // Gives up ownership (for a holder that the library takes over).
    JSValue* take() { return std::exchange(m_holder, nullptr); }
    void reset() {
        if (m_holder) releaseValue(m_ctx, std::exchange(m_holder, nullptr));
    }

private:
    JSContext* m_ctx = nullptr;
    JSValue* m_holder = nullptr;
};

// Counts host code running inside an engine call on this thread (channel callbacks). The job pump
// never runs while it is above zero.
class EngineCallbackScope {
public:
    EngineCallbackScope();
    ~EngineCallbackScope();
    EngineCallbackScope(const EngineCallbackScope&) = delete;
    EngineCallbackScope& operator=(const EngineCallbackScope&) = delete;
    static bool active();
};

}  // namespace quenlo::script
