#pragma once

// Counted reference records between the engine and the host, and the per-worker registry of
// runtimes that owns their table. Script host worker only, except CrossWorkerFunction copies,
// which live on the worker that decoded them (cross_worker.h).

#include "base/value.h"
#include "script/engine_library.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace quenlo::script {

// Something the host or a script can call with (arguments, this). The result may be a future.
class Callable {
public:
    virtual ~Callable() = default;
    virtual base::Value invoke(const base::ValueList& args, const base::Value& thisValue) const = 0;
    // Whether a call from a script hands over the script's this; converting it for the others
    // would walk whole objects (the global object) for nothing.
    virtual bool receivesThis() const { return false; }
};

class HostObjectSlot;

// The base of every reference record. A record starts with one holder; retain adds one, release
// drops one and frees the record when the count falls below zero.
class ScriptReference : public base::Handle, public std::enable_shared_from_this<ScriptReference> {
public:
    std::int64_t id() const { return m_id; }
    std::int64_t extraHolders() const { return m_extraHolders; }
    virtual void retain() const { ++m_extraHolders; }
    virtual void release() const {
        if (--m_extraHolders < 0) free();
    }
    // Frees what the record holds; a second free does nothing.
    virtual void free() const = 0;
    // The text form used by the leak report.
    virtual QString textForm() const = 0;
    // The record's kind as the leak report names it.
    virtual QString kindName() const = 0;
    // The record as a host-object slot, or null: the host-call path asks this of every argument,
    // which a cast through the class hierarchy would make costly.
    virtual const HostObjectSlot* asHostObjectSlot() const { return nullptr; }

protected:
    mutable std::int64_t m_id = 0;
    mutable std::int64_t m_extraHolders = 0;
    friend struct RuntimeEntry;
    friend std::shared_ptr<const ScriptReference> enterReference(
        JSContext*, std::shared_ptr<const ScriptReference>);
};
using ScriptReferencePtr = std::shared_ptr<const ScriptReference>;

struct RuntimeEntry;
class ScriptValueRef;
using ScriptValueRefPtr = std::shared_ptr<const ScriptValueRef>;

// An engine value kept by the host beyond one call (its own engine reference).
class ScriptValueRef : public ScriptReference {
public:
    ScriptValueRef(JSContext* ctx, JSValue* holder);  // dups the holder; the caller keeps its own
    ~ScriptValueRef() override;
    QString kind() const override { return QStringLiteral("script-value"); }
    // Freed while a call of this value is running, the engine reference is kept until the
    // outermost such call has returned (the engine does not hold the function it runs).
    void free() const override;
    QString textForm() const override;
    QString kindName() const override { return QStringLiteral("ScriptValueRef"); }
    JSContext* context() const { return m_ctx; }
    JSValue* holder() const { return m_holder; }
    bool isReleased() const { return !m_ctx || !m_holder; }
    // The entry of the runtime whose table holds the record; null when it was never entered.
    RuntimeEntry* runtimeEntry() const { return m_entry; }

protected:
    mutable JSContext* m_ctx = nullptr;
    mutable JSValue* m_holder = nullptr;

private:
    friend class ScriptCallPin;
    friend ScriptValueRefPtr newScriptValueRef(JSContext* ctx, JSValue* holder);
    mutable RuntimeEntry* m_entry = nullptr;
    mutable class ScriptCallPin* m_pins = nullptr;  // the calls of this value still running
};

// A script function kept by the host; calling it runs it in the engine.
class ScriptFunctionRef : public ScriptValueRef, public Callable {
public:
    using ScriptValueRef::ScriptValueRef;
    QString kind() const override { return QStringLiteral("script-function"); }
    QString kindName() const override { return QStringLiteral("ScriptFunctionRef"); }
    // Converts the arguments, calls, converts the result; a script exception is raised as a
    // ScriptException.
    base::Value invoke(const base::ValueList& args, const base::Value& thisValue) const override;
};
using ScriptFunctionRefPtr = std::shared_ptr<const ScriptFunctionRef>;

// A host object (or callable) that an engine object of the HostObject class points to by id.
class HostObjectSlot : public ScriptReference {
public:
    HostObjectSlot(JSContext* ctx, base::Value object);
    QString kind() const override { return QStringLiteral("host-object-slot"); }
    void free() const override;
    QString textForm() const override;
    QString kindName() const override { return QStringLiteral("HostObjectSlot"); }
    const HostObjectSlot* asHostObjectSlot() const override { return this; }
    const base::Value& object() const { return m_object; }
    // The object as a callable, found once when the slot is made (every script call of a host
    // function looks it up); null when it is none or the slot was freed.
    const Callable* callable() const { return m_callable; }
    bool isReleased() const { return !m_ctx; }

private:
    mutable JSContext* m_ctx = nullptr;
    mutable base::Value m_object;
    mutable const Callable* m_callable = nullptr;  // points into m_object
};
using HostObjectSlotPtr = std::shared_ptr<const HostObjectSlot>;

// A host function that scripts may call. Arguments are checked against the declared count: a
// call outside [minArgs, maxArgs] (maxArgs -1: any number) raises an error; nothing is padded or
// dropped. Only a function made with receivesThis gets the script's this value.
using HostFunction =
    std::function<base::Value(const base::ValueList& args, const base::Value& thisValue)>;
struct HostFunctionSpec {
    int minArgs = 0;
    int maxArgs = -1;
    bool receivesThis = false;
};

class HostCallable : public ScriptReference, public Callable {
public:
    HostCallable(HostFunction fn, HostFunctionSpec spec) : m_fn(std::move(fn)), m_spec(spec) {}
    QString kind() const override { return QStringLiteral("host-function"); }
    void free() const override {}
    QString textForm() const override { return QStringLiteral("HostFunction"); }
    QString kindName() const override { return QStringLiteral("HostCallable"); }
    bool receivesThis() const override { return m_spec.receivesThis; }
    // Calls the function, then releases every reference record in the arguments and this.
    base::Value invoke(const base::ValueList& args, const base::Value& thisValue) const override;

private:
    HostFunction m_fn;
    HostFunctionSpec m_spec;
};

// Wraps a host function as a Value that crosses into the engine as a function.
base::Value newHostCallable(HostFunction fn, HostFunctionSpec spec = {});

// Holders of the values that hold no engine reference and recur in nearly every call (undefined,
// the two booleans, small whole numbers). A call lends them to the engine instead of making and
// releasing a holder for each such argument. Made on first use; released with the runtime.
class SharedHolders {
public:
    SharedHolders() = default;
    SharedHolders(const SharedHolders&) = delete;
    SharedHolders& operator=(const SharedHolders&) = delete;
    // The shared holder of value, or null when the value is not one of those kept. The holder
    // stays this object's: lend it, never release it.
    JSValue* find(JSContext* ctx, const base::Value& value);
    // Releases every holder made (before the runtime's context goes).
    void release(JSContext* ctx);

private:
    static constexpr std::int64_t kSmallInts = 256;  // 0 to 255: pages, indexes, counts
    JSValue* m_undefined = nullptr;
    JSValue* m_bools[2] = {};
    JSValue* m_ints[kSmallInts] = {};
};

// The registry entry of one engine runtime.
struct RuntimeEntry {
    std::function<void*(void* ctxOrRuntime, std::intptr_t type, void* arg)> channel;
    // The reference table, by id; looked up on every host call, put in id order only for the
    // leak report.
    std::unordered_map<std::int64_t, ScriptReferencePtr> references;
    std::function<void()> wakeJobs;  // posts to the runtime's job port
    std::uint32_t hostClassId = 0;   // 0 until the context registered it
    SharedHolders sharedHolders;     // released by whoever closes the runtime
};

// The entry of a runtime on this worker, or null.
RuntimeEntry* findRuntimeEntry(JSRuntime* rt);
RuntimeEntry* findRuntimeEntry(JSContext* ctx);
RuntimeEntry& addRuntimeEntry(JSRuntime* rt);
void removeRuntimeEntry(JSRuntime* rt);

// The next id of this worker's counter: from the minimum int64 upwards; after the largest id but
// one it goes on at the minimum plus 100000.
std::int64_t nextReferenceId();
// For tests: where this worker's counter stands.
void setNextReferenceId(std::int64_t next);

ScriptValueRefPtr newScriptValueRef(JSContext* ctx,
                                    JSValue* holder);  // a function gives a ScriptFunctionRef
HostObjectSlotPtr newHostObjectSlot(JSContext* ctx, base::Value object);
HostObjectSlotPtr lookupHostObject(JSRuntime* rt, std::int64_t id);
// The slot under id in a runtime's table, or null; borrowed: valid while the table holds it.
const HostObjectSlot* findHostObject(const RuntimeEntry& entry, std::int64_t id);

// The reference record inside a value, or null.
ScriptReferencePtr asReference(const base::Value& value);
const Callable* asCallable(const base::Value& value);

// Calls a script function: converts arguments and this, calls, wakes the job pump; returns the
// result holder (possibly the exception marker), owned by the caller. A released function raises
// "InternalError: JSValue released".
JSValue* callScriptFunction(const ScriptValueRef& function, const base::ValueList& args,
                            const base::Value& thisValue);

// Retain or release every reference record in a value (lists and maps walked).
void retainAllIn(const base::Value& value);
void releaseAllIn(const base::Value& value);
void releaseAllIn(const base::ValueList& values);

}  // namespace quenlo::script
