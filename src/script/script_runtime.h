#pragma once

// The one engine instance of the script host worker: made on the first evaluation, evaluated into,
// pumped for its pending jobs, and closed with a report of the references still held. Script host
// worker only: the object, the engine and every value it makes stay on the thread that made it.

#include "base/value.h"
#include "base/worker_mailbox.h"
#include "script/engine_library.h"

#include "script/html/selector.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quenlo::script {

// Limits handed to the engine library; unset means "none" (the library then applies its own
// bounds: 30 s per run, 1 GiB of memory). timeout is the run limit in milliseconds.
struct ScriptLimits {
    std::optional<std::int64_t> maxStackSize;
    std::optional<std::int64_t> timeout;
    std::optional<std::int64_t> memoryLimit;
    // A site call that has not answered this long after the run limit fails, also when it returned
    // a promise that never settles (the loopback proxy route bounds its calls the same way).
    std::chrono::milliseconds callGrace{5000};

    // The run limit the engine applies: timeout, or its own 30 s.
    std::chrono::milliseconds runLimit() const {
        return std::chrono::milliseconds(timeout && *timeout > 0 ? *timeout : 30000);
    }
};

class ScriptRuntime {
public:
    // Blocks the worker until the module's text is known; throws ScriptException when it is not.
    using ModuleTextLoader = std::function<QString(const QString& name)>;
    using RejectionHandler = std::function<void(const base::Value& reason)>;
    // Where job failures and failures inside the engine callback are printed (standard output
    // unless a test diverts it).
    using ConsoleSink = std::function<void(const QString& line)>;

    ScriptRuntime(ScriptLimits limits, ModuleTextLoader moduleLoader,
                  RejectionHandler rejectionHandler, ConsoleSink console = {});
    // Closes the engine when still open; a leak report is then logged.
    ~ScriptRuntime();
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    JSRuntime* runtimeHandle() const { return m_runtime; }
    JSContext* contextHandle() const { return m_context; }

    // Creates the engine and its context on first use. Throws ScriptException.
    void ensureRuntime();
    // Evaluates a script text: "//bb" texts as bytecode, others as source with the given flags
    // (0 global, 1 module) under the unit name ("<eval>" by default). The result converted to a
    // host value; a script exception is thrown as ScriptException.
    base::Value evaluateScript(const QString& text, std::optional<int> flags = std::nullopt,
                               const std::optional<QString>& unitName = std::nullopt);
    // Runs queued engine jobs until none is left or one fails (printed). Never inside an engine
    // callback: then it only asks for another wake-up.
    void runPendingJobs();
    // Asks the job pump for a run of runPendingJobs from the worker's loop.
    void wakeJobs();
    // Stops the job pump (later wake-ups are dropped).
    void closeJobPort();
    // Frees every reference record, the context and the runtime; throws the leak report text (as
    // a ScriptException) when references were still held. Both handles are null afterwards.
    void close();

    // The bytes of a "//bb" text with the five header bytes forced; throws a RangeError for fewer
    // than five bytes.
    static QByteArray decodeBytecodeText(const QString& text);
    // The module answer the engine library reads: a 4-byte little-endian length, then the
    // bytecode bytes ("//bb" texts) or the UTF-8 text with one NUL byte (counted in the length).
    static QByteArray moduleAnswer(const QString& text);

private:
    static void* engineCallback(void* ctxOrRuntime, std::intptr_t type, void* arg);
    void* handleEngineChannel(void* ctxOrRuntime, std::intptr_t type, void* arg);
    void* callHostFunction(JSContext* ctx, void* record);
    void* answerModuleRequest(JSContext* ctx, const char* name);
    base::Value finishEvaluation(JSValue* result);

    ScriptLimits m_limits;
    ModuleTextLoader m_moduleLoader;
    RejectionHandler m_rejectionHandler;
    ConsoleSink m_console;
    std::shared_ptr<base::Mailbox> m_jobPort;
    bool m_wakePending = false;
    JSRuntime* m_runtime = nullptr;
    std::optional<html::MatchInterruptScope> m_matchInterrupt;  // while the engine lives
    JSContext* m_context = nullptr;
};

}  // namespace quenlo::script
