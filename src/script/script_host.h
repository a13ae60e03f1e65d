#pragma once

// The script host worker: a thread with its own event loop that alone owns the script runtime
// and the loaded site modules, and answers the requests of host_protocol.h from the UI worker.

#include "base/loop_linger.h"
#include "base/value.h"
#include "base/value_future.h"
#include "base/worker_mailbox.h"
#include "script/host_loopback.h"
#include "script/module_request_board.h"
#include "script/script_runtime.h"

#include <QCoroTask>
#include <QString>
#include <QThread>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace quenlo::script {

// Turns a script address (or an inline script) into its text; "" when it cannot be loaded. Called
// on whichever worker needs a text (the UI worker for module requests, the host for scriptLoad),
// so it must keep no state that two threads share unguarded.
using ScriptSourceLoader = std::function<QCoro::Task<QString>(QString address)>;

// The stable id of a site's script: one per distinct text site key + "_" + site type, from a
// counter, for the life of the process (the loopback proxy route uses the same map). Any thread.
std::int64_t scriptIdFor(const QString& siteKey, std::int64_t siteType);

// The runtime of the script host worker running on the calling thread, or null on any other
// thread (host functions that evaluate further scripts use it).
ScriptRuntime* currentHostRuntime();

// The UI worker's asset port that the host's set-up gave, on the script host worker's thread;
// null on any other thread and before the set-up.
base::SendPortPtr currentHostAssetPort();

// What the UI worker hands the host worker when it starts it.
struct ScriptHostStart {
    base::SendPortPtr uiPort;  // module requests and rejections go here
    ScriptLimits limits;
    ScriptSourceLoader sourceLoader;
    std::shared_ptr<ModuleRequestBoard> board;
    ScriptRuntime::ConsoleSink console;  // empty: standard output
    HostLoopbackFactory loopback;        // empty: start requests fail
};

// The worker's own state; lives on the host thread.
class ScriptHostWorker {
public:
    explicit ScriptHostWorker(ScriptHostStart start);
    ~ScriptHostWorker();

    // The host's request port (its send side goes to the UI worker first).
    base::SendPortPtr requestPort() const { return m_requests.sendPort(); }
    // One request (the dispatcher); replies on the request's reply port when it has one.
    void handleScriptHostRequest(const base::Value& request);

    // Calls the export `name` of the module stored under scriptId with args; the future gives its
    // result as the script gave it (host objects included, owned by the receiver), following a
    // promise it returns. Throws ScriptException when no module is stored under the id, when it
    // exports no function of that name, or when the call throws at once. No coroutine waits on
    // the script: a promise that never settles holds only its own future. Host worker only (the
    // loopback proxy route).
    base::ValueFuture callModuleExport(std::int64_t scriptId, const QString& name,
                                       const base::ValueList& args);
    const ScriptLimits& limits() const { return m_start.limits; }

private:
    QCoro::Task<> dispatch(base::Value request);
    QCoro::Task<base::Value> runScriptRequest(base::Value request);
    // The export's answer, following a promise it returns; fails when none has come within the
    // run limit and the call grace (a later answer is released).
    QCoro::Task<base::Value> callExport(QString name, base::Value function, base::ValueList args);
    int startServer(bool resume);
    QCoro::Task<base::Value> evaluate(QString text, std::optional<int> flags,
                                      std::optional<QString> name);
    QString requestModuleText(const QString& name);
    void forwardRejection(const base::Value& reason);
    base::Value closeHost();

    ScriptHostStart m_start;
    std::unique_ptr<ScriptRuntime> m_runtime;
    base::ReceivePort m_requests;
    std::map<std::int64_t, base::Value> m_modules;  // script id -> module exports
    QString m_filesBase;
    base::Value m_mainPort;
    std::unique_ptr<HostLoopback> m_loopback;  // made by the first start request
    // After each reply the worker polls a little longer before its loop sleeps: the UI worker's
    // next call of a run of calls then finds it awake.
    base::LoopLinger m_linger;
    bool m_closed = false;
};

// The host worker's thread: makes the worker on its own thread, sends the request port to
// start.uiPort as its first message, runs the loop until the worker closes.
class ScriptHostThread : public QThread {
public:
    explicit ScriptHostThread(ScriptHostStart start);
    ~ScriptHostThread() override;

protected:
    void run() override;

private:
    ScriptHostStart m_start;
};

}  // namespace quenlo::script
