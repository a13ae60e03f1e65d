#include "script/script_runtime.h"

#include "base/app_log.h"
#include "script/script_error.h"
#include "script/script_reference.h"
#include "script/value_crossing.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace quenlo::script {

using base::describeCurrentException;
using base::logError;

namespace {

constexpr std::intptr_t kHostCall = 0;
constexpr std::intptr_t kModuleRequest = 1;
constexpr std::intptr_t kRejection = 2;
constexpr std::intptr_t kReleaseHostObject = 3;
constexpr unsigned char kForcedHeader[5] = {0x7F, 0x45, 0x4C, 0x46, 0x01};
const QString kBytecodePrefix = QStringLiteral("//bb");

void printLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A copy of a runtime's reference table in the order the records were entered.
std::vector<std::pair<std::int64_t, ScriptReferencePtr>> recordsInOrder(const RuntimeEntry& entry) {
    std::vector<std::pair<std::int64_t, ScriptReferencePtr>> records(entry.references.begin(),
                                                                     entry.references.end());
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return records;
}

char* nativeCopy(const QByteArray& utf8) {
    auto* copy = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
    std::memcpy(copy, utf8.constData(), size_t(utf8.size()));
    copy[utf8.size()] = '\0';
    return copy;
}

}  // namespace

ScriptRuntime::ScriptRuntime(ScriptLimits limits, ModuleTextLoader moduleLoader,
                             RejectionHandler rejectionHandler, ConsoleSink console)
    : m_limits(limits),
      m_moduleLoader(std::move(moduleLoader)),
      m_rejectionHandler(std::move(rejectionHandler)),
      m_console(console ? std::move(console) : ConsoleSink(printLine)),
      m_jobPort(base::Mailbox::create()) {}

ScriptRuntime::~ScriptRuntime() {
    closeJobPort();
    try {
        close();
    } catch (const ScriptException& e) {
        logError(e.error()->message());
    }
}

void ScriptRuntime::ensureRuntime() {
    if (m_runtime) return;
    JSRuntime* rt = js::jsNewRuntime(&ScriptRuntime::engineCallback, m_limits.timeout.value_or(0));
    if (!rt) throwScriptError(QStringLiteral("Runtime create failed!"));
    RuntimeEntry& entry = addRuntimeEntry(rt);
    entry.channel = [this](void* ctx, std::intptr_t type, void* arg) {
        return handleEngineChannel(ctx, type, arg);
    };
    entry.wakeJobs = [this] { wakeJobs(); };
    if (m_limits.maxStackSize.value_or(0) > 0)
        js::jsSetMaxStackSize(rt, intptr_t(*m_limits.maxStackSize));
    if (m_limits.memoryLimit.value_or(0) > 0)
        js::jsSetMemoryLimit(rt, intptr_t(*m_limits.memoryLimit));
    m_runtime = rt;
    // Long selector matches inside a host call stop at the run limit as script code does.
    m_matchInterrupt.emplace(
        [](void* runtime) { return js::jsRunLimitPassed(static_cast<JSRuntime*>(runtime)) != 0; },
        rt);

    JSContext* ctx = js::jsNewContext(rt);
    if (!ctx) throwScriptError(QStringLiteral("Context create failed!"));
    RuntimeEntry* live = findRuntimeEntry(rt);
    if (!live) {
        js::jsFreeContext(ctx);
        throwScriptError(QStringLiteral("Runtime has been released!"));
    }
    char* className = nativeCopy(QByteArrayLiteral("HostObject"));
    live->hostClassId = js::jsNewClass(ctx, className);
    std::free(className);
    m_context = ctx;
}

QByteArray ScriptRuntime::decodeBytecodeText(const QString& text) {
    QByteArray bytes = QByteArray::fromBase64(text.mid(kBytecodePrefix.size()).toLatin1());
    if (bytes.size() < 5)
        throwScriptError(QStringLiteral("RangeError: bytecode is shorter than five bytes"));
    std::memcpy(bytes.data(), kForcedHeader, sizeof kForcedHeader);
    return bytes;
}

base::Value ScriptRuntime::evaluateScript(const QString& text, std::optional<int> flags,
                                          const std::optional<QString>& unitName) {
    const QByteArray name = unitName.value_or(QStringLiteral("<eval>")).toUtf8();
    if (text.startsWith(kBytecodePrefix)) {
        const QByteArray bytes = decodeBytecodeText(text);
        ensureRuntime();
        auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(bytes.size())));
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        char* nameCopy = nativeCopy(name);
        JSValue* result = js::jsEvalBin(m_context, buffer, intptr_t(bytes.size()), nameCopy, 0);
        std::free(buffer);
        std::free(nameCopy);
        // Jobs that the bytecode queued run at the next turn, as after a source evaluation.
        wakeJobs();
        return finishEvaluation(result);
    }
    ensureRuntime();
    const QByteArray utf8 = text.toUtf8();
    char* code = nativeCopy(utf8);
    char* nameCopy = nativeCopy(name);
    JSValue* result =
        js::jsEval(m_context, code, intptr_t(utf8.size()), nameCopy, flags.value_or(0));
    std::free(code);
    std::free(nameCopy);
    if (findRuntimeEntry(m_context)) wakeJobs();
    return finishEvaluation(result);
}

base::Value ScriptRuntime::finishEvaluation(JSValue* result) {
    if (js::jsIsException(result)) {
        releaseValue(m_context, result);
        throwScriptError(engineErrorToHost(m_context));
    }
    EngineValue owned(m_context, result);
    return jsValueToHost(m_context, owned.get());
}

void ScriptRuntime::wakeJobs() {
    if (m_wakePending) return;
    if (m_jobPort->post([this] {
            m_wakePending = false;
            runPendingJobs();
        }))
        m_wakePending = true;
}

void ScriptRuntime::closeJobPort() {
    m_jobPort->close();
}

void ScriptRuntime::runPendingJobs() {
    if (!m_runtime || !m_context) return;
    if (EngineCallbackScope::active()) {
        wakeJobs();
        return;
    }
    for (;;) {
        const int32_t ran = js::jsExecutePendingJob(m_runtime);
        if (ran > 0) continue;
        if (ran < 0) m_console(engineErrorToHost(m_context)->message());
        return;
    }
}

void ScriptRuntime::close() {
    JSRuntime* rt = std::exchange(m_runtime, nullptr);
    JSContext* ctx = std::exchange(m_context, nullptr);
    if (!rt) return;
    m_matchInterrupt.reset();
    QStringList lines;
    if (RuntimeEntry* entry = findRuntimeEntry(rt)) {
        // Host-object fields go first: releasing them may release records they kept.
        for (const auto& [id, record] : recordsInOrder(*entry))
            if (record->asHostObjectSlot()) record->free();
        for (const auto& [id, record] : recordsInOrder(*entry)) {
            const QString text = record->textForm().section(QLatin1Char('\n'), 0, 0);
            lines << QStringLiteral("  %1\t%2\t%3\t%4 ...")
                         .arg(id)
                         .arg(record->extraHolders() + 1)
                         .arg(record->kindName(), text);
            record->free();
        }
        entry->sharedHolders.release(ctx);
    }
    if (ctx) js::jsFreeContext(ctx);
    js::jsFreeRuntime(rt);
    removeRuntimeEntry(rt);
    if (!lines.isEmpty()) {
        const QString report = QStringLiteral("reference leak:\n    ADDR\tREF\tTYPE\tPROP\n") +
                               lines.join(QLatin1Char('\n'));
        throwScriptError(report);
    }
}

void* ScriptRuntime::engineCallback(void* ctxOrRuntime, std::intptr_t type, void* arg) {
    try {
        JSRuntime* rt = type == kReleaseHostObject
                            ? static_cast<JSRuntime*>(ctxOrRuntime)
                            : js::jsGetRuntime(static_cast<JSContext*>(ctxOrRuntime));
        RuntimeEntry* entry = findRuntimeEntry(rt);
        if (!entry) return nullptr;
        EngineCallbackScope scope;
        return entry->channel(ctxOrRuntime, type, arg);
    } catch (...) {
        // Nothing may unwind through the engine's C frames.
        logError(QStringLiteral("engine callback failed: ") + describeCurrentException());
        return nullptr;
    }
}

void* ScriptRuntime::handleEngineChannel(void* ctxOrRuntime, std::intptr_t type, void* arg) {
    if (type == kReleaseHostObject) {
        try {
            if (auto slot = lookupHostObject(static_cast<JSRuntime*>(ctxOrRuntime),
                                             reinterpret_cast<std::intptr_t>(arg)))
                slot->release();
        } catch (...) {
            m_console(QStringLiteral("host object release error: ") +
                      fillScriptError(std::current_exception())->message());
        }
        return nullptr;
    }
    auto* ctx = static_cast<JSContext*>(ctxOrRuntime);
    if (type == kModuleRequest) {
        try {
            return answerModuleRequest(ctx, static_cast<const char*>(arg));
        } catch (...) {
            m_console(QStringLiteral("host Promise Rejection Handler error: ") +
                      fillScriptError(std::current_exception())->message());
            return nullptr;
        }
    }
    try {
        switch (type) {
            case kHostCall:
                return callHostFunction(ctx, arg);
            case kRejection:
                if (m_rejectionHandler)
                    m_rejectionHandler(
                        scriptErrorValue(engineErrorToHost(ctx, static_cast<JSValue*>(arg))));
                return nullptr;
            default:
                throwScriptError(QStringLiteral("call channel with wrong type"));
        }
    } catch (...) {
        EngineValue error(
            ctx, hostValueToJs(ctx, scriptErrorValue(fillScriptError(std::current_exception()))));
        return js::jsThrow(ctx, error.get());
    }
}

void* ScriptRuntime::callHostFunction(JSContext* ctx, void* record) {
    auto** fields = static_cast<void**>(record);
    auto* thisHolder = static_cast<JSValue*>(fields[0]);
    const int32_t argc = *static_cast<int32_t*>(fields[1]);
    auto* argv = static_cast<uint8_t*>(fields[2]);
    auto* functionData = static_cast<JSValue*>(fields[3]);
    // The function's data is the engine object of its host-object slot; the callable is found
    // through the slot without converting that object. The call may drop the slot (a script that
    // lets go of its last use of the function), so the callable is shared for the call.
    const HostObjectSlot* slot = hostObjectSlotOf(ctx, functionData);
    const Callable* callable = slot ? slot->callable() : nullptr;
    if (!callable) throwScriptError(QStringLiteral("TypeError: not a host function"));
    const base::HandlePtr keepAlive = slot->object().toHandle();
    base::ValueList args;
    args.reserve(size_t(argc));
    try {
        for (int32_t i = 0; i < argc; ++i)
            args.push_back(
                jsValueToHost(ctx, reinterpret_cast<JSValue*>(argv + size_t(i) * holderSize())));
    } catch (...) {
        releaseAllIn(args);
        throw;
    }
    const base::Value thisValue =
        callable->receivesThis() ? jsValueToHost(ctx, thisHolder) : base::Value();
    const base::Value result = callable->invoke(args, thisValue);
    return hostValueToJs(ctx, result);
}

QByteArray ScriptRuntime::moduleAnswer(const QString& text) {
    const QByteArray payload =
        text.startsWith(kBytecodePrefix) ? decodeBytecodeText(text) : text.toUtf8() + '\0';
    const auto n = uint32_t(payload.size());
    QByteArray answer(4, '\0');
    for (int i = 0; i < 4; ++i) answer[i] = char(uint8_t(n >> (8 * i)));
    return answer + payload;
}

void* ScriptRuntime::answerModuleRequest(JSContext*, const char* name) {
    const QByteArray answer = moduleAnswer(m_moduleLoader(QString::fromUtf8(name)));
    auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(answer.size())));
    std::memcpy(buffer, answer.constData(), size_t(answer.size()));
    // The engine has read the buffer once the current work is done; free it then.
    base::Mailbox::current()->post([buffer] { std::free(buffer); });
    return buffer;
}

}  // namespace quenlo::script
