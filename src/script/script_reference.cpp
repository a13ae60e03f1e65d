/*
 * Keeps counted records that tie engine values and host objects together, in a per-thread table
 * found by runtime and then by id. Entering a record gives it a fresh id, and the table's shared
 * pointer keeps it alive until free() takes it out. Calls into the engine go through
 * callScriptFunction(), which lends or makes the argument holders, pins the function while it runs
 * and returns an owned result for ScriptFunctionRef::invoke() to convert or raise. Calls the other
 * way reach HostCallable::invoke(), which checks the argument count, runs the host function and
 * releases the references it was handed.
 */
#include "script/script_reference.h"

#include "script/script_error.h"
#include "script/value_crossing.h"

#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace quenlo::script {

namespace {

constexpr std::int64_t kFirstId = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLastId = std::numeric_limits<std::int64_t>::max() - 1;
constexpr std::int64_t kWrappedId = kFirstId + 100000;

thread_local std::int64_t t_nextId = kFirstId;
// Entries sit behind unique_ptr, so their addresses survive a rehash of the map; t_lastEntry and
// the m_entry of the records rely on that.
thread_local std::unordered_map<JSRuntime*, std::unique_ptr<RuntimeEntry>> t_registry;
thread_local JSRuntime* t_lastRuntime = nullptr;
thread_local RuntimeEntry* t_lastEntry = nullptr;

// Enters a record in its runtime's table under a fresh id, when the runtime has an entry.
RuntimeEntry* enter(JSContext* ctx, const ScriptReferencePtr& record, std::int64_t& idField) {
    RuntimeEntry* entry = findRuntimeEntry(ctx);
    // Without an entry the record keeps the id it had, and only its callers' pointers keep it
    // alive.
    if (!entry) return nullptr;
    idField = nextReferenceId();
    entry->references[idField] = record;
    return entry;
}

// Erasing may drop the last pointer to the record, so a record that calls this on itself must not
// touch its members afterwards.
void removeFromTable(JSContext* ctx, std::int64_t id) {
    if (RuntimeEntry* entry = findRuntimeEntry(ctx)) entry->references.erase(id);
}

// Every host call walks its arguments, so this borrows what it finds instead of sharing it.
template <class Fn>
void walk(const base::Value& value, const Fn& fn) {
    if (value.isList()) {
        for (const auto& item : value.toList()) walk(item, fn);
    } else if (value.isMap()) {
        for (const auto& [key, item] : value.toMap()) walk(item, fn);
    } else if (value.isHandle()) {
        if (const auto* ref = dynamic_cast<const ScriptReference*>(value.toHandle().get()))
            fn(*ref);
    }
}

}  // namespace

std::shared_ptr<const ScriptReference> enterReference(JSContext* ctx, ScriptReferencePtr record) {
    // The id field is passed separately because it is protected: this function is a friend of the
    // record class, enter() is not.
    enter(ctx, record, record->m_id);
    return record;
}

// Keeps a script value alive while one call of it runs: a free() meanwhile hands the engine
// reference to the outermost running call, which releases it when it returns. Calls of one value
// nest (a script calls the host, which calls the value again), so the pins form a chain.
class ScriptCallPin {
public:
    explicit ScriptCallPin(const ScriptValueRef& record)
        : m_record(&record), m_outer(record.m_pins) {
        // m_pins names the innermost running call and m_outer leads outwards. Pins must end in
        // reverse order of their making, which holds as long as they are local variables.
        record.m_pins = this;
    }
    ~ScriptCallPin() {
        // A null record means forget() ran: the record is destroyed and must not be written to.
        if (m_record) m_record->m_pins = m_outer;
        if (m_orphan) releaseValue(m_orphanContext, m_orphan);
    }
    ScriptCallPin(const ScriptCallPin&) = delete;
    ScriptCallPin& operator=(const ScriptCallPin&) = delete;

    // The record was freed during the call: the outermost pin keeps its engine reference.
    static void adopt(ScriptCallPin* pins, JSContext* ctx, JSValue* holder) {
        while (pins->m_outer) pins = pins->m_outer;
        // Inner calls return first, while outer ones still run the function, so only the outermost
        // may release it. With a first pin and a nested second one, free() passes the second and
        // the loop steps to the first.
        pins->m_orphanContext = ctx;
        pins->m_orphan = holder;
    }
    // The record itself is going (freed, then its last owner let go) during the call.
    static void forget(ScriptCallPin* pins) {
        for (; pins; pins = pins->m_outer) pins->m_record = nullptr;
    }

private:
    const ScriptValueRef* m_record;
    ScriptCallPin* m_outer;
    JSContext* m_orphanContext = nullptr;
    JSValue* m_orphan = nullptr;
};

RuntimeEntry* findRuntimeEntry(JSRuntime* rt) {
    // Nearly every lookup asks for the worker's one runtime: remember the last answer.
    if (rt && rt == t_lastRuntime) return t_lastEntry;
    auto it = t_registry.find(rt);
    RuntimeEntry* entry = it == t_registry.end() ? nullptr : it->second.get();
    // Only a hit is remembered. A runtime that is unknown now may be added later, and a remembered
    // miss would hide it.
    if (entry) {
        t_lastRuntime = rt;
        t_lastEntry = entry;
    }
    return entry;
}

RuntimeEntry* findRuntimeEntry(JSContext* ctx) {
    return ctx ? findRuntimeEntry(js::jsGetRuntime(ctx)) : nullptr;
}

RuntimeEntry& addRuntimeEntry(JSRuntime* rt) {
    // Adding a runtime that is already known destroys its old entry below, so a remembered pointer
    // to that entry has to go first.
    if (rt == t_lastRuntime) t_lastRuntime = nullptr, t_lastEntry = nullptr;
    auto& slot = t_registry[rt];
    slot = std::make_unique<RuntimeEntry>();
    return *slot;
}

void removeRuntimeEntry(JSRuntime* rt) {
    // The remembered answer must not outlive the entry it points to.
    if (rt == t_lastRuntime) t_lastRuntime = nullptr, t_lastEntry = nullptr;
    // This destroys the table without calling free() on its records or releasing the shared
    // holders. Do both beforehand, while the context lives; a script value freed later would reach
    // for the entry through its m_entry.
    t_registry.erase(rt);
}

std::int64_t nextReferenceId() {
    const std::int64_t id = t_nextId;
    // The last id is tested before the addition, so counting on from it restarts the range instead
    // of going further.
    t_nextId = id == kLastId ? kWrappedId : id + 1;
    return id;
}

void setNextReferenceId(std::int64_t next) {
    t_nextId = next;
}

ScriptValueRef::ScriptValueRef(JSContext* ctx, JSValue* holder)
    : m_ctx(ctx), m_holder(js::jsDupValue(ctx, holder)) {}

ScriptValueRef::~ScriptValueRef() {
    // Running pins point at this record and would write to it when they end. A holder that a pin
    // has adopted stays with that pin.
    if (m_pins) ScriptCallPin::forget(m_pins);
}

void ScriptValueRef::free() const {
    // Both fields are emptied before anything else happens, so a second free(), even one reached
    // from inside this one, stops at the test below.
    JSContext* ctx = std::exchange(m_ctx, nullptr);
    JSValue* holder = std::exchange(m_holder, nullptr);
    if (!ctx || !holder) return;
    // Leaving the table may destroy this record: read what is needed first.
    RuntimeEntry* entry = std::exchange(m_entry, nullptr);
    ScriptCallPin* pins = m_pins;
    const std::int64_t id = m_id;
    // The remembered entry saves a lookup; a record without one is searched for through its
    // context.
    if (entry)
        entry->references.erase(id);
    else
        removeFromTable(ctx, id);
    // The pins belong to the running calls, not to the record, so this local pointer is good even
    // if the erase has destroyed the record.
    if (pins)
        ScriptCallPin::adopt(pins, ctx, holder);
    else
        releaseValue(ctx, holder);
}

QString ScriptValueRef::textForm() const {
    if (isReleased()) return QStringLiteral("JSObject(released)");
    try {
        return engineValueToText(m_ctx, m_holder);
    } catch (const std::exception&) {
        // A failed conversion gives a fixed text, so that describing one value does not throw at
        // the caller.
        return QStringLiteral("JSObject");
    }
}

base::Value ScriptFunctionRef::invoke(const base::ValueList& args,
                                      const base::Value& thisValue) const {
    // The context is copied because the script may free this very function while it runs, which
    // clears m_ctx and may destroy the record.
    JSContext* ctx = m_ctx;
    EngineValue result(ctx, callScriptFunction(*this, args, thisValue));
    if (js::jsIsException(result.get())) {
        result.reset();
        throwScriptError(engineErrorToHost(ctx));
    }
    return jsValueToHost(ctx, result.get());
}

// Members are initialised in declared order, and m_callable is looked up in m_object, so m_object
// must stay declared before it.
HostObjectSlot::HostObjectSlot(JSContext* ctx, base::Value object)
    : m_ctx(ctx), m_object(std::move(object)), m_callable(asCallable(m_object)) {
    // The slot counts as one more holder of a wrapped reference until its free() gives that up.
    if (auto ref = asReference(m_object)) ref->retain();
}

void HostObjectSlot::free() const {
    JSContext* ctx = std::exchange(m_ctx, nullptr);
    if (!ctx) return;
    m_callable = nullptr;
    // The object moves to a local variable because leaving the table may destroy this slot, and
    // the wrapped reference is still needed for its release.
    base::Value object = std::exchange(m_object, base::Value());
    removeFromTable(ctx, m_id);
    if (auto ref = asReference(object)) ref->release();
}

QString HostObjectSlot::textForm() const {
    if (isReleased()) return QStringLiteral("HostObject(released)");
    if (auto ref = asReference(m_object)) return ref->textForm();
    return QStringLiteral("HostObject(%1)")
        .arg(m_object.isHandle() ? m_object.toHandle()->kind() : QString());
}

base::Value HostCallable::invoke(const base::ValueList& args, const base::Value& thisValue) const {
    // The guard is set up before the count check, so a refused call or a throwing host function
    // also gives up the references it was handed.
    struct ReleaseAfter {
        const base::ValueList& args;
        const base::Value& thisValue;
        ~ReleaseAfter() {
            // A record with 0 extra holders is freed here. A host function that keeps one must
            // retain it: the count goes from 0 to 1, and this release brings it back to 0.
            releaseAllIn(args);
            releaseAllIn(thisValue);
        }
    } releaseAfter{args, thisValue};
    const int count = int(args.size());
    if (count < m_spec.minArgs || (m_spec.maxArgs >= 0 && count > m_spec.maxArgs)) {
        // For minArgs 1 the text is "at least 1" with maxArgs -1, "1" with maxArgs 1, and "1 to 3"
        // with maxArgs 3.
        const QString expected =
            m_spec.maxArgs < 0 ? QStringLiteral("at least %1").arg(m_spec.minArgs)
            : m_spec.minArgs == m_spec.maxArgs
                ? QString::number(m_spec.minArgs)
                : QStringLiteral("%1 to %2").arg(m_spec.minArgs).arg(m_spec.maxArgs);
        throwScriptError(QStringLiteral("TypeError: host function expects %1 arguments, got %2")
                             .arg(expected)
                             .arg(count));
    }
    return m_fn(args, m_spec.receivesThis ? thisValue : base::Value());
}

base::Value newHostCallable(HostFunction fn, HostFunctionSpec spec) {
    return base::Value(base::HandlePtr(std::make_shared<HostCallable>(std::move(fn), spec)));
}

ScriptValueRefPtr newScriptValueRef(JSContext* ctx, JSValue* holder) {
    ScriptValueRefPtr ref =
        js::jsIsFunction(ctx, holder)
            ? ScriptValueRefPtr(std::make_shared<ScriptFunctionRef>(ctx, holder))
            : std::make_shared<ScriptValueRef>(ctx, holder);
    // free() and callScriptFunction() use the remembered entry without a lookup. When it is null,
    // calls of the value lend no shared holders and wake no jobs.
    ref->m_entry = enter(ctx, ref, ref->m_id);
    return ref;
}

HostObjectSlotPtr newHostObjectSlot(JSContext* ctx, base::Value object) {
    auto slot = std::make_shared<HostObjectSlot>(ctx, std::move(object));
    enterReference(ctx, slot);
    return slot;
}

HostObjectSlotPtr lookupHostObject(JSRuntime* rt, std::int64_t id) {
    RuntimeEntry* entry = findRuntimeEntry(rt);
    if (!entry) return nullptr;
    const auto it = entry->references.find(id);
    if (it == entry->references.end()) return nullptr;
    const HostObjectSlot* slot = it->second->asHostObjectSlot();
    // The returned pointer shares ownership with the table's record but points at the slot, so the
    // slot outlives its removal from the table while a caller holds it.
    return slot ? HostObjectSlotPtr(it->second, slot) : nullptr;
}

const HostObjectSlot* findHostObject(const RuntimeEntry& entry, std::int64_t id) {
    const auto it = entry.references.find(id);
    return it == entry.references.end() ? nullptr : it->second->asHostObjectSlot();
}

ScriptReferencePtr asReference(const base::Value& value) {
    if (!value.isHandle()) return nullptr;
    return std::dynamic_pointer_cast<const ScriptReference>(value.toHandle());
}

// The result is borrowed: it is good only while some owner keeps the handle alive.
const Callable* asCallable(const base::Value& value) {
    if (!value.isHandle()) return nullptr;
    return dynamic_cast<const Callable*>(value.toHandle().get());
}

JSValue* SharedHolders::find(JSContext* ctx, const base::Value& value) {
    JSValue** slot = nullptr;
    switch (value.type()) {
        case base::Value::Type::None:
            slot = &m_undefined;
            break;
        case base::Value::Type::Bool:
            slot = &m_bools[value.toBool() ? 1 : 0];
            break;
        case base::Value::Type::Int:
            // 255 still has a slot; -1 and 256 give null, and the caller makes its own holder.
            if (value.toInt() < 0 || value.toInt() >= kSmallInts) return nullptr;
            slot = &m_ints[value.toInt()];
            break;
        default:
            return nullptr;
    }
    // If making the holder throws, the slot stays null and a later call tries again.
    if (!*slot) [[unlikely]]
        *slot = hostValueToJs(ctx, value);
    return *slot;
}

void SharedHolders::release(JSContext* ctx) {
    const auto drop = [ctx](JSValue*& holder) {
        // Each slot is nulled as it is released, so a repeated release does nothing.
        if (holder) releaseValue(ctx, std::exchange(holder, nullptr));
    };
    drop(m_undefined);
    for (auto& holder : m_bools) drop(holder);
    for (auto& holder : m_ints) drop(holder);
}

JSValue* callScriptFunction(const ScriptValueRef& function, const base::ValueList& args,
                            const base::Value& thisValue) {
    if (function.isReleased()) throwScriptError(QStringLiteral("InternalError: JSValue released"));
    JSContext* ctx = function.context();
    RuntimeEntry* entry = function.runtimeEntry();
    const size_t argc = args.size();
    // Few arguments are the rule: their holders and the argument array stay on the stack.
    // Arguments and this of the shared kinds are lent from the runtime's shared holders; only the
    // holders made here are released after the call (owned[i] is null for a lent one).
    constexpr size_t kInline = 8;
    const uint32_t size = holderSize();
    JSValue* inlineOwned[kInline];
    alignas(16) unsigned char inlineArgv[kInline * 16];
    std::unique_ptr<JSValue*[]> moreOwned;
    std::unique_ptr<unsigned char[]> moreArgv;
    JSValue** owned = inlineOwned;
    void* argv = inlineArgv;
    // The stack array has 128 bytes, so both limits count: eight holders of 16 bytes fit, while
    // six of 24 bytes need 144 and go to the heap.
    if (argc > kInline || size_t(size) * argc > sizeof inlineArgv) [[unlikely]] {
        moreOwned = std::make_unique<JSValue*[]>(argc);
        moreArgv = std::make_unique<unsigned char[]>(size_t(size) * argc);
        owned = moreOwned.get();
        argv = moreArgv.get();
    }
    SharedHolders* shared = entry ? &entry->sharedHolders : nullptr;
    size_t converted = 0;
    // The guard reads the count by reference, so it covers a conversion that throws halfway. If
    // args[2] fails, converted is 2 and only owned[0] and owned[1] are looked at; the inline slots
    // above them are not yet set.
    struct ReleaseArgs {
        JSContext* ctx;
        JSValue** owned;
        const size_t& count;
        ~ReleaseArgs() {
            for (size_t i = 0; i < count; ++i)
                if (owned[i]) releaseValue(ctx, owned[i]);
        }
    } releaseArgs{ctx, owned, converted};
    for (; converted < argc; ++converted) {
        const base::Value& arg = args[converted];
        JSValue* lent = shared ? shared->find(ctx, arg) : nullptr;
        JSValue* made = lent ? nullptr : hostValueToJs(ctx, arg);
        owned[converted] = made;
        js::setJSValueList(argv, uint32_t(converted), lent ? lent : made);
    }
    // Declared outside the branch so that a holder made for this lasts until the call is over.
    EngineValue ownThis;
    JSValue* self = shared ? shared->find(ctx, thisValue) : nullptr;
    if (!self) {
        ownThis = EngineValue(ctx, hostValueToJs(ctx, thisValue));
        self = ownThis.get();
    }
    // The inner block ends the pin, and with it a function freed during its outermost call, before
    // the jobs are woken.
    JSValue* result;
    {
        const ScriptCallPin pin(function);  // the function stays alive while it runs
        result = js::jsCall(ctx, function.holder(), self, int32_t(argc), argv);
    }
    // The entry was read before the call because the function's record may be gone by now. A
    // script exception comes back as a result, so jobs are woken after it too.
    if (entry && entry->wakeJobs) entry->wakeJobs();
    return result;
}

// A record that occurs twice in the value is retained twice, and releaseAllIn() on the same value
// undoes both.
void retainAllIn(const base::Value& value) {
    walk(value, [](const ScriptReference& ref) { ref.retain(); });
}

void releaseAllIn(const base::Value& value) {
    walk(value, [](const ScriptReference& ref) { ref.release(); });
}

void releaseAllIn(const base::ValueList& values) {
    for (const base::Value& value : values) releaseAllIn(value);
}

}  // namespace quenlo::script
