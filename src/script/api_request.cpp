#include "script/api_request.h"

#include "base/app_log.h"
#include "base/value_future.h"
#include "script/api_class.h"
#include "script/api_console.h"
#include "script/request_wrapper.h"
#include "script/script_error.h"
#include "script/script_file.h"
#include "script/script_proxy_stream.h"
#include "script/script_shared_buffer.h"

#include <QCoroTimer>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace quenlo::script {

using base::Value;
using base::ValueList;
using base::ValueMap;
using platform::ByteStreamPtr;
using platform::StreamRead;

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(5);
const QString kDefaultAgent = QStringLiteral("Mozilla/5.0");

// Tag -> cancel tokens of the requests still running under it. Script host worker only.
using RequestTagTable = std::map<QString, std::vector<CancelToken>>;

const Value& optionOf(const ValueMap& options, const char* key) {
    return options.at(QString::fromLatin1(key));
}

QString textOption(const ValueMap& options, const char* key, const QString& fallback) {
    return optionOf(options, key).textOr(fallback);
}

std::int64_t intOption(const ValueMap& options, const char* key, std::int64_t fallback) {
    return optionOf(options, key).intOr(fallback);
}

// The "timeout" option: an integer for both time-outs, or a list of integers (send, receive).
void readTimeouts(const ValueMap& options, RequestOptions& request) {
    const Value& timeout = optionOf(options, "timeout");
    if (timeout.isNone()) return;
    const QString refusal =
        QStringLiteral("TypeError: timeout must be an integer or a list of integers");
    if (timeout.isInt()) {
        request.sendTimeoutMs = int(timeout.toInt());
        request.receiveTimeoutMs = int(timeout.toInt());
        return;
    }
    if (!timeout.isList()) throwScriptError(refusal);
    const ValueList& list = timeout.toList();
    for (const Value& item : list)
        if (!item.isInt()) throwScriptError(refusal);
    if (list.size() > 0) request.sendTimeoutMs = int(list[0].toInt());
    if (list.size() > 1) request.receiveTimeoutMs = int(list[1].toInt());
}

RequestHeaders readHeaders(const ValueMap& options) {
    const Value* headers = options.find(QStringLiteral("headers"));
    if (!headers) return {{QStringLiteral("User-Agent"), kDefaultAgent}};
    if (!headers->isMap()) throwScriptError(QStringLiteral("TypeError: headers must be a map"));
    RequestHeaders list;
    for (const auto& [name, value] : headers->toMap())
        list.emplace_back(name, scriptValueText(value));
    return list;
}

// The content-type header as the script gave it: absent, or its text.
std::optional<QString> contentTypeHeader(const ValueMap& options) {
    const Value& headers = optionOf(options, "headers");
    if (!headers.isMap()) return std::nullopt;
    for (const auto& [name, value] : headers.toMap()) {
        if (name.compare(QLatin1String("content-type"), Qt::CaseInsensitive) != 0) continue;
        if (!value.isText())
            throwScriptError(QStringLiteral("TypeError: the content-type header must be a string"));
        return value.toText();
    }
    return std::nullopt;
}

// A map body as the "form" post type sends it: key=value joined with "&", in the map's order and
// without percent-encoding, as sites expect what their scripts send.
QString formText(const ValueMap& map) {
    QStringList pairs;
    for (const auto& [name, value] : map) pairs << name + QLatin1Char('=') + scriptValueText(value);
    return pairs.join(QLatin1Char('&'));
}

// Header values: one value as its text, several as a list of texts.
Value flattenHeaders(const ResponseHeaders& headers) {
    ValueMap map;
    for (const auto& [name, values] : headers) {
        if (values.size() == 1) {
            map.insert(name, values.first());
        } else {
            ValueList list;
            for (const QString& v : values) list.emplace_back(v);
            map.insert(name, Value(std::move(list)));
        }
    }
    return Value(std::move(map));
}

QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RequestError& e) {
        return e.message();
    } catch (const ScriptException& e) {
        return e.error()->message();
    } catch (...) {
        return base::describeCurrentException();
    }
}

// Calls a script callback and awaits its answer when it is a promise. The answer is the caller's
// to release.
QCoro::Task<Value> callCallback(Value callback, ValueList args) {
    const Callable* callable = asCallable(callback);
    if (!callable) co_return Value();
    Value answer = callable->invoke(args, Value());
    if (auto future = base::asFuture(answer)) answer = co_await *future;
    co_return answer;
}

ValueList textArgs(const QString& text) {
    ValueList args;
    args.emplace_back(text);
    return args;
}

struct Reply {
    std::optional<HttpResponse> response;
    QString error;
    int code() const { return response && response->statusCode ? response->statusCode : 500; }
    Value headers() const {
        return response ? flattenHeaders(response->headers) : Value(ValueMap{});
    }
    // The argument list of onResp: one map of code and headers.
    ValueList headArgs() const {
        ValueMap head{{QStringLiteral("code"), code()}, {QStringLiteral("headers"), headers()}};
        ValueList args;
        args.emplace_back(std::move(head));
        return args;
    }
    void cancelBody() const {
        if (response && response->stream) response->stream->cancel();
    }
};

// A failure of the request: its text, and the response it carried when the status test refused
// an answer.
void recordRequestFailure(std::exception_ptr error, Reply& reply) {
    reply.error = failureText(error);
    try {
        std::rethrow_exception(error);
    } catch (const RequestError& e) {
        if (e.kind() == RequestError::Kind::BadResponse && e.response())
            reply.response = *e.response();
    } catch (...) {
    }
}

// Mode 3 into the stream map's callbacks.
QCoro::Task<void> streamToCallbacks(const ValueMap& target, Reply& reply, bool shared) {
    releaseAllIn(co_await callCallback(target.at(QStringLiteral("onResp")), reply.headArgs()));
    const Value& onData = target.at(QStringLiteral("onData"));
    const Value& onDone = target.at(QStringLiteral("onDone"));
    const Value& onError = target.at(QStringLiteral("onError"));
    ByteStreamPtr body = reply.response ? reply.response->stream : nullptr;
    if (!body) {
        releaseAllIn(co_await callCallback(onError, textArgs(reply.error)));
        co_return;
    }
    if (onData.isNone()) {
        body->cancel();
        releaseAllIn(co_await callCallback(onDone, ValueList()));
        co_return;
    }
    std::exception_ptr failure;
    try {
        for (bool more = true; more;) {
            StreamRead step = co_await platform::nextRead(*body);
            if (step.kind == StreamRead::Kind::Error)
                throw RequestError(RequestError::Kind::Connection, step.error);
            if (step.kind == StreamRead::Kind::End) break;
            const Value chunk =
                shared ? sharedBufferMap(newSharedBuffer(step.data)) : Value(std::move(step.data));
            Value answer = co_await callCallback(onData, ValueList(1, chunk));
            while (answer.isInt() && answer.toInt() == 0) {
                co_await QCoro::sleepFor(kRetryPause);
                answer = co_await callCallback(onData, ValueList(1, chunk));
            }
            if (answer.isBool() && !answer.toBool()) more = false;
            if (answer.isInt() && answer.toInt() == -1) more = false;
            releaseAllIn(answer);
        }
        body->cancel();
        releaseAllIn(co_await callCallback(onDone, ValueList()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        body->cancel();
        reply.error = failureText(failure);
        releaseAllIn(co_await callCallback(onError, textArgs(reply.error)));
    }
}

// Mode 3 into a proxy response. The stream stops, and the upstream request with it, once the
// proxy stream is closed (its reader went away). No upstream chunk is read while the proxy stream
// holds one back, which is the back-pressure on the upstream.
QCoro::Task<void> streamToProxy(ScriptProxyStreamPtr proxy, Reply& reply) {
    ValueMap headers;
    if (reply.response) headers = flattenHeaders(relayableHeaders(*reply.response)).toMap();
    proxy->head(reply.code(), std::move(headers));
    ByteStreamPtr body = reply.response ? reply.response->stream : nullptr;
    if (!body) {
        proxy->write(QByteArray());
        proxy->close();
        co_return;
    }
    try {
        for (;;) {
            StreamRead step = co_await platform::nextRead(*body);
            if (step.kind == StreamRead::Kind::Error)
                throw RequestError(RequestError::Kind::Connection, step.error);
            if (step.kind == StreamRead::Kind::End) break;
            // Held back: wait until the reader has made room (or gone), then write the chunk.
            auto answer = proxy->write(step.data);
            while (answer == ScriptProxyStream::WriteAnswer::Paused) {
                co_await proxy->roomSignal();
                answer = proxy->write(step.data);
            }
            if (answer == ScriptProxyStream::WriteAnswer::Closed) {
                body->cancel();
                break;
            }
        }
    } catch (...) {
        body->cancel();
        reply.error = failureText(std::current_exception());
        base::logError(reply.error);
    }
    proxy->close();
}

// Mode 3 into a file. A chunk that cannot be written stops the stream and cancels the upstream
// request.
QCoro::Task<void> streamToFile(ScriptFilePtr file, Reply& reply) {
    ByteStreamPtr body = reply.response ? reply.response->stream : nullptr;
    if (!body) co_return;
    try {
        if (!openScriptFile(*file, QStringLiteral("w")))
            throwScriptError(QStringLiteral("FileSystemException: cannot open '%1' for writing")
                                 .arg(file->scriptPath()));
        for (;;) {
            StreamRead step = co_await platform::nextRead(*body);
            if (step.kind == StreamRead::Kind::Error)
                throw RequestError(RequestError::Kind::Connection, step.error);
            if (step.kind == StreamRead::Kind::End) break;
            writeScriptFile(*file, step.data);
        }
    } catch (...) {
        body->cancel();
        reply.error = failureText(std::current_exception());
        base::logError(reply.error);
    }
    try {
        flushScriptFile(*file);
    } catch (...) {
        base::logError(base::describeCurrentException());
    }
    file->closeHandle();
}

// One req call. `held` is what step 1 took hold of; finish() lets it go and forgets the token,
// before every result.
class RequestCallState {
public:
    RequestCallState(std::shared_ptr<RequestTagTable> tags, Value held)
        : m_tags(std::move(tags)), m_held(std::move(held)) {
        retainAllIn(m_held);
    }
    ~RequestCallState() { finish(); }

    CancelToken tagRequest(const QString& tag) {
        m_tag = tag;
        m_token = CancelToken();
        (*m_tags)[tag].push_back(*m_token);
        return *m_token;
    }

    void finish() {
        if (m_finished) return;
        m_finished = true;
        releaseAllIn(m_held);
        if (!m_token) return;
        auto it = m_tags->find(m_tag);
        if (it == m_tags->end()) return;
        std::erase_if(it->second, [&](const CancelToken& t) { return t.sameAs(*m_token); });
    }

private:
    std::shared_ptr<RequestTagTable> m_tags;
    Value m_held;
    QString m_tag;
    std::optional<CancelToken> m_token;
    bool m_finished = false;
};

QCoro::Task<Value> scriptRequest(std::shared_ptr<RequestTagTable> tags, RequestApiHooks hooks,
                                 QString url, ValueMap options) {
    const Value streamTarget = optionOf(options, "stream");
    RequestCallState call(tags, streamTarget);

    if (hooks.isSpecialAddress && hooks.isSpecialAddress(url)) {
        QString content;
        if (hooks.loadSource) content = co_await hooks.loadSource(url);
        call.finish();
        co_return Value(ValueMap{{QStringLiteral("headers"), Value(ValueMap{})},
                                 {QStringLiteral("content"), content}});
    }

    RequestOptions request;
    readTimeouts(options, request);
    std::optional<CancelToken> token;
    const QString tag = textOption(options, "tag", QString()).trimmed().toLower();
    if (!tag.isEmpty()) token = call.tagRequest(tag);

    const bool ownWorker = intOption(options, "thread", 0) == 1;
    const QString method = textOption(options, "method", QStringLiteral("get")).toLower();
    const std::int64_t mode = intOption(options, "buffer", 0);
    const bool shared = intOption(options, "shared", 0) == 1;
    request.headers = readHeaders(options);
    request.followRedirects = intOption(options, "redirect", 1) == 1;
    if (mode == 3 && !streamTarget.isMap())
        throwScriptError(QStringLiteral("TypeError: buffer 3 needs a stream map"));

    request.responseType = mode == 1 || mode == 2 ? ResponseType::Bytes
                           : mode == 3            ? ResponseType::Stream
                                                  : ResponseType::Plain;
    const auto acceptAll = [](int) { return true; };

    const std::optional<QString> givenType =
        method == QLatin1String("post") ? contentTypeHeader(options) : std::nullopt;

    Reply reply;
    try {
        RequestCall send;
        send.cancelToken = token;
        send.inOwnWorker = ownWorker;
        std::optional<RequestResult> result;
        if (method == QLatin1String("get")) {
            request.validateStatus = acceptAll;
            result = co_await requestWithOptions(url, ResultKind::Response, token, std::nullopt,
                                                 request, ownWorker);
        } else if (method == QLatin1String("post")) {
            request.method = QStringLiteral("POST");
            const Value& data = optionOf(options, "data");
            if (!data.isMap()) {
                request.contentType = givenType.value_or(QString());
                send.body = RequestBody::of(data);
            } else {
                request.validateStatus = acceptAll;
                const QString postType = textOption(options, "postType", QStringLiteral("json"));
                if (postType == QLatin1String("form")) {
                    request.contentType =
                        givenType.value_or(QStringLiteral("application/x-www-form-urlencoded"));
                    send.body = RequestBody::of(formText(data.toMap()));
                } else if (postType == QLatin1String("form-data")) {
                    request.contentType = givenType.value_or(QStringLiteral("multipart/form-data"));
                    std::vector<FormField> fields;
                    for (const auto& [name, value] : data.toMap()) fields.push_back({name, value});
                    if (!fields.empty()) send.body = RequestBody::form(std::move(fields));
                } else {
                    request.contentType = givenType.value_or(QStringLiteral("application/json"));
                    send.body = RequestBody::of(data);
                }
            }
            send.options = request;
            result = co_await safeRequest(url, ResultKind::Response, std::move(send));
        } else if (method == QLatin1String("head")) {
            request.method = QStringLiteral("HEAD");
            request.validateStatus = acceptAll;
            send.options = request;
            result = co_await safeRequest(url, ResultKind::Response, std::move(send));
        }
        if (result) reply.response = std::get<HttpResponse>(std::move(*result));
    } catch (...) {
        recordRequestFailure(std::current_exception(), reply);
    }

    Value content;
    const Value& data = reply.response ? reply.response->data : Value::none();
    switch (mode) {
        case 1: {
            QByteArray bytes = data.isBytes() ? data.toBytes() : QByteArray();
            content = shared ? sharedBufferMap(newSharedBuffer(std::move(bytes)))
                             : Value(std::move(bytes));
            break;
        }
        case 2:
            content = data.isBytes() ? QString::fromLatin1(data.toBytes().toBase64()) : QString();
            break;
        case 3: {
            const ValueMap& target = streamTarget.toMap();
            if (!target.contains(kHostObjectKey)) {
                co_await streamToCallbacks(target, reply, shared);
                content = QStringLiteral("stream...");
            } else if (auto proxy = asProxyStream(streamTarget)) {
                co_await streamToProxy(proxy, reply);
                content = QStringLiteral("proxy stream...");
            } else if (auto file = asScriptFile(streamTarget)) {
                co_await streamToFile(file, reply);
                content = QStringLiteral("jsfile...");
            } else {
                reply.cancelBody();
                call.finish();
                co_return Value();
            }
            break;
        }
        default:
            content = reply.response ? data : Value();
            break;
    }
    call.finish();
    co_return Value(ValueMap{{QStringLiteral("code"), reply.code()},
                             {QStringLiteral("headers"), reply.headers()},
                             {QStringLiteral("error"), reply.error},
                             {QStringLiteral("content"), std::move(content)}});
}

}  // namespace

QCoro::Task<void> installRequestApi(Value globalSetter, RequestApiHooks hooks) {
    auto tags = std::make_shared<RequestTagTable>();
    const Value cancel = newHostCallable(
        [tags](const ValueList& args, const Value&) {
            auto it = tags->find(args[0].textOr(QString()));
            if (it == tags->end()) return Value();
            const std::vector<CancelToken> tokens = std::move(it->second);
            tags->erase(it);
            for (const CancelToken& token : tokens) token.cancel();
            return Value();
        },
        {1, 1, false});
    const Value request = newHostCallable(
        [tags, hooks](const ValueList& args, const Value&) {
            const Value& options = args.size() > 1 ? args[1] : Value::none();
            return base::futureValue(
                base::futureOfTask(scriptRequest(tags, hooks, args[0].textOr(QString()),
                                                 options.isMap() ? options.toMap() : ValueMap{})));
        },
        {1, 2, false});
    co_await setScriptGlobal(globalSetter, QStringLiteral("reqCancel"), cancel);
    co_await setScriptGlobal(std::move(globalSetter), QStringLiteral("req"), request);
}

}  // namespace quenlo::script
