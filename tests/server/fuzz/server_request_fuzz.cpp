// Feeds arbitrary bytes to one connection of the HTTP server, as if a client had sent them, with
// a router and handlers of the framework behind it: parsing, refusals, pipelining, request
// bodies, routing and response framing all run on the input.
#include "platform/http_connection.h"
#include "server/request_logging.h"
#include "server/router.h"
#include "server/serving.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

using namespace quenlo;
using platform::StreamRead;

server::ServerResponsePtr echoOf(const QByteArray& body) {
    return server::newHttpResponse(200, body, {{"content-type", "application/octet-stream"}});
}

// Collects the request body and sends it back. The end of the body and a failed read both leave
// the loop, so the answer holds whatever had arrived by then.
QCoro::Task<server::ServerResponsePtr> echo(server::ServerRequestPtr request) {
    platform::ByteStreamPtr body = request->readBody();
    QByteArray all;
    for (;;) {
        StreamRead step = co_await platform::nextRead(*body);
        if (step.kind != StreamRead::Kind::Data) break;
        all += step.data;
        // Tested after appending, so the last piece can carry the total past 1 MiB (1,048,576
        // bytes); reading stops there and the echo is sent.
        if (all.size() > 1 << 20) break;
    }
    co_return echoOf(all);
}

server::Handler makeHandler() {
    using namespace server;
    // Static, so the router outlives this call as the returned handler does. The routes are added
    // once, because the only caller stores the result in a static.
    static Router router;
    router.addGetRoute("/a/<x>", ParamHandler([](ServerRequestPtr, QStringList p) {
                           return ready(newHttpResponse(200, p.join(u',')));
                       }));
    // The query goes into a response header and the two path parts into separate body chunks, so
    // input reaches the response framing too.
    router.addGetRoute(
        "/f/<n|[0-9]+>/<rest|.*>", ParamHandler([](ServerRequestPtr r, QStringList p) {
            return ready(
                newHttpResponse(200, Body(platform::chunksStream({p[0].toUtf8(), p[1].toUtf8()})),
                                {{"x-query", r->url().query.value_or(QString())}}));
        }));
    router.addGetRoute(
        "/chunked", Handler([](ServerRequestPtr r) {
            return ready(newHttpResponse(
                200, Body(platform::bytesStream(r->url().query.value_or("").toUtf8())),
                {{"transfer-encoding", "chunked"}}));
        }));
    // This lambda is no coroutine, as it has no co_await or co_return: the exception leaves the
    // call itself instead of being stored in a task.
    router.addGetRoute("/throw", Handler([](ServerRequestPtr) -> QCoro::Task<ServerResponsePtr> {
                           throw std::runtime_error("thrown");
                       }));
    router.addRoute("POST", "/echo", Handler(echo));
    router.addRoute("PUT", "/echo", Handler(echo));
    return logRequests(router.handler(), [](const QString&, bool) {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "server_request_fuzz";
    static char* argv[] = {name, nullptr};
    // QCoreApplication keeps referring to argc and argv, so they are static as well. One
    // application serves all inputs and is not destroyed.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static const server::Handler handler = makeHandler();
    (void)app;

    const server::ErrorLog quiet = [](const QString&) {};
    // The QByteArray copies the input, so the connection doesn't depend on the fuzzer's buffer.
    // Each input gets a new connection, while the handler is shared.
    auto connection = std::make_shared<platform::HttpConnection>(
        std::make_unique<platform::MemoryTransport>(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))),
        platform::HttpConnectionInfo{QHostAddress(QHostAddress::LocalHost), 40000,
                                     QHostAddress(QHostAddress::LocalHost), 8080,
                                     QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")},
        [quiet](platform::HttpExchangePtr exchange) {
            server::handleRequest(std::move(exchange), handler, quiet);
        },
        nullptr);
    connection->readable();
    QCoreApplication::processEvents();
    // The client is gone at the end of its bytes: whatever is still open must wind down.
    connection->disconnected();
    // Runs what the disconnect has queued now, so that it isn't left for the next input.
    QCoreApplication::processEvents();
    return 0;
}
