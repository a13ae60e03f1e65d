/*
 * Carries each platform exchange from its arrival to the written answer. serveHttp installs a sink
 * and then listens; for each exchange the sink starts handleRequest, which builds the request,
 * awaits the handler and gives the result, or a logged 500, to writeResponse. writeResponse first
 * works out a WritePlan and sets nothing on the exchange until that has succeeded, so a failure
 * while planning can still become a 500. Errors go to the given ErrorLog, or to standard error
 * when it is empty.
 */
#include "server/serving.h"

#include "base/app_log.h"
#include "server/chunked_decoder.h"
#include "server/server_error.h"

#include <QDateTime>

#include <cxxabi.h>
#include <cstdio>
#include <stdexcept>

namespace quenlo::server {

namespace {

// The request as it appears in the log, such as "GET /a?x=1". An empty query is left out together
// with its question mark.
QString requestHead(const ServerRequest& request) {
    QString line = request.method() + u' ' + request.requestedUri().path;
    if (request.requestedUri().query && !request.requestedUri().query->isEmpty())
        line += u'?' + *request.requestedUri().query;
    return line;
}

// The requested URI: the scheme of the connection, the Host header (which the platform has
// checked to be host[:port]) or else the server's own address, and the request target exactly as
// received, which alone gives the path. Forwarding headers are not trusted: nothing stands in
// front of a loopback server, so any client could set them.
RequestUri requestedUriOf(const platform::HttpExchange& exchange, const HeaderMap& headers) {
    const platform::HttpRequestHead& head = exchange.head();
    const QString scheme = head.tls ? QStringLiteral("https") : QStringLiteral("http");
    const QStringList* hosts = headers.find(u"host");
    QString host = hosts && !hosts->isEmpty() ? hosts->front() : QString();
    if (host.isEmpty()) {
        const QHostAddress& a = head.connection.localAddress;
        const QString address = a.protocol() == QAbstractSocket::IPv6Protocol
                                    ? u'[' + a.toString() + u']'
                                    : a.toString();
        host = address + u':' + QString::number(head.connection.localPort);
    }
    // Latin-1 maps each byte to one character, so nothing in the target is decoded or lost here.
    const QString target = QString::fromLatin1(head.target);
    if (!target.startsWith(u'/')) {
        // An absolute-form target names its own scheme and host.
        RequestUri uri = RequestUri::parse(target);
        // The argument name "requestedUri" makes handleRequest answer 400 instead of 500.
        if (uri.scheme.isEmpty() || !uri.authority)
            throw InvalidArgumentError(QStringLiteral("requestedUri"),
                                       QStringLiteral("must be an absolute URL."), target);
        return uri;
    }
    return RequestUri::parse(scheme + QStringLiteral("://") + host + target);
}

ServerRequestPtr requestFromPlatform(const platform::HttpExchangePtr& exchange) {
    std::vector<HeaderMap::Entry> entries;
    for (const auto& [name, values] : exchange->head().headers)
        // The platform has undone the transfer coding already.
        if (!equalsIgnoreAsciiCase(name, u"transfer-encoding")) entries.emplace_back(name, values);
    HeaderMap headers(std::move(entries));
    const platform::HttpConnectionInfo& c = exchange->head().connection;
    base::ValueMap info{{QStringLiteral("remoteAddress"), c.remoteAddressText},
                        {QStringLiteral("remotePort"), int(c.remotePort)},
                        {QStringLiteral("localAddress"), c.localAddressText},
                        {QStringLiteral("localPort"), int(c.localPort)}};
    // headers is copied and not moved: requestedUriOf reads it in the same call, and the order in
    // which arguments are evaluated is not fixed.
    return ServerRequest::create(exchange->head().method, requestedUriOf(*exchange, headers),
                                 exchange->head().protocolVersion, headers, std::nullopt,
                                 Body(exchange->body()),
                                 {{QString::fromLatin1(kConnectionInfoKey), std::move(info)}});
}

// A completion that throws is logged and goes no further, since it may be running inside the
// platform's send callback. An empty one does nothing.
void runCompletion(const ServerResponse::Completion& completion, const ErrorLog& errorLog) {
    if (!completion) return;
    try {
        completion();
    } catch (...) {
        const CaughtError e = currentError();
        logTopLevelError(QStringLiteral("Asynchronous error\n") + e.text, e.trace, errorLog);
    }
}

// A missing header means the same as identity: the body is not coded.
bool isIdentity(const std::optional<QString>& coding) {
    return !coding || equalsIgnoreAsciiCase(*coding, u"identity");
}

// What writeResponse puts on the platform response, worked out before anything is set so that a
// response that cannot be written is still answered whole.
struct WritePlan {
    ServerResponsePtr response;  // the one written: the handler's, or its re-chunked copy
    bool chunked = false;
    ByteStreamPtr body;
};

// Throws if the body was already read or a header is bad; writeResponse turns that into a 500.
WritePlan planWrite(const ServerResponsePtr& response) {
    WritePlan plan;
    plan.response = response;
    const std::optional<QString> coding = response->headers().value(u"transfer-encoding");
    if (!isIdentity(coding)) {
        // The handler's body is chunk-coded already: decode it and let the platform frame the
        // bytes anew.
        plan.response =
            changeResponse(*response, {}, Body(decodeChunkedStream(response->readBody())));
        plan.chunked = true;
    } else {
        const int status = response->statusCode();
        // Chunked framing is for bodies of unknown length: a 200 with a stream gets it, a 200 with
        // text "ok" has content-length 2 and does not. 1xx, 204 and 304 are left out because they
        // carry no body. A missing media type compares unequal to the text, so it does not prevent
        // chunking.
        plan.chunked = status >= 200 && status != 204 && status != 304 &&
                       !response->contentLength() &&
                       response->mimeType() != QStringLiteral("multipart/byteranges");
    }
    // Both are needed on the wire; asking here makes a bad value fail before anything is sent.
    (void)plan.response->contentLength();
    (void)plan.response->mediaType();
    // Comes last, after the checks that can throw. If one fails on a body that is not chunk-coded,
    // the stream is still unread and writeResponse can cancel it.
    plan.body = plan.response->readBody();
    return plan;
}

QCoro::Task<> writeAnswer(platform::HttpExchangePtr exchange, int status, QString text,
                          ErrorLog errorLog) {
    writeResponse(ServerResponse::create(status, text, errorHeaders()), exchange, errorLog);
    co_return;
}

}  // namespace

void writeToStandardError(const QString& text) {
    // The text goes in as an argument, not as the format, so a percent sign in a message is
    // printed as it is.
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Must be called inside a catch block, because it asks the runtime for the exception being
// handled. The trace is the thrown type, not a call stack.
CaughtError currentError() {
    CaughtError e{base::describeCurrentException(), {}};
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        // When demangling fails, the raw type name is used instead.
        e.trace = QStringLiteral("thrown: ") +
                  QString::fromUtf8(status == 0 && name ? name : type->name());
        // __cxa_demangle allocates the name with malloc, so it is released with free; free accepts
        // the null left by a failure.
        std::free(name);
    }
    return e;
}

// Writes a line with "ERROR - " and the local time to the millisecond, then the message, then the
// trace. An empty trace leaves the text ending in a newline.
void logTopLevelError(const QString& message, const QString& trace, const ErrorLog& errorLog) {
    const QString text = QStringLiteral("ERROR - ") +
                         QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz") + u'\n' +
                         message + u'\n' + trace;
    if (errorLog)
        errorLog(text);
    else
        writeToStandardError(text);
}

// The details go to the log only; the client gets the plain words "Internal Server Error".
ServerResponsePtr logHandlerError(const ServerRequest& request, const QString& message,
                                  const QString& trace, const ErrorLog& errorLog) {
    logTopLevelError(requestHead(request) + u'\n' + message, trace, errorLog);
    return ServerResponse::create(500, QStringLiteral("Internal Server Error"), errorHeaders());
}

void writeResponse(const ServerResponsePtr& response, const platform::HttpExchangePtr& exchange,
                   const ErrorLog& errorLog) {
    // Taken from the handler's response so that a re-chunked copy still closes what it streams.
    const ServerResponse::Completion completion = response->completionCallback();
    WritePlan plan;
    try {
        plan = planWrite(response);
    } catch (...) {
        const CaughtError e = currentError();
        logTopLevelError(QStringLiteral("Asynchronous error\n") + e.text, e.trace, errorLog);
        // An unread body is taken out just to be cancelled, since nobody will read it now. An
        // error from that is dropped: the failure is already logged and the 500 must still go out.
        if (!response->body()->wasRead()) {
            try {
                response->readBody()->cancel();
            } catch (...) {
            }
        }
        if (plan.body) plan.body->cancel();
        // The send callback below is never set up for this response, so its completion has to run
        // here.
        runCompletion(completion, errorLog);
        // Calls itself once more with a plain text of 21 bytes. That response has a known length,
        // no transfer coding and no completion, so it does not meet the failures planWrite looks
        // for.
        writeResponse(
            ServerResponse::create(500, QStringLiteral("Internal Server Error"), errorHeaders()),
            exchange, errorLog);
        return;
    }
    const ServerResponse& r = *plan.response;
    // Only a boolean in the context changes the buffering; a missing key or another type leaves
    // the exchange as it was.
    if (const base::Value* buffer = r.context().find(QString::fromLatin1(kBufferOutputKey));
        buffer && buffer->isBool())
        exchange->setBufferOutput(buffer->toBool());
    exchange->setStatusCode(r.statusCode());
    // The plan has already decided on the framing, so the platform is not to choose chunking by
    // itself.
    exchange->setAutoChunked(false);
    for (const auto& [name, values] : r.headerMap()) {
        // Header maps refuse what the platform would refuse, so this cannot fail.
        [[maybe_unused]] const bool accepted = exchange->setHeader(name.toLower(), values);
        Q_ASSERT(accepted);
    }
    // Set after the loop, so that "chunked" comes after any transfer-encoding copied from the
    // handler's headers.
    if (plan.chunked)
        exchange->setHeader(QStringLiteral("transfer-encoding"), {QStringLiteral("chunked")});
    // This header and the date are only filled in; values given by the handler win.
    if (!r.headerMap().contains(u"X-Powered-By"))
        exchange->setHeader(QStringLiteral("x-powered-by"), {QString::fromLatin1(kPoweredBy)});
    if (!r.headerMap().contains(u"date")) exchange->setDate(QDateTime::currentDateTimeUtc());
    // errorLog is a reference that may be gone when the send callback runs, so the callback gets
    // its own copy.
    ErrorLog log = errorLog;
    // Held weakly, so the callback does not itself keep the exchange alive. If it is gone by then,
    // a failed send is logged as an error.
    std::weak_ptr<platform::HttpExchange> weak = exchange;
    exchange->send(plan.body, [completion, log, weak](bool ok, const QString& error) {
        if (!ok) {
            const auto ex = weak.lock();
            if (ex && ex->clientLeft())
                // Players drop downloads all the time: not an error of ours.
                base::logDebug(QStringLiteral("Client left before the response to %1 %2 was sent")
                                   .arg(ex->head().method, QString::fromLatin1(ex->head().target)));
            else
                logTopLevelError(QStringLiteral("Asynchronous error\n") + error, {}, log);
        }
        // Runs after success and failure alike, so whatever the response holds open is closed
        // either way.
        runCompletion(completion, log);
    });
}

// The parameters are taken by value because the coroutine can outlive its caller; references could
// dangle once the handler suspends.
QCoro::Task<> handleRequest(platform::HttpExchangePtr exchange, Handler handler,
                            ErrorLog errorLog) {
    ServerRequestPtr request;
    // Filled in by the catch blocks and answered after them, because C++ does not allow co_await
    // inside a catch block.
    std::optional<std::pair<int, QString>> refusal;
    try {
        request = requestFromPlatform(exchange);
    } catch (const InvalidArgumentError& error) {
        const CaughtError e = currentError();
        logTopLevelError(QStringLiteral("Error parsing request.\n") + e.text, e.trace, errorLog);
        // These two names mean that the client sent something wrong, such as an undecodable path.
        // Other failures are the server's own and give 500.
        if (error.name() == u"method" || error.name() == u"requestedUri")
            refusal = {400, QStringLiteral("Bad Request")};
        else
            refusal = {500, QStringLiteral("Internal Server Error")};
    } catch (...) {
        const CaughtError e = currentError();
        logTopLevelError(QStringLiteral("Error parsing request.\n") + e.text, e.trace, errorLog);
        refusal = {500, QStringLiteral("Internal Server Error")};
    }
    if (refusal) {
        co_await writeAnswer(exchange, refusal->first, refusal->second, errorLog);
        co_return;
    }

    ServerResponsePtr response;
    std::optional<CaughtError> failure;
    try {
        response = co_await handler(request);
    } catch (...) {
        failure = currentError();
    }
    // request is set at this point, since a failure to build it has returned above. A handler that
    // throws and one that returns null both end in a logged 500.
    if (failure)
        response =
            logHandlerError(*request, QStringLiteral("Error thrown by handler.\n") + failure->text,
                            failure->trace, errorLog);
    else if (!response)
        response = logHandlerError(*request, QStringLiteral("null response from handler."),
                                   QStringLiteral("at handleRequest"), errorLog);
    writeResponse(response, exchange, errorLog);
}

void serveRequests(platform::HttpServer& server, Handler handler, ErrorLog errorLog) {
    // The sink keeps its own copies of the handler and the log and uses them for each exchange.
    server.setRequestSink([handler, errorLog](platform::HttpExchangePtr exchange) {
        // Each request runs as its own task; the task frees itself when it finishes.
        try {
            handleRequest(std::move(exchange), handler, errorLog);
        } catch (...) {
            const CaughtError e = currentError();
            logTopLevelError(QStringLiteral("Asynchronous error\n") + e.text, e.trace, errorLog);
        }
    });
}

std::unique_ptr<platform::HttpServer> serveHttp(Handler handler, const QHostAddress& address,
                                                quint16 port, bool shared, ErrorLog errorLog) {
    auto server = std::make_unique<platform::HttpServer>();
    // The sink is installed before listening starts, so no request can arrive without one.
    serveRequests(*server, std::move(handler), std::move(errorLog));
    // On failure the exception names address, port and reason, and the unique_ptr destroys the
    // server on the way out.
    if (!server->listen(address, port, shared))
        throw std::runtime_error(QStringLiteral("Failed to bind %1:%2: %3")
                                     .arg(address.toString())
                                     .arg(port)
                                     .arg(server->errorString())
                                     .toStdString());
    return server;
}

}  // namespace quenlo::server
