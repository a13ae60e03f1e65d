#include "script/cross_worker.h"

#include "base/app_log.h"

#include <map>
#include <mutex>

namespace quenlo::script {

namespace {

// A message holds the function's id and, under "call", either a signal text or a map with
// "arguments" and "this". Calls add a reply port.
const QString kFunctionIdKey = QStringLiteral("functionId");
const QString kCallKey = QStringLiteral("call");
const QString kArgumentsKey = QStringLiteral("arguments");
const QString kThisKey = QStringLiteral("this");
const QString kDup = QStringLiteral("dup");
const QString kRelease = QStringLiteral("release");
const QString kFree = QStringLiteral("free");

void serveCrossWorkerCalls(const base::Value& message);

// What each worker keeps of the functions it owns. Ids come from a counter, so two live functions
// never share one.
struct WorkerFunctions {
    // Starting at 1 leaves 0 free for a message without an id, which then finds no function.
    std::int64_t nextId = 1;
    // Holds a strong reference, so a shared function lives until free() erases it, even when
    // nothing else on its worker holds it.
    std::map<std::int64_t, CrossWorkerFunctionPtr> live;
    std::unique_ptr<base::ReceivePort> callPort;  // opened on first need
};

// Being thread_local, the state needs no lock, but sharing, freeing and decoding touch the state
// of whichever worker they run on.
WorkerFunctions& workerFunctions() {
    thread_local WorkerFunctions functions;
    return functions;
}

// One port serves all functions of a worker; the id in the message tells them apart.
base::SendPortPtr functionCallPort() {
    auto& functions = workerFunctions();
    if (!functions.callPort)
        functions.callPort = std::make_unique<base::ReceivePort>(serveCrossWorkerCalls);
    return functions.callPort->sendPort();
}

// Signals carry no reply port, so their answer is dropped here, including the failure for a
// function that is already gone.
void sendReply(const base::Value& message, base::Value answer) {
    if (auto port = base::asSendPort(message[kReplyPortKey])) port->send(std::move(answer));
}

// Runs a call message's content on the owner: a signal, or a call record.
QCoro::Task<base::Value> runCrossWorkerCall(CrossWorkerFunctionPtr function, base::Value call) {
    if (call.isText()) {
        if (call.toText() == kDup)
            function->retain();
        else if (call.toText() == kRelease)
            function->release();
        else if (call.toText() == kFree)
            function->free();
        co_return base::Value();
    }
    const Callable* callable = asCallable(function->wrapped());
    if (!callable) throwScriptError(QStringLiteral("handler released"));
    base::ValueList args;
    const base::Value decodedArgs = decodeFromWorker(call[kArgumentsKey]);
    if (decodedArgs.isList()) args = decodedArgs.toList();
    const base::Value thisValue = decodeFromWorker(call[kThisKey]);
    // Keep the wrapped callable alive across the wait even if it is freed meanwhile.
    const base::Value keep = function->wrapped();
    base::Value result = callable->invoke(args, thisValue);
    // A future is awaited on the owner, so the caller gets the settled value; a failed one throws
    // here and reaches the caller as an error.
    if (auto future = base::asFuture(result)) result = co_await *future;
    co_return result;
}

// The message is taken by value because the coroutine may outlive the reference given to the
// port's handler.
QCoro::Task<> serveCall(base::Value message) {
    try {
        auto& live = workerFunctions().live;
        auto it = live.find(message[kFunctionIdKey].intOr(0));
        if (it == live.end()) throwScriptError(QStringLiteral("handler released"));
        // The function pointer is copied into the coroutine, so a "free" signal that erases the
        // map entry during the wait does not destroy the object in use.
        const base::Value result = co_await runCrossWorkerCall(it->second, message[kCallKey]);
        sendReply(message, encodeForWorker(result));
    } catch (...) {
        sendReply(message, encodeFailure(std::current_exception()));
    }
}

void serveCrossWorkerCalls(const base::Value& message) {
    // Started without waiting for its end, so a call waiting on a future does not hold up the next
    // message.
    serveCall(message);
}

// Sends a call message to the owner and gives the future of the decoded reply.
QCoro::Task<base::Value> callRemote(base::SendPortPtr owner, std::int64_t id, base::Value content) {
    auto channel = base::ReplyChannel::open();
    base::ValueMap message{{kFunctionIdKey, base::Value(static_cast<long long>(id))},
                           {kCallKey, std::move(content)},
                           {kReplyPortKey, channel.port}};
    // A failed send throws at once, since no reply would come to end the wait below.
    if (!owner->send(base::Value(std::move(message))))
        throwScriptError(QStringLiteral("handler released"));
    co_return decodeReply(co_await channel.reply);
}

}  // namespace

// Joins two workers whose steps may come in either order: one delivers the answer, the other
// listens for it. Whichever comes first leaves its part here, and the second posts the callback to
// the listener's mailbox instead of calling it directly.
struct FutureForm::Relay {
    std::mutex mutex;  // guards the fields below
    bool delivered = false;
    base::Value answer;
    std::shared_ptr<base::Mailbox> listener;
    std::function<void(const base::Value&)> onAnswer;

    void deliver(base::Value value) {
        std::lock_guard lock(mutex);
        // The first answer stands; later ones are ignored.
        if (delivered) return;
        delivered = true;
        if (listener) {
            listener->post([fn = std::move(onAnswer), value = std::move(value)] { fn(value); });
            listener.reset();
        } else {
            answer = std::move(value);
        }
    }
    void listen(std::shared_ptr<base::Mailbox> mailbox,
                std::function<void(const base::Value&)> fn) {
        std::lock_guard lock(mutex);
        if (delivered) {
            mailbox->post([fn = std::move(fn), value = std::move(answer)] { fn(value); });
            return;
        }
        listener = std::move(mailbox);
        onAnswer = std::move(fn);
    }
};

// The registered function takes over the callable's script reference, which free() releases later.
// Sharing the same callable twice gives two ids, each freed separately.
CrossWorkerFunctionPtr CrossWorkerFunction::share(base::Value callable) {
    auto& functions = workerFunctions();
    auto function = std::shared_ptr<CrossWorkerFunction>(new CrossWorkerFunction);
    function->m_functionId = functions.nextId++;
    function->m_wrapped = std::move(callable);
    functions.live.emplace(function->m_functionId, function);
    return function;
}

CrossWorkerFunction::CrossWorkerFunction(std::int64_t id, base::SendPortPtr ownerPort)
    : m_functionId(id), m_ownerPort(std::move(ownerPort)) {}

CrossWorkerFunction::~CrossWorkerFunction() {
    // A copy that nobody holds any more lets its owner go.
    if (!isOwner() && !m_freed) signal(kFree);
}

void CrossWorkerFunction::signal(const QString& what) const {
    base::ValueMap message{{kFunctionIdKey, base::Value(static_cast<long long>(m_functionId))},
                           {kCallKey, what}};
    m_ownerPort->send(base::Value(std::move(message)));
}

// Counts holders beyond the first, and a copy reports its own to the owner. From a count of 0, one
// retain makes it 1, the first release brings it back to 0, and the second takes it to -1, which
// frees. On a copy those three steps send "dup", "release" and "free".
void CrossWorkerFunction::retain() const {
    if (isOwner()) {
        ++m_keepAlive;
        return;
    }
    ++m_extraHolders;
    signal(kDup);
}

void CrossWorkerFunction::release() const {
    if (isOwner()) {
        if (--m_keepAlive < 0) free();
        return;
    }
    if (--m_extraHolders < 0)
        free();
    else
        signal(kRelease);
}

void CrossWorkerFunction::free() const {
    if (m_freed) return;
    // Set before anything else, so a nested or repeated free returns at once.
    m_freed = true;
    if (!isOwner()) {
        signal(kFree);
        return;
    }
    // Emptied before the reference is released, so a call that comes later finds no callable and
    // fails with "handler released". The erase must stay the last step, as no member may be
    // touched after it.
    const base::Value wrapped = std::exchange(m_wrapped, base::Value());
    if (auto ref = asReference(wrapped)) ref->release();
    workerFunctions().live.erase(m_functionId);  // may drop the last holder of this object
}

base::Value CrossWorkerFunction::invoke(const base::ValueList& args,
                                        const base::Value& thisValue) const {
    // The owner runs the call without going through its port, but still encodes the arguments
    // because runCrossWorkerCall decodes them. Either way the caller gets a future.
    if (isOwner()) {
        // Handed to the coroutine so that the object outlives the caller's own reference to it.
        auto self = std::static_pointer_cast<const CrossWorkerFunction>(shared_from_this());
        base::ValueMap call{{kArgumentsKey, encodeForWorker(base::Value(args))},
                            {kThisKey, encodeForWorker(thisValue)}};
        return base::futureValue(
            base::futureOfTask(runCrossWorkerCall(self, base::Value(std::move(call)))));
    }
    base::ValueMap call{{kArgumentsKey, encodeForWorker(base::Value(args))},
                        {kThisKey, encodeForWorker(thisValue)}};
    return base::futureValue(
        base::futureOfTask(callRemote(m_ownerPort, m_functionId, base::Value(std::move(call)))));
}

// Only the id and the port go into the form; the callable itself stays in this worker's map.
base::Value shareFunction(base::Value callable) {
    auto function = CrossWorkerFunction::share(std::move(callable));
    return base::Value(base::HandlePtr(
        std::make_shared<FunctionForm>(function->functionId(), functionCallPort())));
}

std::size_t liveCrossWorkerFunctionCount() {
    return workerFunctions().live.size();
}

void freeAllCrossWorkerFunctions() {
    // A copy, because free() erases from the live map and would invalidate the iteration.
    auto live = workerFunctions().live;
    for (auto& [id, function] : live) function->free();
}

// A map with the error key marks a failure; decodeReply and the future branch of decodeAt test for
// that key.
base::Value encodeFailure(std::exception_ptr error) {
    return base::Value(
        base::ValueMap{{kErrorValueKey, scriptErrorValue(fillScriptError(std::move(error)))}});
}

namespace {

// Lists and maps are rebuilt with each member passed through form; a value nested past the bound
// is refused before any deeper level is looked at.
template <class Form>
base::Value mapMembers(const base::Value& value, int depth, Form form) {
    // The outermost list or map is at depth 0, so with a bound of 3 those at depths 0, 1 and 2
    // pass and one at depth 3 is refused. Plain values do not count. The check also limits the
    // recursion.
    if (depth >= base::kMaxValueDepth)
        throwScriptError(QStringLiteral("RangeError: ") +
                         QLatin1String(base::kValueTooDeepMessage));
    if (value.isList()) {
        base::ValueList list;
        list.reserve(value.toList().size());
        for (const auto& item : value.toList()) list.push_back(form(item, depth + 1));
        return list;
    }
    base::ValueMap map;
    map.reserve(value.toMap().size());
    for (const auto& [key, item] : value.toMap()) map.insert(key, form(item, depth + 1));
    return map;
}

base::Value encodeAt(const base::Value& value, int depth);
base::Value decodeAt(const base::Value& message, int depth);

}  // namespace

base::Value encodeForWorker(const base::Value& value) {
    return encodeAt(value, 0);
}

base::Value decodeFromWorker(const base::Value& message) {
    return decodeAt(message, 0);
}

namespace {

base::Value encodeAt(const base::Value& value, int depth) {
    if (value.isList() || value.isMap()) return mapMembers(value, depth, encodeAt);
    if (!value.isHandle()) return value;
    const base::HandlePtr& handle = value.toHandle();
    // A copy is passed on with its original owner's port: when worker B sends worker A's function
    // to worker C, C calls A directly and not through B.
    if (auto function = std::dynamic_pointer_cast<const CrossWorkerFunction>(handle)) {
        return base::Value(base::HandlePtr(std::make_shared<FunctionForm>(
            function->functionId(),
            function->isOwner() ? functionCallPort() : function->ownerPort())));
    }
    if (std::dynamic_pointer_cast<const ScriptFunctionRef>(handle)) return shareFunction(value);
    if (auto future = base::asFuture(value)) {
        auto relay = std::make_shared<FutureForm::Relay>();
        future->then([relay](const base::ValueFuture& done) {
            // Encoded on the worker that completed it, which is the one that owns its values.
            base::Value answer;
            try {
                // The result is a message of its own, so its depth starts at 0 again. If encoding
                // it throws, for example on too deep a value, the failure is delivered instead, as
                // the listener would otherwise wait forever.
                answer = done.isFailed() ? encodeFailure(done.error()) : encodeAt(done.result(), 0);
            } catch (...) {
                answer = encodeFailure(std::current_exception());
            }
            relay->deliver(std::move(answer));
        });
        return base::Value(base::HandlePtr(std::make_shared<FutureForm>(relay)));
    }
    return value;  // ScriptError, ports, host functions, forms: readable anywhere
}

base::Value decodeAt(const base::Value& message, int depth) {
    if (message.isList() || message.isMap()) return mapMembers(message, depth, decodeAt);
    if (!message.isHandle()) return message;
    const base::HandlePtr& handle = message.toHandle();
    if (auto form = std::dynamic_pointer_cast<const FunctionForm>(handle)) {
        auto& functions = workerFunctions();
        // A form that returns to its owner becomes the original function again, so calls need no
        // messages. If its id has been freed, a copy is made instead, whose calls are answered
        // with "handler released".
        if (functions.callPort && form->ownerPort() == functions.callPort->sendPort()) {
            auto it = functions.live.find(form->id());
            if (it != functions.live.end()) return base::Value(base::HandlePtr(it->second));
        }
        return base::Value(
            base::HandlePtr(std::make_shared<CrossWorkerFunction>(form->id(), form->ownerPort())));
    }
    if (auto form = std::dynamic_pointer_cast<const FutureForm>(handle)) {
        base::ValuePromise promise;
        // Naming the current mailbox makes the answer arrive on this worker, so that functions in
        // it are decoded against this worker's own state.
        form->relay()->listen(base::Mailbox::current(), [promise](const base::Value& answer) {
            if (answer.isMap() && answer.toMap().contains(kErrorValueKey)) {
                ScriptErrorPtr error = asScriptError(answer[kErrorValueKey]);
                if (!error) error = makeScriptError(QStringLiteral("unknown error"));
                promise.reject(std::make_exception_ptr(ScriptException(error)));
            } else {
                promise.resolve(decodeFromWorker(answer));
            }
        });
        return base::futureValue(promise.future());
    }
    return message;
}

}  // namespace

// The counterpart of serveCall's reply: a failure is thrown again on the calling side, which fails
// the future that callRemote stands for. An error value that is not a script error becomes
// "unknown error".
base::Value decodeReply(const base::Value& reply) {
    if (reply.isMap() && reply.toMap().contains(kErrorValueKey)) {
        ScriptErrorPtr error = asScriptError(reply[kErrorValueKey]);
        throwScriptError(error ? error : makeScriptError(QStringLiteral("unknown error")));
    }
    return decodeFromWorker(reply);
}

}  // namespace quenlo::script
