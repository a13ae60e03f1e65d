/*
 * Runs one script host worker at a time and turns its messages into awaitable replies. Spawning
 * sets a future for the worker's port before the thread starts, so a request made during start-up
 * waits for the port instead of failing. A request then sends its map with a fresh reply port,
 * keeps a promise in m_pending and resumes on the reply or on the worker's end. The finished
 * signal clears this state so that a later spawn can start afresh.
 */
#include "runtime/script_host_client.h"

#include "base/app_log.h"
#include "base/json.h"
#include "runtime/loopback_routes.h"
#include "script/cross_worker.h"
#include "script/host_protocol.h"
#include "script/script_error.h"

#include <QtGlobal>

#include <utility>

namespace quenlo::runtime {

using namespace script::host;
using script::throwScriptError;

ScriptHostClient::ScriptHostClient(script::ScriptSourceLoader moduleLoader,
                                   script::ScriptLimits limits,
                                   script::ScriptRuntime::ConsoleSink console)
    : m_moduleLoader(std::move(moduleLoader)),
      m_limits(limits),
      m_console(std::move(console)),
      m_versionText(QString::fromLatin1(qVersion()).section(QLatin1Char(' '), 0, 0)),
      m_context(std::make_unique<QObject>()) {
    m_loopbackOptions.versionText = m_versionText;
    // A timeout of 5000 gives a bound of 5000 ms; an unset, zero or negative one keeps the bound
    // that LoopbackOptions starts with.
    if (m_limits.timeout && *m_limits.timeout > 0)
        m_loopbackOptions.runBound = std::chrono::milliseconds(*m_limits.timeout);
}

ScriptHostClient::~ScriptHostClient() {
    // Goes first: a request resumed by the rejections below finds its weak copy expired and throws
    // before it reads a member.
    m_lifetime.reset();
    m_closing = true;
    if (m_board) m_board->closeAll();
    if (m_hostPort && m_hostPort->isReady() && !m_hostPort->isFailed()) {
        if (auto port = base::asSendPort(m_hostPort->result()))
            port->send(base::Value(base::ValueMap{{kTypeKey, kHostClose}}));
    }
    m_context.reset();  // no finished handling while tearing down
    m_thread.reset();   // waits for the host worker to end
    // Requests still waiting (for the worker's port or for a reply) end with an error; they find
    // the client gone and touch nothing of it.
    const auto gone = std::make_exception_ptr(script::ScriptException(
        script::makeScriptError(QStringLiteral("the script host client has gone"))));
    if (m_hostPortCompleter && !m_hostPortCompleter->isDone()) m_hostPortCompleter->reject(gone);
    for (auto& promise : std::exchange(m_pending, {})) promise.reject(gone);
}

void ScriptHostClient::spawnScriptHostWorker() {
    // m_hostPort doubles as the running mark. It stays set until onHostPortDone, also while a
    // close is under way, so a spawn in that span does nothing.
    if (m_hostPort) return;
    m_board = std::make_shared<script::ModuleRequestBoard>();
    m_fromHost = std::make_unique<base::ReceivePort>(
        [this](const base::Value& message) { handleHostWorkerMessage(message); });
    m_hostPortCompleter.emplace();
    m_hostPort = m_hostPortCompleter->future();
    script::ScriptHostStart start{m_fromHost->sendPort(),
                                  m_limits,
                                  m_moduleLoader,
                                  m_board,
                                  m_console,
                                  loopbackServerFactory(m_loopbackOptions)};
    m_thread = std::make_unique<script::ScriptHostThread>(std::move(start));
    // Connected before start() so that a worker that ends at once is still noticed. The context
    // object makes the handler run on the UI worker, not on the ending thread.
    QObject::connect(m_thread.get(), &QThread::finished, m_context.get(),
                     [this] { onHostPortDone(); });
    m_thread->start();
}

void ScriptHostClient::handleHostWorkerMessage(const base::Value& message) {
    if (base::asSendPort(message) && m_hostPortCompleter && !m_hostPortCompleter->isDone()) {
        m_hostPortCompleter->resolve(message);
        return;
    }
    if (!message.isMap()) return;
    const QString kind = message[kKindKey].textOr(QString());
    if (kind == kRejectionKind) {
        try {
            const base::Value reason = script::decodeFromWorker(message[kReasonKey]);
            const auto error = script::asScriptError(reason);
            base::logError(QStringLiteral("unhandled promise rejection: ") +
                           (error ? error->message()
                                  : reason.textOr(QString::fromUtf8(base::toJson(reason)))));
        } catch (...) {
            base::logError(QStringLiteral("host Promise Rejection Handler error: ") +
                           base::describeCurrentException());
        }
    } else if (kind == kModuleRequestKind) {
        answerModuleRequest(message[kNameKey].textOr(QString()), message[kCellKey].intOr(0));
    }
}

// An empty name or a throwing loader still answers the cell, with no text. The name is taken by
// value to outlast the wait, and the local board keeps a late answer with the worker that asked,
// even when a newer worker has its own board.
QCoro::Task<> ScriptHostClient::answerModuleRequest(QString name, std::int64_t cell) {
    auto board = m_board;  // the client may go while the loader waits; the board stays
    std::optional<QString> text;
    try {
        if (!name.isEmpty()) text = co_await m_moduleLoader(name);
    } catch (...) {
        base::logError(base::describeCurrentException());
        text.reset();
    }
    board->answer(cell, text);
}

// After this, evaluateInScriptHost spawns a new worker, whereas sendToScriptHost and
// sendCloseRequest fail as "not running" until something has spawned one.
void ScriptHostClient::onHostPortDone() {
    // The worker has ended: the next request starts a new one; what waited gets an error.
    m_hostPort.reset();
    if (m_hostPortCompleter && !m_hostPortCompleter->isDone())
        m_hostPortCompleter->reject(std::make_exception_ptr(script::ScriptException(
            script::makeScriptError(QStringLiteral("the script host worker closed")))));
    m_hostPortCompleter.reset();
    if (m_board) m_board->closeAll();
    m_fromHost.reset();
    // Moved out first, so that code resumed by a rejection cannot change the vector being walked.
    // Rejected requests leave request() by exception and skip their own erase, hence the clearing
    // here.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& promise : pending)
        promise.reject(std::make_exception_ptr(script::ScriptException(
            script::makeScriptError(QStringLiteral("the script host has ended")))));
    m_closing = false;
}

QCoro::Task<base::Value> ScriptHostClient::request(base::ValueMap request, bool decode) {
    if (!m_hostPort) throwScriptError(QStringLiteral("the script host is not running"));
    if (m_closing) throwScriptError(QStringLiteral("the script host is closed"));
    const bool closing = request[kTypeKey].textOr(QString()) == kHostClose;
    const std::weak_ptr<int> lifetime = m_lifetime;
    // A copy, since onHostPortDone may reset the member during the wait.
    const base::ValueFuture hostPort = *m_hostPort;
    const base::Value portValue = co_await hostPort;
    if (lifetime.expired()) throwScriptError(QStringLiteral("the script host client has gone"));
    auto port = base::asSendPort(portValue);
    // Checked again after the wait: when a close and an evaluation both wait for the port and the
    // close resumes first, it sets m_closing and the evaluation ends here.
    if (!port || m_closing) throwScriptError(QStringLiteral("the script host is closed"));
    if (closing) m_closing = true;
    auto channel = base::ReplyChannel::open();
    request.insert(script::kReplyPortKey, channel.port);
    // The reply, or an error when the worker ends first.
    base::ValuePromise outcome;
    m_pending.push_back(outcome);
    // The callback holds a copy of the promise and not the client, so a late reply touches no
    // member.
    channel.reply.then(
        [outcome](const base::ValueFuture& reply) { outcome.resolve(reply.result()); });
    if (!port->send(base::Value(std::move(request))))
        throwScriptError(QStringLiteral("the script host is closed"));
    const base::ValueFuture waiting = outcome.future();
    base::Value reply = co_await waiting;
    if (lifetime.expired()) throwScriptError(QStringLiteral("the script host client has gone"));
    // Found by identity because replies may come in another order: with A, B and C waiting and B
    // answered first, B alone is removed.
    std::erase_if(m_pending,
                  [&](const base::ValuePromise& p) { return p.future().sameAs(waiting); });
    if (!decode) co_return reply;
    co_return script::decodeReply(reply);
}

QCoro::Task<base::Value> ScriptHostClient::sendToScriptHost(base::ValueMap request) {
    co_return co_await this->request(std::move(request), false);
}

namespace {
// Built outside the coroutines: g++ 12 rejects initializer lists inside them.
base::ValueMap evaluateRequest(const QString& code, const std::optional<QString>& unitName,
                               std::optional<int> flags) {
    // Both optional keys are present even when unset, with an empty value: the installer's start
    // script sends its address and 1, its global setter neither.
    return base::ValueMap{{kTypeKey, kHostEvaluate},
                          {kSourceTextKey, code},
                          {kNameKey, unitName ? base::Value(*unitName) : base::Value()},
                          {kEvalModeKey, flags ? base::Value(*flags) : base::Value()}};
}
base::ValueMap closeRequest() {
    return base::ValueMap{{kTypeKey, kHostClose}};
}
}  // namespace

QCoro::Task<base::Value> ScriptHostClient::evaluateInScriptHost(QString code,
                                                                std::optional<QString> unitName,
                                                                std::optional<int> flags) {
    // Must precede request(), which refuses to run without m_hostPort. During a close this does
    // nothing, and request() throws until the worker's end has been handled.
    spawnScriptHostWorker();
    co_return co_await this->request(evaluateRequest(code, unitName, flags), true);
}

QCoro::Task<base::Value> ScriptHostClient::sendCloseRequest() {
    co_return co_await request(closeRequest(), true);
}

}  // namespace quenlo::runtime
