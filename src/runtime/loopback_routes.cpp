/*
 * Serves the loopback HTTP endpoints of a script host worker and manages the listener that carries
 * them. The server's constructor builds one handler chain, a Host check around optional request
 * logging around a router, and start() gives that same chain to each listener it binds. The
 * handlers and the server share one Shared record, which a running request can keep alive after
 * the server has gone; start() writes into it the port that the Host check compares with. A proxy
 * request runs from handleProxyRoute to proxyAnswer, which calls the site's module under a
 * deadline, and then to replyAnswer, which turns the script's reply into a response.
 */
#include "runtime/loopback_routes.h"

#include "base/app_log.h"
#include "base/json.h"
#include "base/value_future.h"
#include "platform/file_span_stream.h"
#include "platform/http_server.h"
#include "runtime/source_loaders.h"
#include "script/files_root.h"
#include "script/host_protocol.h"
#include "script/proxy_address.h"
#include "script/request_wrapper.h"
#include "script/script_error.h"
#include "script/script_file.h"
#include "script/script_proxy_stream.h"
#include "script/script_reference.h"
#include "script/script_shared_buffer.h"
#include "server/handler_cascade.h"
#include "server/request_logging.h"
#include "server/router.h"
#include "server/serving.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHostAddress>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace quenlo::runtime {

using base::Value;
using base::ValueList;
using base::ValueMap;
using server::Body;
using server::HeaderMap;
using server::ServerRequestPtr;
using server::ServerResponse;
using server::ServerResponsePtr;

struct LoopbackServer::Shared {
    script::ScriptHostWorker* host = nullptr;  // null once the server has gone
    LoopbackOptions options;
    // Stays 0 until start() has bound a port. The handlers are built before that, so they read the
    // port from here at each request and must not copy it when they are made.
    int port = 0;
};

namespace {

// The proxy function did not answer (or its stream gave no head) within its bound.
struct ProxyTimedOut {};

ServerResponsePtr textAnswer(int status, const QString& text) {
    return ServerResponse::create(status, text, server::errorHeaders());
}

ServerResponsePtr internalError() {
    return textAnswer(500, QStringLiteral("Internal Server Error"));
}

// Only %XX sequences are decoded and a plus sign stays a plus sign: "a%20b+c" gives "a b+c".
QString percentDecoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// A response body of `length` bytes of the file from `offset`: the connection sends it straight
// from the file.
Body fileBody(const QString& path, qint64 offset, qint64 length) {
    return Body(
        std::make_shared<server::MessageBody>(platform::FileSpanStream::open(path, offset, length),
                                              server::MessageBody::Encoding::None, length));
}

// Drops what a script answered too late: its engine references, and the stream it would have
// served.
void discardReply(const Value& reply) {
    // This serves replies that arrive after the deadline and replies whose answer could not be
    // built. In both cases there is no response whose completion would close the stream, so it has
    // to be closed here.
    if (reply.isMap())
        if (auto stream = script::asProxyStream(reply["content"])) stream->close();
    script::releaseAllIn(reply);
}

// The future's outcome, or ProxyTimedOut when it has not come within `bound`. A result that
// comes later is handed to `late`.
base::ValueFuture withDeadline(const base::ValueFuture& future, std::chrono::milliseconds bound,
                               std::function<void(const Value&)> late) {
    // The result and the timer race to settle this one promise. Both callbacks run on the same
    // worker, so a plain shared flag is enough to tell the loser that it came second.
    base::ValuePromise outcome;
    auto timedOut = std::make_shared<bool>(false);
    future.then([outcome, timedOut, late](const base::ValueFuture& f) {
        if (*timedOut) {
            // The waiting coroutine has already resumed with ProxyTimedOut, so nobody else will
            // take this result. A late failure holds nothing to release and is dropped.
            if (!f.isFailed() && late) late(f.result());
            return;
        }
        if (f.isFailed())
            outcome.reject(f.error());
        else
            outcome.resolve(f.result());
    });
    if (!future.isReady())
        QTimer::singleShot(bound, [outcome, timedOut] {
            // reject() gives true only when the promise was still open. When the result came first
            // the flag stays false, and the timer firing later has no effect.
            if (outcome.reject(std::make_exception_ptr(ProxyTimedOut{}))) *timedOut = true;
        });
    return outcome.future();
}

// The request headers the script is given: one text per name, names in lower case.
ValueMap requestHeaderMap(const server::ServerRequest& request) {
    ValueMap map;
    for (const auto& [name, value] : request.headers().entries()) map.insert(name.toLower(), value);
    return map;
}

// The header segment as a map of texts.
ValueMap headerSegmentMap(const QString& segment) {
    // "_" stands for no headers, since a path segment cannot be left empty. Otherwise the segment
    // is percent-encoded JSON: "%7B%22a%22%3A%22b%22%7D" gives {"a":"b"}, while {"a":1} throws
    // because its value is not a text.
    if (segment == u"_") return {};
    const Value parsed = base::parseJson(percentDecoded(segment));
    if (!parsed.isMap()) throw std::runtime_error("the header segment is not a JSON object");
    for (const auto& [name, value] : parsed.toMap())
        if (!value.isText()) throw std::runtime_error("a header of the segment is not a text");
    return parsed.toMap();
}

std::optional<std::int64_t> integerOf(const Value& value) {
    if (value.isInt()) return value.toInt();
    // A whole number may arrive from the script as a double: 200.0 counts as 200, while 200.5 does
    // not survive the round trip through an integer and gives no value.
    if (value.isDouble() && value.toDouble() == double(std::int64_t(value.toDouble())))
        return std::int64_t(value.toDouble());
    return std::nullopt;
}

// Mode 3: the content's host object decides the answer.
QCoro::Task<ServerResponsePtr> hostObjectAnswer(Value reply, int status, HeaderMap headers,
                                                std::chrono::milliseconds bound) {
    // This reference points into the coroutine's own copy of the reply. The parameter is taken by
    // value so that the reference stays valid across the co_await below.
    const Value& content = reply["content"];
    if (auto stream = script::asProxyStream(content)) {
        try {
            // The status and headers can be read only once the stream has its head, so the answer
            // waits for it. They come from the stream itself; the reply's own code and headers are
            // not used for streams.
            co_await withDeadline(stream->headSignal(), bound, {});
        } catch (const ProxyTimedOut&) {
            stream->close();
            throw;
        }
        // The stream is closed once the answer is done on the wire: written, failed, the client
        // gone, or its body dropped unread (HEAD) or re-framed by the serving layer.
        co_return ServerResponse::create(stream->statusCode(), Body(stream->body()),
                                         server::headersFromLooseValues(stream->headers()), {},
                                         [stream] { stream->close(); });
    }
    // A script file is always sent whole, with the reply's status and headers. A path that cannot
    // be resolved, or that names no regular file, gives a 500.
    if (auto file = script::asScriptFile(content)) {
        const QString path = script::ensureFilesRoot(*file, script::workerFilesBase());
        if (path.isEmpty() || !QFileInfo(path).isFile()) co_return internalError();
        co_return ServerResponse::create(status, fileBody(path, 0, QFileInfo(path).size()),
                                         std::move(headers));
    }
    // take() may give nothing, and the answer then has an empty body instead of failing.
    if (auto buffer = script::asSharedBuffer(content))
        co_return ServerResponse::create(status, Body(buffer->take().value_or(QByteArray())),
                                         std::move(headers));
    co_return internalError();
}

// The response for the script's reply (steps 6 and 7 of the proxy route).
QCoro::Task<ServerResponsePtr> replyAnswer(Value reply, std::chrono::milliseconds bound) {
    // A script may return its reply as JSON text instead of an object. Only this coroutine's copy
    // is replaced by the parsed value; proxyAnswer keeps the original for releasing its
    // references.
    if (reply.isText()) reply = base::parseJson(reply.toText());
    if (!reply.isMap()) co_return internalError();
    const Value& headerValue = reply["headers"];
    HeaderMap headers =
        headerValue.isMap() ? server::headersFromLooseValues(headerValue.toMap()) : HeaderMap();
    // A missing or fractional code becomes 500 for modes 1 and 2 and for a file or buffer in mode
    // 3. The default mode treats it as an error further down, which is why the optional is kept
    // beside the status.
    const std::optional<std::int64_t> code = integerOf(reply["code"]);
    const int status = int(code.value_or(500));
    const std::int64_t mode = integerOf(reply["buffer"]).value_or(0);
    const Value& content = reply["content"];
    if (mode == 1) {
        // Mode 1 sends raw content: bytes as they are, text as UTF-8, and an empty body for a
        // value of another kind.
        QByteArray bytes = content.isBytes()  ? content.toBytes()
                           : content.isText() ? content.toText().toUtf8()
                                              : QByteArray();
        co_return ServerResponse::create(status, Body(std::move(bytes)), std::move(headers));
    }
    if (mode == 2) {
        QByteArray bytes;
        if (content.isText()) {
            // Decoding is strict, so one invalid character fails the request instead of sending
            // damaged bytes. "SGVsbG8=" gives the 5 bytes of "Hello".
            auto decoded = QByteArray::fromBase64Encoding(content.toText().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) throw std::runtime_error("the content is not base64 text");
            bytes = std::move(*decoded);
        }
        // A length supplied by the script may describe the base64 text, which is longer than the
        // decoded body: 8 characters against 5 bytes for "SGVsbG8=". The header is therefore set
        // from the decoded size.
        ValueMap length;
        length.insert(QStringLiteral("content-length"), QString::number(bytes.size()));
        headers = server::updateHeaders(headers, length);
        co_return ServerResponse::create(status, Body(std::move(bytes)), std::move(headers));
    }
    if (mode == 3) co_return co_await hostObjectAnswer(reply, status, std::move(headers), bound);
    if (!code) throw std::runtime_error("the reply has no code");
    co_return ServerResponse::create(status, Body::fromValue(content), std::move(headers));
}

QCoro::Task<ServerResponsePtr> proxyAnswer(std::shared_ptr<LoopbackServer::Shared> shared,
                                           ServerRequestPtr request, QStringList params) {
    // The token is compared before anything else is decoded or looked up, so a request with a
    // wrong one gets no further than this line. The params follow the route pattern: uuid, stype,
    // site, header, url. A sixth one, ext, is accepted by the second pattern but not read here.
    if (params.value(0) != script::proxyToken()) co_return textAnswer(403, "Forbidden");
    if (!shared->host) co_return internalError();
    const QString stypeText = percentDecoded(params.value(1));
    const QString site = percentDecoded(params.value(2));
    // The segment is decoded before it is split, so encoded slashes separate parts too: "a%2Fb"
    // reaches the script as "a" and "b".
    ValueList urlParts;
    for (const QString& part : percentDecoded(params.value(4)).split(u'/'))
        urlParts.push_back(part);
    const ValueMap segmentHeaders = headerSegmentMap(params.value(3));
    bool isNumber = false;
    const std::int64_t stype = stypeText.toLongLong(&isNumber);
    if (!isNumber) throw std::runtime_error("the site type is not a number");
    const std::int64_t id = script::scriptIdFor(site, stype);

    const auto& options = shared->options;
    // With the default options this is 30000 + 5000 = 35000 ms. The grace lets the engine's own
    // run bound end the call first. The same bound is applied afresh when replyAnswer waits for a
    // stream's head.
    const std::chrono::milliseconds bound = options.runBound + options.proxyGrace;
    ValueList args;
    args.push_back(Value(std::move(urlParts)));
    args.push_back(Value(segmentHeaders));
    args.push_back(Value(requestHeaderMap(*request)));
    const base::ValueFuture call =
        shared->host->callModuleExport(id, QStringLiteral("proxy"), args);
    Value reply;
    try {
        // discardReply is passed as the late handler: a reply that comes after the 504 has been
        // sent still holds engine references, and possibly an open stream, that must be given up.
        reply = co_await withDeadline(call, bound, discardReply);
    } catch (const ProxyTimedOut&) {
        base::logDebug(QStringLiteral("proxy of %1 gave no answer in time").arg(site));
        co_return textAnswer(504, QStringLiteral("Gateway Timeout"));
    }
    try {
        ServerResponsePtr response = co_await replyAnswer(reply, bound);
        // Only the engine references are released on success. A stream in the reply must stay
        // open, because the response is still to be sent from it and closes it on completion.
        script::releaseAllIn(reply);
        co_return response;
    } catch (...) {
        // No response was made, so no completion callback will close the stream; it is closed here
        // along with the release.
        discardReply(reply);
        throw;
    }
}

QCoro::Task<ServerResponsePtr> handleProxyRoute(std::shared_ptr<LoopbackServer::Shared> shared,
                                                ServerRequestPtr request, QStringList params) {
    // Every failure is answered 500; a timed-out script 504, a wrong token 403.
    std::optional<QString> failure;
    try {
        co_return co_await proxyAnswer(std::move(shared), std::move(request), std::move(params));
    } catch (const script::ScriptException& e) {
        failure = e.error()->message();
    } catch (...) {
        failure = base::describeCurrentException();
    }
    // The try block leaves by co_return on success, so control gets here only through one of the
    // catch blocks and failure holds a text. The reason goes to the debug log, while the client
    // sees just the general 500.
    base::logDebug(QStringLiteral("proxy route: ") + *failure);
    co_return internalError();
}

ServerResponsePtr handleCheckRoute(const LoopbackServer::Shared& shared) {
    // The JSON is put together by hand to keep its layout and key order fixed. The version goes
    // through toJsonText, which adds the quotes and escapes; the port is a bare number.
    const QString body = QStringLiteral("{\n \"Qt Runtime\": ") +
                         base::toJsonText(shared.options.versionText) +
                         QStringLiteral(",\n \"Listen On\": ") + QString::number(shared.port) +
                         QStringLiteral("\n}");
    return ServerResponse::create(200, body, {{QStringLiteral("Cache-Control"), "no-store"}});
}

ServerResponsePtr handleTimeRoute() {
    return ServerResponse::create(
        200, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

ServerResponsePtr handleTestRoute() {
    return ServerResponse::create(200, QStringLiteral("Hello"),
                                  {{QStringLiteral("Cache-Control"), "no-store"}});
}

script::RequestOptions speedTestOptions() {
    script::RequestOptions options;
    options.responseType = script::ResponseType::Stream;
    // Statuses 200 to 399 are relayed as they come. Another status, such as 404, makes the request
    // fail instead of being passed on.
    options.validateStatus = [](int status) { return status >= 200 && status < 400; };
    return options;
}

// A speed-test relay of the upstream named by the setting; 404 while none is set. A failure
// before the upstream answers fails the route (the serving layer's 500).
QCoro::Task<ServerResponsePtr> handleDownRoute(std::shared_ptr<LoopbackServer::Shared> shared,
                                               ServerRequestPtr) {
    const QString address = shared->options.speedTestAddress;
    if (address.isEmpty()) co_return server::routeNotFound();
    const script::CancelToken cancel;
    script::RequestResult result = co_await script::requestWithOptions(
        address, script::ResultKind::Response, cancel, std::nullopt, speedTestOptions());
    script::HttpResponse upstream = std::get<script::HttpResponse>(std::move(result));
    std::vector<HeaderMap::Entry> headers;
    for (auto& [name, values] : script::relayableHeaders(upstream))
        headers.emplace_back(name, values);
    // The upstream ends with its client: the body's cancel aborts it, and the completion cancels
    // whatever is left once the answer is done on the wire.
    platform::ByteStreamPtr body = upstream.stream ? upstream.stream : platform::bytesStream({});
    co_return ServerResponse::create(upstream.statusCode, Body(body), HeaderMap(std::move(headers)),
                                     {}, [cancel, body] {
                                         body->cancel();
                                         cancel.cancel();
                                     });
}

// The file of an "assets://" address ("/assets/media/a.mp4" is "assets://media/a.mp4"), read-only,
// with single byte ranges (players seek with them): the sample media of the built-in
// configuration reach the player and the site scripts this way. Nothing outside the app's asset
// tree can be named (bundleFilePath drops "." and ".."); a missing file is 404, a range that does
// not fit the file 416. A trailing "/.bin" is dropped.
ServerResponsePtr handleBundleRoute(const LoopbackServer::Shared& shared,
                                    const server::ServerRequest& request, const QString& path) {
    // The players' loopback rewrite (resolveLoopbackScriptUrl) ends a short address with "/.bin":
    // such an address names the file before it.
    QString name = percentDecoded(path);
    if (name.endsWith(QLatin1String("/.bin"))) name.chop(5);
    const QString file =
        bundleFilePath(shared.options.bundleFolder, QStringLiteral("asset/") + name);
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || !info.isReadable())
        return textAnswer(404, QStringLiteral("Not Found"));
    const qint64 size = info.size();
    // The type comes from the file's extension alone; the content is not opened to find it.
    const QString type =
        QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
    const std::optional<QString> range = request.headers().value(u"range");
    if (!range)
        return ServerResponse::create(200, fileBody(file, 0, size),
                                      {{QStringLiteral("Content-Type"), type},
                                       {QStringLiteral("Accept-Ranges"), QStringLiteral("bytes")}});
    // One range with an explicit start is accepted. A suffix range ("bytes=-500") or a list of
    // ranges does not match; start is then set to the file size, which leads to the 416 below.
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch match = form.match(range->trimmed());
    qint64 start = match.hasMatch() ? match.captured(1).toLongLong() : size;
    qint64 end = match.hasMatch() && !match.captured(2).isEmpty() ? match.captured(2).toLongLong()
                                                                  : size - 1;
    // Both ends are inclusive, so the last valid end is size - 1. For 1000 bytes, "bytes=200-"
    // gives 200 to 999 with a length of 800, and "bytes=900-5000" is cut to 900 to 999. An empty
    // file has no valid start, so every range on it is a 416.
    end = std::min(end, size - 1);
    if (start >= size || start > end)
        return ServerResponse::create(
            416, QByteArray(),
            {{QStringLiteral("Content-Range"), QStringLiteral("bytes */%1").arg(size)}});
    return ServerResponse::create(
        206, fileBody(file, start, end - start + 1),
        {{QStringLiteral("Content-Type"), type},
         {QStringLiteral("Accept-Ranges"), QStringLiteral("bytes")},
         {QStringLiteral("Content-Range"),
          QStringLiteral("bytes %1-%2/%3").arg(start).arg(end).arg(size)}});
}

// Only requests addressed to this server by its loopback name and port pass.
bool hostAllowed(const server::ServerRequest& request, int port) {
    const std::optional<QString> host = request.headers().value(u"host");
    if (!host) return false;
    // The colon is part of the suffix so that a port which merely ends in the same digits fails:
    // for port 8080, "localhost:8080" passes and "localhost:18080" does not. A Host without a port
    // is refused too.
    const QString suffix = u':' + QString::number(port);
    if (!host->endsWith(suffix)) return false;
    const QStringView name = QStringView(*host).left(host->size() - suffix.size());
    return name == u"127.0.0.1" || server::equalsIgnoreAsciiCase(name, u"localhost");
}

server::Handler hostChecked(std::shared_ptr<LoopbackServer::Shared> shared, server::Handler inner) {
    return [shared, inner](ServerRequestPtr request) -> QCoro::Task<ServerResponsePtr> {
        // This check is the outermost layer, so a refused request reaches neither the request log
        // nor a route.
        if (!hostAllowed(*request, shared->port))
            return server::ready(textAnswer(403, QStringLiteral("Forbidden")));
        return inner(std::move(request));
    };
}

// Runs once, in the server's constructor. The lambdas capture the shared record instead of the
// server, so a handler still running does not depend on the server object's lifetime.
server::Handler buildRoutes(const std::shared_ptr<LoopbackServer::Shared>& shared) {
    server::Router router;
    const server::ParamHandler proxy = [shared](ServerRequestPtr request, QStringList params) {
        return handleProxyRoute(shared, std::move(request), std::move(params));
    };
    router.addGetRoute(QStringLiteral("/jp/<uuid>/<stype>/<site>/<header>/<url>"), proxy);
    router.addGetRoute(QStringLiteral("/jp/<uuid>/<stype>/<site>/<header>/<url>/<ext>"), proxy);
    router.addGetRoute(QStringLiteral("/time"), server::Handler([](ServerRequestPtr) {
                           return server::ready(handleTimeRoute());
                       }));
    router.addGetRoute(QStringLiteral("/test"), server::Handler([](ServerRequestPtr) {
                           return server::ready(handleTestRoute());
                       }));
    router.addGetRoute(QStringLiteral("/down"), server::Handler([shared](ServerRequestPtr r) {
                           return handleDownRoute(shared, std::move(r));
                       }));
    router.addGetRoute(QStringLiteral("/check"), server::Handler([shared](ServerRequestPtr) {
                           return server::ready(handleCheckRoute(*shared));
                       }));
    // The ".+" lets the parameter contain slashes, so a file in a subfolder arrives as one path.
    router.addGetRoute(QStringLiteral("/assets/<path|.+>"),
                       server::ParamHandler([shared](ServerRequestPtr r, QStringList params) {
                           return server::ready(handleBundleRoute(*shared, *r, params.value(0)));
                       }));
    server::Handler handler = server::HandlerCascade().add(router.handler()).handler();
    // Decided when the routes are built; a later change of the log level does not add or remove
    // the logging layer.
    if (shared->options.logRequests || base::minimumLogLevel() == base::LogLevel::Debug)
        handler = server::logRequests(std::move(handler));
    return hostChecked(shared, std::move(handler));
}

}  // namespace

LoopbackServer::LoopbackServer(script::ScriptHostWorker& host, LoopbackOptions options)
    : m_shared(std::make_shared<Shared>()) {
    // The options must be in place before buildRoutes runs, because it reads logRequests from
    // them.
    m_shared->host = &host;
    m_shared->options = std::move(options);
    m_handler = buildRoutes(m_shared);
}

LoopbackServer::~LoopbackServer() {
    // The listener goes first, so no new request comes in while the host pointer is being cleared.
    // A handler that still holds the shared record then finds null in proxyAnswer's check and
    // answers 500.
    m_server.reset();
    m_shared->host = nullptr;
}

int LoopbackServer::start(bool resume) {
    const QHostAddress loopback(QHostAddress::LocalHost);
    if (resume && m_port != 0) {
        // The old listener may still hold the port: it goes first, and the port is bound shared
        // in case a listener of this process still holds it.
        m_server.reset();
        // The shared record needs no update here, since it already holds this port from the
        // earlier start. A failure is only logged and falls through to a fresh port, so callers
        // must use the returned port and not assume the old one.
        try {
            m_server = server::serveHttp(m_handler, loopback, quint16(m_port), true);
            base::logDebug(QStringLiteral("Resume on ") + QString::number(m_port));
            script::setWorkerLoopbackPort(m_port);
            return m_port;
        } catch (const std::exception& e) {
            base::logDebug(QStringLiteral("Resume error ") + QString::fromUtf8(e.what()));
        }
    }
    // The new listener is bound before the old one is replaced. If binding throws on a start
    // without resume, the previous server and port are untouched.
    auto fresh = server::serveHttp(m_handler, loopback, 0, false);
    m_server = std::move(fresh);
    m_port = m_server->port();
    m_shared->port = m_port;
    script::setWorkerLoopbackPort(m_port);
    base::logDebug(QStringLiteral("Run on ") + QString::number(m_port));
    return m_port;
}

// The options are captured by value and copied into each server made, so the factory can be called
// more than once and after the caller's options have gone.
script::HostLoopbackFactory loopbackServerFactory(LoopbackOptions options) {
    return [options](script::ScriptHostWorker& host) -> std::unique_ptr<script::HostLoopback> {
        return std::make_unique<LoopbackServer>(host, options);
    };
}

namespace {
base::ValueMap startRequest(bool resume) {
    return base::ValueMap{{script::host::kTypeKey, script::host::kHostStartServer},
                          {script::host::kResumeFlagKey, resume}};
}
}  // namespace

QCoro::Task<int> startLoopbackServer(ScriptHostClient& client, bool resume) {
    const Value reply = script::decodeReply(co_await client.sendToScriptHost(startRequest(resume)));
    // A reply that decodes but is not an integer is raised as a script error as well, so the
    // caller never takes a made-up port for a bound one.
    if (!reply.isInt())
        script::throwScriptError(QStringLiteral("the loopback server gave no port"));
    co_return int(reply.toInt());
}

}  // namespace quenlo::runtime
