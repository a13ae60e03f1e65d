#pragma once

// The UI worker's side of the script host: starts the host worker on first need, sends it
// requests and awaits their one reply each, and answers the host's module requests and logs its
// unhandled rejections from the UI worker's own loop. Lives on the UI worker (the thread that made
// it); never waits for the host except in its destructor, which ends the host worker.

#include "base/value.h"
#include "base/value_future.h"
#include "base/worker_mailbox.h"
#include "runtime/loopback_options.h"
#include "script/script_host.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quenlo::runtime {

class ScriptHostClient {
public:
    // moduleLoader: turns module names and script addresses into texts (on the UI worker for
    // module requests, on the host for scriptLoad). limits: unset in the app.
    explicit ScriptHostClient(script::ScriptSourceLoader moduleLoader,
                              script::ScriptLimits limits = {},
                              script::ScriptRuntime::ConsoleSink console = {});
    ~ScriptHostClient();
    ScriptHostClient(const ScriptHostClient&) = delete;
    ScriptHostClient& operator=(const ScriptHostClient&) = delete;

    // The run time's version text up to its first blank.
    const QString& versionText() const { return m_versionText; }
    bool isSpawned() const { return m_hostPort.has_value(); }

    // How the host's loopback server is made; read when the worker starts. By default: the
    // client's version text, the engine's run bound, no speed-test address, no request log.
    const LoopbackOptions& loopbackOptions() const { return m_loopbackOptions; }
    void setLoopbackOptions(LoopbackOptions options) { m_loopbackOptions = std::move(options); }

    // Starts the host worker unless it is running (or starting).
    void spawnScriptHostWorker();
    // Sends a request (the reply port is added) and gives the reply as it came, an error map
    // included. Fails at once when the host was never started or has been closed.
    QCoro::Task<base::Value> sendToScriptHost(base::ValueMap request);
    // Evaluates code in the host (starting it when needed): the decoded value, or throws the
    // decoded error (script::ScriptException).
    QCoro::Task<base::Value> evaluateInScriptHost(QString code,
                                                  std::optional<QString> unitName = std::nullopt,
                                                  std::optional<int> flags = std::nullopt);
    // Closes the host: true, or throws the decoded error (a leak report).
    QCoro::Task<base::Value> sendCloseRequest();

private:
    void handleHostWorkerMessage(const base::Value& message);
    QCoro::Task<> answerModuleRequest(QString name, std::int64_t cell);
    void onHostPortDone();
    QCoro::Task<base::Value> request(base::ValueMap request, bool decode);

    script::ScriptSourceLoader m_moduleLoader;
    script::ScriptLimits m_limits;
    script::ScriptRuntime::ConsoleSink m_console;
    QString m_versionText;
    LoopbackOptions m_loopbackOptions;
    std::shared_ptr<script::ModuleRequestBoard> m_board;
    std::unique_ptr<base::ReceivePort> m_fromHost;
    std::optional<base::ValuePromise> m_hostPortCompleter;
    std::optional<base::ValueFuture> m_hostPort;  // the host's request port, once spawned
    std::unique_ptr<script::ScriptHostThread> m_thread;
    std::unique_ptr<QObject> m_context;         // receives the thread's finished signal
    std::vector<base::ValuePromise> m_pending;  // replies still to come
    bool m_closing = false;
    // Expires when the client goes: a request resumed by a late reply then touches nothing of it.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

}  // namespace quenlo::runtime
