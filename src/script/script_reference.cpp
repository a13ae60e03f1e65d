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
thread_local std::unordered_map<JSRuntime*, std::unique_ptr<RuntimeEntry>> t_registry;
thread_local JSRuntime* t_lastRuntime = nullptr;
thread_local RuntimeEntry* t_lastEntry = nullptr;

// Enters a record in its runtime's table under a fresh id, when the runtime has an entry.
void enter(JSContext* ctx, const ScriptReferencePtr& record, std::int64_t& idField) {
    RuntimeEntry* entry = findRuntimeEntry(ctx);
    if (!entry) return;
    idField = nextReferenceId();
    entry->references[idField] = record;
}

void removeFromTable(JSContext* ctx, std::int64_t id) {
    if (RuntimeEntry* entry = findRuntimeEntry(ctx)) entry->references.erase(id);
}

template <class Fn>
void walk(const base::Value& value, const Fn& fn) {
    if (value.isList()) {
        for (const auto& item : value.toList()) walk(item, fn);
    } else if (value.isMap()) {
        for (const auto& [key, item] : value.toMap()) walk(item, fn);
    } else if (auto ref = asReference(value)) {
        fn(*ref);
    }
}

}  // namespace

std::shared_ptr<const ScriptReference> enterReference(JSContext* ctx, ScriptReferencePtr record) {
    enter(ctx, record, record->m_id);
    return record;
}

RuntimeEntry* findRuntimeEntry(JSRuntime* rt) {
    // Nearly every lookup asks for the worker's one runtime: remember the last answer.
    if (rt && rt == t_lastRuntime) return t_lastEntry;
    auto it = t_registry.find(rt);
    RuntimeEntry* entry = it == t_registry.end() ? nullptr : it->second.get();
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
    if (rt == t_lastRuntime) t_lastRuntime = nullptr, t_lastEntry = nullptr;
    auto& slot = t_registry[rt];
    slot = std::make_unique<RuntimeEntry>();
    return *slot;
}

void removeRuntimeEntry(JSRuntime* rt) {
    t_registry.erase(rt);
}

std::int64_t nextReferenceId() {
    const std::int64_t id = t_nextId;
    t_nextId = id == kLastId ? kWrappedId : id + 1;
    return id;
}

void setNextReferenceId(std::int64_t next) {
    t_nextId = next;
}

ScriptValueRef::ScriptValueRef(JSContext* ctx, JSValue* holder)
    : m_ctx(ctx), m_holder(js::jsDupValue(ctx, holder)) {}

void ScriptValueRef::free() const {
    JSContext* ctx = std::exchange(m_ctx, nullptr);
    JSValue* holder = std::exchange(m_holder, nullptr);
    if (!ctx || !holder) return;
    removeFromTable(ctx, m_id);
    releaseValue(ctx, holder);
}

QString ScriptValueRef::textForm() const {
    if (isReleased()) return QStringLiteral("JSObject(released)");
    try {
        return engineValueToText(m_ctx, m_holder);
    } catch (const std::exception&) {
        return QStringLiteral("JSObject");
    }
}

base::Value ScriptFunctionRef::invoke(const base::ValueList& args,
                                      const base::Value& thisValue) const {
    JSContext* ctx = m_ctx;
    EngineValue result(ctx, callScriptFunction(*this, args, thisValue));
    if (js::jsIsException(result.get())) {
        result.reset();
        throwScriptError(engineErrorToHost(ctx));
    }
    return jsValueToHost(ctx, result.get());
}

HostObjectSlot::HostObjectSlot(JSContext* ctx, base::Value object)
    : m_ctx(ctx), m_object(std::move(object)) {
    if (auto ref = asReference(m_object)) ref->retain();
}

void HostObjectSlot::free() const {
    JSContext* ctx = std::exchange(m_ctx, nullptr);
    if (!ctx) return;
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
    struct ReleaseAfter {
        const base::ValueList& args;
        const base::Value& thisValue;
        ~ReleaseAfter() {
            releaseAllIn(base::Value(args));
            releaseAllIn(thisValue);
        }
    } releaseAfter{args, thisValue};
    const int count = int(args.size());
    if (count < m_spec.minArgs || (m_spec.maxArgs >= 0 && count > m_spec.maxArgs)) {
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
    enterReference(ctx, ref);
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
    auto it = entry->references.find(id);
    if (it == entry->references.end()) return nullptr;
    return std::dynamic_pointer_cast<const HostObjectSlot>(it->second);
}

ScriptReferencePtr asReference(const base::Value& value) {
    if (!value.isHandle()) return nullptr;
    return std::dynamic_pointer_cast<const ScriptReference>(value.toHandle());
}

const Callable* asCallable(const base::Value& value) {
    if (!value.isHandle()) return nullptr;
    return dynamic_cast<const Callable*>(value.toHandle().get());
}

JSValue* callScriptFunction(const ScriptValueRef& function, const base::ValueList& args,
                            const base::Value& thisValue) {
    if (function.isReleased()) throwScriptError(QStringLiteral("InternalError: JSValue released"));
    JSContext* ctx = function.context();
    // Few arguments are the rule: their owners stay on the stack.
    // Few arguments are the rule: their holders and the argument array stay on the stack.
    constexpr size_t kInline = 8;
    JSValue* inlineHolders[kInline];
    std::vector<JSValue*> moreHolders(args.size() > kInline ? args.size() : 0);
    JSValue** holders = args.size() > kInline ? moreHolders.data() : inlineHolders;
    size_t converted = 0;
    struct ReleaseArgs {
        JSContext* ctx;
        JSValue** holders;
        const size_t& count;
        ~ReleaseArgs() {
            for (size_t i = 0; i < count; ++i) releaseValue(ctx, holders[i]);
        }
    } releaseArgs{ctx, holders, converted};
    for (; converted < args.size(); ++converted)
        holders[converted] = hostValueToJs(ctx, args[converted]);
    EngineValue self(ctx, hostValueToJs(ctx, thisValue));
    const uint32_t size = holderSize();
    alignas(16) unsigned char inlineArgv[kInline * 16];
    const size_t argvBytes = args.empty() ? 1 : size_t(size) * args.size();
    void* argv = argvBytes <= sizeof inlineArgv ? inlineArgv : std::malloc(argvBytes);
    for (uint32_t i = 0; i < args.size(); ++i) js::setJSValueList(argv, i, holders[i]);
    EngineValue callee(ctx, js::jsDupValue(ctx, function.holder()));
    JSValue* result = js::jsCall(ctx, callee.get(), self.get(), int32_t(args.size()), argv);
    callee.reset();
    if (argv != inlineArgv) std::free(argv);
    if (RuntimeEntry* entry = findRuntimeEntry(ctx); entry && entry->wakeJobs) entry->wakeJobs();
    return result;
}

void retainAllIn(const base::Value& value) {
    walk(value, [](const ScriptReference& ref) { ref.retain(); });
}

void releaseAllIn(const base::Value& value) {
    walk(value, [](const ScriptReference& ref) { ref.release(); });
}

}  // namespace quenlo::script
