#include "script/value_crossing.h"

#include "base/app_log.h"
#include "base/json.h"
#include "base/value_future.h"
#include "base/worker_mailbox.h"
#include "script/script_reference.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quenlo::script {

using base::describeCurrentException;
using base::logError;

namespace {

using detail::kTagBool;
using detail::kTagInt;
constexpr int32_t kTagString = -7;
constexpr int32_t kTagModule = -3;
constexpr int32_t kTagObject = -1;
constexpr int32_t kPropertyFlags = 7;  // configurable, writable, enumerable
constexpr int32_t kAllNames = -1;

// One top-level conversion's memory of the engine objects met: those finished (copied when met
// again) and those still being converted (met again: a cycle).
struct ToHostCache {
    std::unordered_map<intptr_t, base::Value> done;
    std::unordered_set<intptr_t> open;
    int depth = 0;  // arrays and objects being converted now
};

[[noreturn]] void refuseTooDeep() {
    throwScriptError(QStringLiteral("RangeError: ") + QLatin1String(base::kValueTooDeepMessage));
}

// Counts one level of nesting for as long as it lives; refuses a level past the bound.
class DepthStep {
public:
    explicit DepthStep(int& depth) : m_depth(depth) {
        if (m_depth >= base::kMaxValueDepth) refuseTooDeep();
        ++m_depth;
    }
    ~DepthStep() { --m_depth; }
    DepthStep(const DepthStep&) = delete;
    DepthStep& operator=(const DepthStep&) = delete;

private:
    int& m_depth;
};

// An engine atom, freed when it goes (also when a conversion throws).
class HeldAtom {
public:
    HeldAtom(JSContext* ctx, uint32_t atom) : m_ctx(ctx), m_atom(atom) {}
    ~HeldAtom() { js::jsFreeAtom(m_ctx, m_atom); }
    HeldAtom(const HeldAtom&) = delete;
    HeldAtom& operator=(const HeldAtom&) = delete;
    uint32_t get() const { return m_atom; }

private:
    JSContext* m_ctx;
    uint32_t m_atom;
};

// The own property names of an object; the names and their atoms are freed when it goes (also
// when a conversion throws).
class PropertyNames {
public:
    PropertyNames(JSContext* ctx, JSValue* object) : m_ctx(ctx) {
        auto* enumCell = static_cast<JSPropertyEnum**>(std::malloc(8));
        auto* countCell = static_cast<uint32_t*>(std::malloc(4));
        if (js::jsGetOwnPropertyNames(ctx, enumCell, countCell, object, kAllNames) == 0) {
            m_names = *enumCell;
            m_count = *countCell;
        }
        std::free(enumCell);
        std::free(countCell);
    }
    ~PropertyNames() {
        if (!m_names) return;
        for (uint32_t i = 0; i < m_count; ++i) js::jsFreeAtom(m_ctx, atom(i));
        js::jsFree(m_ctx, m_names);
    }
    PropertyNames(const PropertyNames&) = delete;
    PropertyNames& operator=(const PropertyNames&) = delete;

    // False when the engine could not list them.
    bool isValid() const { return m_names != nullptr; }
    uint32_t count() const { return m_count; }
    uint32_t atom(uint32_t i) const { return js::jsPropertyEnumGetAtom(m_names, int32_t(i)); }

private:
    JSContext* m_ctx;
    JSPropertyEnum* m_names = nullptr;
    uint32_t m_count = 0;
};

// The nesting of host lists and maps being converted to engine values on this thread.
thread_local int t_toEngineDepth = 0;

base::Value toHost(JSContext* ctx, JSValue* holder, ToHostCache& cache);

// Reads object[index or atom] and converts it.
base::Value elementToHost(JSContext* ctx, JSValue* object, uint32_t atom, ToHostCache& cache) {
    EngineValue element(ctx, js::jsGetProperty(ctx, object, atom));
    return toHost(ctx, element.get(), cache);
}

base::Value promiseToFuture(JSContext* ctx, JSValue* promise);

// The message of a thrown or rejected value that is no Error: a text as it is, anything else as
// its JSON text (an object's string form would only say "[object Object]").
QString thrownValueText(const base::Value& value) {
    return value.isText() ? value.toText() : QString::fromUtf8(base::toJson(value));
}

// Every value that is not an object: no cache needed, so the common case builds none.
base::Value primitiveToHost(JSContext* ctx, JSValue* holder, int32_t tag) {
    switch (tag) {
        case kTagInt:
            return base::Value(static_cast<long long>(js::jsToInt64(ctx, holder)));
        case kTagBool:
            return js::jsToBool(ctx, holder) != 0;
        case kTagString:
            return engineValueToText(ctx, holder);
        case kTagModule:
            return base::Value(base::HandlePtr(newScriptValueRef(ctx, holder)));
        default:
            if (js::jsTagIsFloat64(tag)) return js::jsToFloat64(ctx, holder);
            return {};
    }
}

base::Value toHost(JSContext* ctx, JSValue* holder, ToHostCache& cache) {
    const int32_t tag = js::jsValueGetTag(holder);
    if (tag != kTagObject) return primitiveToHost(ctx, holder, tag);

    if (const HostObjectSlot* slot = hostObjectSlotOf(ctx, holder)) return slot->object();

    intptr_t size = 0;
    if (const uint8_t* bytes = js::jsGetArrayBuffer(ctx, &size, holder))
        return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));

    const intptr_t address = js::jsValueGetPtr(holder);
    if (auto it = cache.done.find(address); it != cache.done.end()) return it->second;
    if (cache.open.count(address)) return {};

    if (js::jsIsFunction(ctx, holder))
        return base::Value(base::HandlePtr(newScriptValueRef(ctx, holder)));

    if (js::jsIsError(ctx, holder)) {
        QString message;
        try {
            message = engineValueToText(ctx, holder);
        } catch (const ScriptException&) {
            // Out of memory or stack: the error has no string form, but its parts may.
            EngineValue name(ctx, getEngineProperty(ctx, holder, QStringLiteral("name")));
            EngineValue text(ctx, getEngineProperty(ctx, holder, QStringLiteral("message")));
            message = toHost(ctx, name.get(), cache).textOr(QStringLiteral("Error")) +
                      QStringLiteral(": ") + toHost(ctx, text.get(), cache).textOr(QString());
        }
        EngineValue stack(ctx, getEngineProperty(ctx, holder, QStringLiteral("stack")));
        const QString stackText = js::jsToBool(ctx, stack.get())
                                      ? engineValueToText(ctx, stack.get())
                                      : currentHostStack();
        return scriptErrorValue(makeScriptError(message, &stackText));
    }

    if (js::jsIsPromise(ctx, holder)) return promiseToFuture(ctx, holder);

    const DepthStep step(cache.depth);
    cache.open.insert(address);
    base::Value result;
    if (js::jsIsArray(ctx, holder)) {
        EngineValue lengthHolder(ctx, getEngineProperty(ctx, holder, QStringLiteral("length")));
        const int64_t length = js::jsToInt64(ctx, lengthHolder.get());
        lengthHolder.reset();
        base::ValueList list;
        list.reserve(size_t(length));
        for (int64_t i = 0; i < length; ++i) {
            EngineValue index(ctx, hostValueToJs(ctx, base::Value(static_cast<long long>(i))));
            const HeldAtom atom(ctx, js::jsValueToAtom(ctx, index.get()));
            list.push_back(elementToHost(ctx, holder, atom.get(), cache));
        }
        result = std::move(list);
    } else {
        const PropertyNames names(ctx, holder);
        if (!names.isValid()) {
            cache.open.erase(address);
            return {};
        }
        base::ValueMap map;
        for (uint32_t i = 0; i < names.count(); ++i) {
            const uint32_t atom = names.atom(i);
            EngineValue key(ctx, js::jsAtomToValue(ctx, atom));
            base::Value hostKey = toHost(ctx, key.get(), cache);
            base::Value hostValue = elementToHost(ctx, holder, atom, cache);
            if (hostKey.isText())
                map.insert(hostKey.toText(), std::move(hostValue));
            else if (hostKey.isInt())
                map.insert(QString::number(hostKey.toInt()), std::move(hostValue));
            else
                releaseAllIn(hostValue);  // a symbol key has no host form
        }
        result = std::move(map);
    }
    cache.open.erase(address);
    cache.done.emplace(address, result);
    return result;
}

// The host side of a script promise: a future completed when the promise settles (once).
base::Value promiseToFuture(JSContext* ctx, JSValue* promise) {
    base::Value then;
    {
        EngineValue thenHolder(ctx, getEngineProperty(ctx, promise, QStringLiteral("then")));
        ToHostCache cache;
        then = toHost(ctx, thenHolder.get(), cache);
    }
    auto thenRef = std::dynamic_pointer_cast<const ScriptFunctionRef>(asReference(then));
    if (!thenRef) {
        releaseAllIn(then);
        throwScriptError(QStringLiteral("TypeError: the promise's then is not a function"));
    }
    base::ValuePromise completer;
    auto promiseRef = newScriptValueRef(ctx, promise);
    const base::Value resolve = newHostCallable(
        [completer](const base::ValueList& args, const base::Value&) {
            const base::Value value = args.empty() ? base::Value() : args.front();
            retainAllIn(value);
            completer.resolve(value);
            return base::Value();
        },
        {0, 1, false});
    const base::Value reject = newHostCallable(
        [completer](const base::ValueList& args, const base::Value&) {
            const base::Value reason = args.empty() ? base::Value() : args.front();
            retainAllIn(reason);
            ScriptErrorPtr error = asScriptError(reason);
            if (!error) error = makeScriptError(thrownValueText(reason));
            completer.reject(std::make_exception_ptr(ScriptException(error)));
            return base::Value();
        },
        {0, 1, false});
    JSValue* result = nullptr;
    try {
        result = callScriptFunction(*thenRef, {resolve, reject},
                                    base::Value(base::HandlePtr(promiseRef)));
    } catch (...) {
        promiseRef->release();
        thenRef->release();
        throw;
    }
    promiseRef->release();
    thenRef->release();
    if (js::jsIsException(result)) {
        releaseValue(ctx, result);
        throwScriptError(engineErrorToHost(ctx));
    }
    releaseValue(ctx, result);
    return base::futureValue(completer.future());
}

// A script promise settled by a host future: resolve and reject live in slots until it settles,
// which happens from the host worker's loop, never inside the call that completed the future.
JSValue* futureToPromise(JSContext* ctx, const base::ValueFuture& future) {
    const uint32_t size = holderSize();
    auto* pair = static_cast<uint8_t*>(std::malloc(2 * size));
    std::memset(pair, 0, 2 * size);
    JSValue* promise = js::jsNewPromiseCapability(ctx, pair);
    auto* resolveHolder = reinterpret_cast<JSValue*>(pair);
    auto* rejectHolder = reinterpret_cast<JSValue*>(pair + size);
    ToHostCache cache;
    const base::Value resolve = toHost(ctx, resolveHolder, cache);
    const base::Value reject = toHost(ctx, rejectHolder, cache);
    releaseValue(ctx, resolveHolder, false);
    releaseValue(ctx, rejectHolder, false);
    std::free(pair);
    auto resolveSlot = newHostObjectSlot(ctx, resolve);
    auto rejectSlot = newHostObjectSlot(ctx, reject);
    releaseAllIn(resolve);
    releaseAllIn(reject);

    auto mailbox = base::Mailbox::current();
    future.then([mailbox, resolveSlot, rejectSlot](const base::ValueFuture& done) {
        mailbox->post([done, resolveSlot, rejectSlot] {
            try {
                const bool failed = done.isFailed();
                const auto& slot = failed ? rejectSlot : resolveSlot;
                if (const Callable* fn = asCallable(slot->object())) {
                    const base::Value arg =
                        failed ? scriptErrorValue(fillScriptError(done.error())) : done.result();
                    releaseAllIn(fn->invoke({arg}, base::Value()));
                }
            } catch (...) {
                logError(QStringLiteral("settling a script promise failed: ") +
                         describeCurrentException());
            }
            resolveSlot->release();
            rejectSlot->release();
        });
    });
    return promise;
}

}  // namespace

const HostObjectSlot* hostObjectSlotOf(JSContext* ctx, JSValue* holder) {
    if (js::jsValueGetTag(holder) != kTagObject) return nullptr;
    const RuntimeEntry* entry = findRuntimeEntry(ctx);
    if (!entry || entry->hostClassId == 0) return nullptr;
    const intptr_t id = js::jsGetObjectOpaque(holder, entry->hostClassId);
    return id == 0 ? nullptr : findHostObject(*entry, id);
}

base::Value detail::jsValueToHostByTag(JSContext* ctx, JSValue* holder, int32_t tag) {
    if (tag != kTagObject) return primitiveToHost(ctx, holder, tag);
    // Host objects, the commonest object arguments of host calls, need no conversion memory.
    if (const HostObjectSlot* slot = hostObjectSlotOf(ctx, holder)) return slot->object();
    ToHostCache cache;
    return toHost(ctx, holder, cache);
}

JSValue* detail::hostValueToJsSlow(JSContext* ctx, const base::Value& value) {
    using Type = base::Value::Type;
    switch (value.type()) {
        case Type::None:
        case Type::Bool:
        case Type::Int:
        case Type::Double:
            return hostValueToJs(ctx, value);
        case Type::Text:
            return textToEngine(ctx, value.toText());
        case Type::Bytes: {
            const QByteArray& bytes = value.toBytes();
            auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(bytes.size()) + 1));
            std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
            JSValue* result = js::jsNewArrayBufferCopy(ctx, buffer, intptr_t(bytes.size()));
            std::free(buffer);
            return result;
        }
        case Type::List: {
            const DepthStep step(t_toEngineDepth);
            const auto& list = value.toList();
            std::vector<JSValue*> items;
            items.reserve(list.size());
            try {
                for (const base::Value& item : list) items.push_back(hostValueToJs(ctx, item));
            } catch (...) {
                for (JSValue* item : items) releaseValue(ctx, item);
                throw;
            }
            return js::jsNewArrayOf(ctx, items.data(), intptr_t(items.size()));
        }
        case Type::Map: {
            const DepthStep step(t_toEngineDepth);
            EngineValue object(ctx, js::jsNewObject(ctx));
            for (const auto& [key, item] : value.toMap())
                setEngineProperty(ctx, object.get(), key, item);
            return object.take();
        }
        case Type::Handle:
            break;
    }

    const base::HandlePtr& handle = value.toHandle();
    if (auto ref = std::dynamic_pointer_cast<const ScriptValueRef>(handle)) {
        if (ref->isReleased()) throwScriptError(QStringLiteral("InternalError: JSValue released"));
        return js::jsDupValue(ctx, ref->holder());
    }
    if (auto error = std::dynamic_pointer_cast<const ScriptError>(handle)) {
        EngineValue object(ctx, js::jsNewError(ctx));
        setEngineProperty(ctx, object.get(), QStringLiteral("name"), QString());
        setEngineProperty(ctx, object.get(), QStringLiteral("message"), error->message());
        setEngineProperty(ctx, object.get(), QStringLiteral("stack"), error->stack());
        return object.take();
    }
    if (auto future = base::asFuture(value)) return futureToPromise(ctx, *future);

    RuntimeEntry* entry = findRuntimeEntry(ctx);
    if (!entry || entry->hostClassId == 0) return js::jsUNDEFINED();
    auto slot = newHostObjectSlot(ctx, value);
    EngineValue object(ctx, js::jsNewObjectClass(ctx, entry->hostClassId, intptr_t(slot->id())));
    if (!asCallable(value)) return object.take();
    return js::jsNewCFunction(ctx, object.get());
}

void setEngineProperty(JSContext* ctx, JSValue* object, const QString& key,
                       const base::Value& value) {
    EngineValue keyHolder(ctx, textToEngine(ctx, key));
    const uint32_t atom = js::jsValueToAtom(ctx, keyHolder.get());
    JSValue* valueHolder = nullptr;
    try {
        valueHolder = hostValueToJs(ctx, value);
    } catch (...) {
        js::jsFreeAtom(ctx, atom);
        throw;
    }
    js::jsDefinePropertyValue(ctx, object, atom, valueHolder, kPropertyFlags);
    js::jsFreeAtom(ctx, atom);
}

JSValue* getEngineProperty(JSContext* ctx, JSValue* object, const base::Value& key) {
    EngineValue keyHolder(ctx, hostValueToJs(ctx, key));
    const uint32_t atom = js::jsValueToAtom(ctx, keyHolder.get());
    JSValue* result = js::jsGetProperty(ctx, object, atom);
    js::jsFreeAtom(ctx, atom);
    return result;
}

ScriptErrorPtr engineErrorToHost(JSContext* ctx, JSValue* holder) {
    EngineValue taken;
    if (!holder) {
        taken = EngineValue(ctx, js::jsGetException(ctx));
        holder = taken.get();
    }
    try {
        const base::Value value = jsValueToHost(ctx, holder);
        if (auto error = asScriptError(value)) return error;
        // "undefined" and "null" as the engine writes them.
        const QString text =
            value.isNone() ? engineValueToText(ctx, holder) : thrownValueText(value);
        releaseAllIn(value);
        return makeScriptError(text);
    } catch (...) {
        return fillScriptError(std::current_exception());
    }
}

}  // namespace quenlo::script
