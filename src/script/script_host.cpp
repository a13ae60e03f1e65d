#include "script/script_host.h"

#include "base/app_log.h"
#include "base/value_future.h"
#include "crypto/library_context.h"
#include "script/cross_worker.h"
#include "script/files_root.h"
#include "script/host_protocol.h"
#include "script/request_wrapper.h"
#include "script/script_error.h"

#include <QHash>
#include <QMutex>

namespace quenlo::script {

using base::describeCurrentException;
using base::logError;

using namespace host;

namespace {
// Long enough to cover the UI worker's turn between a reply and its next call (its own wake-up
// included), short enough that a lone call costs little CPU.
constexpr std::chrono::microseconds kReplyLinger{100};

thread_local ScriptRuntime* t_hostRuntime = nullptr;
thread_local base::SendPortPtr t_hostAssetPort;
}  // namespace

ScriptRuntime* currentHostRuntime() {
    return t_hostRuntime;
}

base::SendPortPtr currentHostAssetPort() {
    return t_hostAssetPort;
}

std::int64_t scriptIdFor(const QString& siteKey, std::int64_t siteType) {
    static QMutex mutex;
    static QHash<QString, std::int64_t> ids;
    const QString text = siteKey + QLatin1Char('_') + QString::number(siteType);
    QMutexLocker lock(&mutex);
    auto it = ids.find(text);
    if (it == ids.end()) it = ids.insert(text, ids.size() + 1);
    return *it;
}

ScriptHostWorker::ScriptHostWorker(ScriptHostStart start)
    : m_start(std::move(start)),
      m_requests([this](const base::Value& request) { handleScriptHostRequest(request); }),
      m_linger(kReplyLinger) {
    m_runtime = std::make_unique<ScriptRuntime>(
        m_start.limits, [this](const QString& name) { return requestModuleText(name); },
        [this](const base::Value& reason) { forwardRejection(reason); }, m_start.console);
    t_hostRuntime = m_runtime.get();
}

ScriptHostWorker::~ScriptHostWorker() {
    t_hostRuntime = nullptr;
    t_hostAssetPort.reset();
    if (!m_closed) {
        try {
            closeHost();
        } catch (...) {
            logError(describeCurrentException());
        }
    }
}

QString ScriptHostWorker::requestModuleText(const QString& name) {
    std::atomic<std::int64_t>* cell = m_start.board->openCell();
    if (!cell) throwScriptError(QStringLiteral("Module Not found"));
    base::ValueMap message{
        {kKindKey, kModuleRequestKind},
        {kNameKey, name},
        {kCellKey, base::Value(static_cast<long long>(reinterpret_cast<std::int64_t>(cell)))}};
    if (!m_start.uiPort->send(base::Value(std::move(message))))
        m_start.board->answer(reinterpret_cast<std::int64_t>(cell), std::nullopt);
    const auto text = ModuleRequestBoard::waitAndTake(cell);
    if (!text) throwScriptError(QStringLiteral("Module Not found"));
    return *text;
}

void ScriptHostWorker::forwardRejection(const base::Value& reason) {
    base::ValueMap message{{kKindKey, kRejectionKind}, {kReasonKey, encodeForWorker(reason)}};
    m_start.uiPort->send(base::Value(std::move(message)));
}

void ScriptHostWorker::handleScriptHostRequest(const base::Value& request) {
    dispatch(request);
}

QCoro::Task<base::Value> ScriptHostWorker::evaluate(QString text, std::optional<int> flags,
                                                    std::optional<QString> name) {
    base::Value result = m_runtime->evaluateScript(text, flags, name);
    if (auto future = base::asFuture(result)) result = co_await *future;
    co_return result;
}

QCoro::Task<base::Value> ScriptHostWorker::runScriptRequest(base::Value request) {
    const QString op = request[kScriptOpKey].textOr(QString());
    if (op == kScriptLoad) {
        const base::Value args = decodeFromWorker(request[kScriptArgsKey]);
        if (!args.isList() || args.toList().size() != 4)
            throwScriptError(QStringLiteral("scriptLoad needs four arguments"));
        const auto& list = args.toList();
        const QString address = list[0].textOr(QString());
        base::Value exports;
        try {
            const QString source = co_await m_start.sourceLoader(address);
            std::optional<QString> unitName;
            if (list[1].isText()) unitName = list[1].toText();
            // An address that gave no text is a failed load, not an empty module.
            if (source.isEmpty())
                throwScriptError(QStringLiteral("the script could not be loaded"));
            exports = co_await evaluate(source, 1, unitName);
            if (!exports.isMap()) {
                releaseAllIn(exports);
                throwScriptError(QStringLiteral("the script did not evaluate to a module"));
            }
        } catch (...) {
            // The line names the script, so a broken one among many can be found.
            logError(QStringLiteral("loading the script %1: %2")
                         .arg(maskedSourceAddressForLog(address), describeCurrentException()));
            co_return base::Value();
        }
        const std::int64_t id = scriptIdFor(list[2].textOr(QString()), list[3].intOr(0));
        auto& slot = m_modules[id];
        releaseAllIn(slot);
        slot = std::move(exports);
        co_return base::Value(static_cast<long long>(id));
    }
    if (op == kScriptCall) {
        auto it = m_modules.find(request[kScriptIdKey].intOr(0));
        if (it == m_modules.end()) co_return base::Value();
        const QString name = request[kFunctionNameKey].textOr(QString());
        const base::Value function = it->second[name];
        if (!asCallable(function))
            throwScriptError(QStringLiteral("the script exports no function ") + name);
        const base::Value args = decodeFromWorker(request[kScriptArgsKey]);
        base::ValueList list;
        if (args.isList()) list = args.toList();
        base::Value result = co_await callExport(name, function, std::move(list));
        co_return result;
    }
    co_return base::Value();
}

QCoro::Task<base::Value> ScriptHostWorker::callExport(QString name, base::Value function,
                                                      base::ValueList args) {
    // `function` is a copy: the module may be replaced while the call waits.
    base::Value result = asCallable(function)->invoke(args, base::Value());
    if (auto future = base::asFuture(result)) {
        const std::chrono::milliseconds bound =
            m_start.limits.runLimit() + m_start.limits.callGrace;
        const auto timedOut = std::make_exception_ptr(ScriptException(
            makeScriptError(QStringLiteral("the script's %1 gave no answer within %2 ms")
                                .arg(name)
                                .arg(bound.count()))));
        result = co_await base::withDeadline(*future, bound, timedOut,
                                             [](const base::Value& late) { releaseAllIn(late); });
    }
    co_return result;
}

base::ValueFuture ScriptHostWorker::callModuleExport(std::int64_t scriptId, const QString& name,
                                                     const base::ValueList& args) {
    auto it = m_modules.find(scriptId);
    if (it == m_modules.end())
        throwScriptError(QStringLiteral("no module is loaded under script id ") +
                         QString::number(scriptId));
    const base::Value function = it->second[name];
    const Callable* callable = asCallable(function);
    if (!callable) throwScriptError(QStringLiteral("the script exports no function ") + name);
    base::Value result = callable->invoke(args, base::Value());
    if (auto future = base::asFuture(result)) return *future;
    return base::readyFuture(std::move(result));
}

int ScriptHostWorker::startServer(bool resume) {
    if (!m_loopback) {
        if (!m_start.loopback)
            throwScriptError(QStringLiteral("the loopback server is not available"));
        m_loopback = m_start.loopback(*this);
    }
    return m_loopback->start(resume);
}

QCoro::Task<> ScriptHostWorker::dispatch(base::Value request) {
    const base::SendPortPtr replyPort = base::asSendPort(request[kReplyPortKey]);
    base::Value reply;
    try {
        const QString type = request[kTypeKey].textOr(QString());
        if (m_closed) {
            throwScriptError(QStringLiteral("the script host is closed"));
        } else if (type == kHostSetup) {
            m_filesBase = request[kFilesBaseKey].toText();
            setWorkerFilesBase(m_filesBase);
            m_mainPort = request[kMainPortKey];
            t_hostAssetPort = base::asSendPort(m_mainPort);
            reply = 1;
        } else if (type == kHostStartServer) {
            reply = startServer(request[kResumeFlagKey].boolOr(false));
        } else if (type == kHostScript) {
            try {
                reply = co_await runScriptRequest(request);
            } catch (...) {
                logError(describeCurrentException());
                reply = base::Value();
            }
        } else if (type == kHostEvaluate) {
            std::optional<int> flags;
            if (request[kEvalModeKey].isInt()) flags = int(request[kEvalModeKey].toInt());
            std::optional<QString> name;
            if (request[kNameKey].isText()) name = request[kNameKey].toText();
            reply = co_await evaluate(request[kSourceTextKey].toText(), flags, name);
        } else if (type == kHostClose) {
            reply = closeHost();
        }
        if (replyPort) replyPort->send(encodeForWorker(reply));
    } catch (...) {
        if (replyPort) replyPort->send(encodeFailure(std::current_exception()));
    }
    if (m_closed) {
        QThread::currentThread()->quit();
        co_return;
    }
    m_linger.extend();
}

base::Value ScriptHostWorker::closeHost() {
    m_closed = true;
    t_hostRuntime = nullptr;
    // Its connections hold streams and results of scripts: they end before the runtime does.
    m_loopback.reset();
    m_runtime->closeJobPort();
    for (auto& [id, exports] : m_modules) releaseAllIn(exports);
    m_modules.clear();
    freeAllCrossWorkerFunctions();
    m_runtime->close();  // throws the leak report
    return true;
}

ScriptHostThread::ScriptHostThread(ScriptHostStart start) : m_start(std::move(start)) {
    setObjectName(QStringLiteral("JSServer.runJsSerer"));
}

ScriptHostThread::~ScriptHostThread() {
    quit();
    wait();
}

void ScriptHostThread::run() {
    {
        ScriptHostWorker worker(m_start);
        m_start.uiPort->send(base::Value(base::HandlePtr(worker.requestPort())));
        exec();
    }
    releaseHttpClient();  // the request API and the loaders ran on this thread
    freeAllCrossWorkerFunctions();
    crypto::releaseThreadState();  // the cipher API ran on this thread
}

}  // namespace quenlo::script
