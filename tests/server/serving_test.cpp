/*
 * Runs real HTTP exchanges over loopback and checks framing, error answers, cleanup and what
 * handlers get to see, then tests the cascade and the request log without a socket. The fixture's
 * serve() starts a server for a handler and must come before get(), which connects to the port it
 * stored. Errors the server reports land in the errors list, which tests of good answers expect to
 * stay empty. Completion and release of a body happen on the server's side and may lag behind the
 * client, so those checks wait with waitUntil() before they count.
 */
#include "server/serving.h"

#include "platform/http_test_client.h"
#include "server/handler_cascade.h"
#include "server/request_logging.h"
#include "server/server_error.h"

#include "base/app_log.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace quenlo::server {
namespace {

using base::Value;
using base::ValueMap;
using platform::StreamRead;
using test::RawHttpClient;
using test::waitUntil;

// An endless body that counts how it was let go.
class EndlessStream final : public platform::ByteStream {
public:
    // Gives one 64 KiB chunk for each read and no end, so the response cannot finish by itself.
    // After cancel() the reader is not called.
    void read(Reader reader) override {
        if (!cancelled) reader(StreamRead::chunk(QByteArray(64 * 1024, 'z')));
    }
    void cancel() override { ++cancels, cancelled = true; }
    int cancels = 0;
    bool cancelled = false;
};

// Adapts a plain function to a Handler. make runs inside the handler call, so what it throws
// leaves that call directly and is not stored in a task.
Handler answer(std::function<ServerResponsePtr(const ServerRequestPtr&)> make) {
    return [make](ServerRequestPtr request) { return ready(make(request)); };
}

// A server of the framework on 127.0.0.1, port 0, whose error reports are kept.
class Served : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, which is read back for the clients. A second call
    // starts the new server before the assignment destroys the old one; as each asks for a free
    // port, they do not collide.
    void serve(Handler handler) {
        server = serveHttp(std::move(handler), QHostAddress(QHostAddress::LocalHost), 0, false,
                           [this](const QString& text) { errors << text; });
        port = server->port();
    }
    // The last argument tells the client that an answer to HEAD ends after its headers, whatever
    // content-length says.
    test::WireResponse get(const QByteArray& target, const QByteArray& method = "GET") {
        return test::exchangeOnce(port, method + " " + target + " HTTP/1.1\r\nHost: h\r\n\r\n",
                                  method == "HEAD");
    }
    QString allErrors() const { return errors.join(u'\n'); }

    std::unique_ptr<platform::HttpServer> server;
    quint16 port = 0;
    QStringList errors;
};

// chunked is what the client saw on the wire, and body is the content after the chunks are
// decoded. An absent contentLength means there must be no such header.
struct FramingCase {
    const char* name;
    std::function<ServerResponsePtr()> make;
    bool chunked;
    std::optional<QString> contentLength;
    QByteArray body;
};

TEST_F(Served, FramesEachKindOfResponse) {
    // A stream of unknown size is chunked, except for 204 and 304, where HTTP allows no body, and
    // for multipart/byteranges. The latter goes out with neither framing header, so the end of the
    // connection marks the end of the body.
    const FramingCase cases[] = {
        {"text body", [] { return newHttpResponse(200, "text"); }, false, "4", "text"},
        {"stream body without a length",
         [] {
             return newHttpResponse(200, Body(platform::chunksStream({"ab", "cd"})));
         },
         true, std::nullopt, "abcd"},
        {"204 with a stream", [] { return newHttpResponse(204, Body(platform::bytesStream("x"))); },
         false, std::nullopt, ""},
        {"304 with a stream", [] { return newHttpResponse(304, Body(platform::bytesStream("x"))); },
         false, std::nullopt, ""},
        {"multipart/byteranges stream",
         [] {
             return newHttpResponse(200, Body(platform::bytesStream("--b--")),
                                    {{"content-type", "multipart/byteranges; boundary=b"}});
         },
         false, std::nullopt, "--b--"},
        {"a handler's own chunked body is chunked once",
         [] {
             // The body is already in chunk format, and its first chunk of 4 bytes is cut between
             // two stream pieces, "Wi" and "ki". With the 5 bytes of "pedia" the content is
             // "Wikipedia"; chunking it again as it stands would leave the sizes in the text.
             return newHttpResponse(
                 200,
                 Body(platform::chunksStream({"4\r\nWi", "ki\r\n5;x=y\r\npedia\r\n0\r\n\r\n"})),
                 {{"transfer-encoding", "chunked"}});
         },
         true, std::nullopt, "Wikipedia"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(answer([&c](const ServerRequestPtr&) { return c.make(); }));
        const auto r = get("/");
        EXPECT_EQ(r.chunked, c.chunked);
        EXPECT_EQ(r.headerCount("transfer-encoding"), c.chunked ? 1 : 0);
        EXPECT_EQ(r.header("content-length"), c.contentLength);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("x-powered-by"), kPoweredBy);
        EXPECT_TRUE(r.header("date"));
        EXPECT_TRUE(errors.isEmpty()) << allErrors().toStdString();
    }
}

TEST_F(Served, KeepsTheHandlersOwnServerHeaders) {
    // The unusual spelling checks that names are compared without regard to case; otherwise the
    // server would add a second header of the same kind.
    serve(answer([](const ServerRequestPtr&) {
        return newHttpResponse(
            200, "x", {{"X-POWERED-BY", "mine"}, {"Date", "Thu, 01 Jan 2026 00:00:00 GMT"}});
    }));
    const auto r = get("/");
    EXPECT_EQ(r.headerCount("x-powered-by"), 1);
    EXPECT_EQ(r.header("x-powered-by"), "mine");
    EXPECT_EQ(r.headerCount("date"), 1);
    EXPECT_EQ(r.header("date"), "Thu, 01 Jan 2026 00:00:00 GMT");
}

TEST_F(Served, RunsTheCompletionCallbackOnceAlsoForARechunkedCopy) {
    int completions = 0;
    serve(answer([&](const ServerRequestPtr&) {
        // The test is about a body that brings its own chunking and is sent as a changed copy.
        // Copies made by changeResponse() lose the completion callback, so the count shows that it
        // was carried over and not run twice.
        return newHttpResponse(200, Body(platform::bytesStream("3\r\nabc\r\n0\r\n\r\n")),
                               {{"transfer-encoding", "chunked"}}, {}, [&] { ++completions; });
    }));
    EXPECT_EQ(get("/").body, "abc");
    EXPECT_TRUE(waitUntil([&] { return completions > 0; }));
    EXPECT_EQ(completions, 1);
}

TEST_F(Served, ClientLeavingMidBodyReleasesTheStreamAndCompletesOnce) {
    base::LogCapture log;
    auto stream = std::make_shared<EndlessStream>();
    int completions = 0;
    serve(answer([&](const ServerRequestPtr&) {
        return newHttpResponse(200, Body(stream), {}, {}, [&] { ++completions; });
    }));
    {
        RawHttpClient client(port);
        client.send("GET /stream HTTP/1.1\r\nHost: h\r\n\r\n");
        // More than eight chunks' worth has arrived, so the answer is well under way when abort()
        // drops the connection without an orderly close.
        ASSERT_TRUE(waitUntil([&] { return client.received() > 512 * 1024; }));
        client.socket().abort();
    }
    EXPECT_TRUE(waitUntil([&] { return completions > 0; }));
    // Waiting for the connection to go gives a second completion or cancel the chance to show
    // before the exact counts.
    EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(stream->cancels, 1);
    // Clients leave all the time: one debug line, no error report.
    EXPECT_TRUE(errors.isEmpty()) << allErrors().toStdString();
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.messages(base::LogLevel::Debug),
              QStringList{"Client left before the response to GET /stream was sent"});
}

TEST_F(Served, ReportsABodyStreamThatFails) {
    base::LogCapture log;
    serve(answer([](const ServerRequestPtr&) {
        // Two bytes come where four are promised. The client can tell from the closed connection
        // that the answer was cut short, and the failure is reported as an error.
        return newHttpResponse(200, Body(platform::chunksStream({"ab"})),
                               {{"content-length", "4"}});
    }));
    RawHttpClient client(port);
    client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_TRUE(client.waitClosed());
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); })) << "no error report";
    EXPECT_TRUE(errors[0].contains("Asynchronous error\nbody shorter than its content-length"))
        << errors[0].toStdString();
    // A failing stream must not be taken for a client that left, which is logged at debug level.
    EXPECT_TRUE(log.messages(base::LogLevel::Debug).isEmpty());
}

struct ErrorCase {
    const char* name;
    QByteArray target;
    int status;
    QByteArray body;
    const char* logged;
};

TEST_F(Served, AnswersFailuresWithErrorResponsesAndLogsThem) {
    // There is no co_await or co_return here, so this lambda is an ordinary function: the throw,
    // and the exceptions of newHttpResponse(), leave the call itself before a task exists. The
    // server's error handling must cover the call and not just the wait for its result.
    serve([](ServerRequestPtr request) -> QCoro::Task<ServerResponsePtr> {
        const QString path = request->url().path;
        if (path == u"throw") throw std::runtime_error("boom");
        if (path == u"null") return ready(nullptr);
        if (path == u"status") return ready(newHttpResponse(1000, "x"));
        if (path == u"split") return ready(newHttpResponse(200, "x", {{"x-a", "1\r\nx-b: 2"}}));
        // This path and the next build a response without complaint. The bad length is parsed, and
        // the used-up body asked for, after the handler has returned, so they are logged as
        // asynchronous errors and not as thrown by the handler.
        if (path == u"badlength")
            return ready(
                newHttpResponse(200, Body(platform::bytesStream("x")), {{"content-length", "1x"}}));
        if (path == u"readtwice") {
            auto r = newHttpResponse(200, "x");
            r->readBody();
            return ready(r);
        }
        return ready(newHttpResponse(200, "fine"));
    });
    // "%FF" is a byte that is no UTF-8, so the first target is refused as a request and gets 400,
    // while failures of the handler or its response get 500. The client sees just the status text;
    // the details go to the error report.
    const ErrorCase cases[] = {
        {"an escape that is no UTF-8", "/a%FF", 400, "Bad Request", "Error parsing request.\n"},
        {"a handler that throws", "/throw?q=1", 500, "Internal Server Error",
         "GET /throw?q=1\nError thrown by handler.\n"},
        {"no response", "/null", 500, "Internal Server Error", "null response from handler."},
        {"a status above 999", "/status", 500, "Internal Server Error",
         "Invalid status code: 1000."},
        {"a header that splits the response", "/split", 500, "Internal Server Error",
         "Error thrown by handler."},
        {"a content-length that is no number", "/badlength", 500, "Internal Server Error",
         "Asynchronous error\n"},
        {"a body read already", "/readtwice", 500, "Internal Server Error", "Asynchronous error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One server answers the whole table, so earlier reports must go before exactly one is
        // expected.
        errors.clear();
        const auto r = get(c.target);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("content-type"), "text/plain");
        EXPECT_EQ(r.header("content-length"), QString::number(c.body.size()));
        EXPECT_FALSE(r.header("x-b"));
        ASSERT_EQ(errors.size(), 1) << allErrors().toStdString();
        EXPECT_TRUE(errors[0].startsWith("ERROR - "));
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.logged))) << errors[0].toStdString();
    }
    // Other requests go on being served.
    EXPECT_EQ(get("/ok").body, "fine");
}

TEST_F(Served, GivesHandlersTheRequestAsReceived) {
    ServerRequestPtr seen;
    QByteArray body;
    serve([&](ServerRequestPtr request) -> QCoro::Task<ServerResponsePtr> {
        seen = request;
        platform::collectStream(request->readBody(), [&](StreamRead all) { body = all.data; });
        return ready(newHttpResponse(200));
    });
    RawHttpClient client(port);
    // Escapes, a repeated header and a chunked body in one request. The URI keeps "%20" and "%41"
    // as sent, the X-Multi lines join to "1,2", and the chunk framing is undone, so
    // transfer-encoding, which would no longer fit the body, is gone.
    client.send(
        "POST /a%20b/c?x=%41 HTTP/1.1\r\nHost: example.test:81\r\nX-Multi: 1\r\n"
        "X-Multi: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
    ASSERT_EQ(client.read(1).size(), 1u);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method(), "POST");
    EXPECT_EQ(seen->requestedUri().toString(), "http://example.test:81/a%20b/c?x=%41");
    EXPECT_EQ(seen->url().toString(), "a%20b/c?x=%41");
    EXPECT_EQ(seen->protocolVersion(), "1.1");
    EXPECT_EQ(seen->headers().value(u"x-multi"), "1,2");
    EXPECT_FALSE(seen->headerMap().contains(u"transfer-encoding"));
    EXPECT_EQ(body, "abc");
    // Seen from the server: its local port is the one it listens on, its remote port the client's
    // own local one.
    const Value& info = seen->context().at(kConnectionInfoKey);
    EXPECT_EQ(info["remoteAddress"], Value("127.0.0.1"));
    EXPECT_EQ(info["localPort"], Value(int(port)));
    EXPECT_EQ(info["remotePort"], Value(int(client.socket().localPort())));
}

// A null requestedUri stands for the server's own address and port, used when an HTTP/1.0 request
// brings no Host.
struct HostCase {
    const char* name;
    QByteArray request;
    const char* requestedUri;
};

TEST_F(Served, TakesThePathFromTheRequestTargetAlone) {
    serve(answer([](const ServerRequestPtr& r) {
        return newHttpResponse(200, r->requestedUri().toString() + u' ' + r->url().path);
    }));
    const HostCase cases[] = {
        {"a plain Host", "GET /nope?a=1 HTTP/1.1\r\nHost: h:81\r\n\r\n",
         "http://h:81/nope?a=1 nope"},
        {"X-Forwarded-Host is not trusted",
         "GET /nope HTTP/1.1\r\nHost: h\r\nX-Forwarded-Host: a/echo?\r\n\r\n",
         "http://h/nope nope"},
        {"X-Forwarded-Proto is not trusted",
         "GET /nope HTTP/1.1\r\nHost: h\r\nX-Forwarded-Proto: http://a/echo?\r\n\r\n",
         "http://h/nope nope"},
        {"no Host in HTTP/1.0", "GET /nope HTTP/1.0\r\n\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = test::exchangeOnce(port, c.request);
        EXPECT_EQ(r.status, 200);
        const QString expected = c.requestedUri
                                     ? QString::fromUtf8(c.requestedUri)
                                     : QStringLiteral("http://127.0.0.1:%1/nope nope").arg(port);
        EXPECT_EQ(QString::fromUtf8(r.body), expected);
    }
    EXPECT_TRUE(errors.isEmpty()) << allErrors().toStdString();
}

TEST_F(Served, FailsWhenThePortCannotBeBound) {
    serve(answer([](const ServerRequestPtr&) { return newHttpResponse(200); }));
    try {
        // The fixture's server still holds the port, so the bind fails and serveHttp() throws to
        // its caller. The system's own error text ends the message, hence strerror() below and no
        // fixed wording.
        serveHttp(answer([](const ServerRequestPtr&) { return newHttpResponse(200); }),
                  QHostAddress(QHostAddress::LocalHost), port);
        ADD_FAILURE() << "the second bind succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Failed to bind 127.0.0.1:%1: %2")
                      .arg(port)
                      .arg(QString::fromLocal8Bit(std::strerror(EADDRINUSE))));
    }
}

ServerRequestPtr requestFor(const QString& path) {
    return ServerRequest::create("GET", RequestUri::parse("http://h" + path), "1.1");
}

TEST(HandlerCascade, TriesHandlersInTurnUntilOneHandles) {
    // A cascade needs at least one handler, and the lack of one is noticed when handler() is
    // called, not at the first request.
    EXPECT_THROW(HandlerCascade().handler(), InvalidStateError);
    int secondCalls = 0;
    auto second = answer([&](const ServerRequestPtr&) {
        ++secondCalls;
        return newHttpResponse(200, "second");
    });
    struct Case {
        int firstStatus;
        int expected;
    };
    // 404 and 405 pass the request on, while 500 stands. Three rows end in 200, so the count of
    // calls to the second handler is what tells a passed request from one the first handler
    // answered.
    for (const Case& c : {Case{404, 200}, Case{405, 200}, Case{500, 500}, Case{200, 200}}) {
        SCOPED_TRACE(c.firstStatus);
        secondCalls = 0;
        auto first =
            answer([&](const ServerRequestPtr&) { return newHttpResponse(c.firstStatus); });
        const Handler h = HandlerCascade().add(first).add(second).handler();
        const ServerResponsePtr r = QCoro::waitFor(h(requestFor("/")));
        EXPECT_EQ(r->statusCode(), c.expected);
        EXPECT_EQ(secondCalls, c.firstStatus == 404 || c.firstStatus == 405 ? 1 : 0);
    }
    // The last handler's answer stands whatever its status.
    auto notFound = answer([](const ServerRequestPtr&) { return newHttpResponse(404); });
    EXPECT_EQ(
        QCoro::waitFor(HandlerCascade().add(notFound).handler()(requestFor("/")))->statusCode(),
        404);
}

TEST(LogRequests, LogsOneLinePerRequestAndPassesFailuresOn) {
    std::vector<std::pair<QString, bool>> logged;
    auto logger = [&](const QString& text, bool isError) { logged.emplace_back(text, isError); };
    const Handler h = logRequests(
        [](ServerRequestPtr r) -> QCoro::Task<ServerResponsePtr> {
            if (r->url().path == u"fail") throw std::runtime_error("broken");
            return ready(newHttpResponse(200, "t"));
        },
        logger);
    QCoro::waitFor(h(requestFor("/time")));
    QCoro::waitFor(h(requestFor("/time?zone=utc")));
    // QCoro's waitFor does not return from a task that throws: catch inside a task instead.
    bool threw = false;
    QCoro::waitFor([](Handler h, ServerRequestPtr r, bool& threw) -> QCoro::Task<> {
        try {
            co_await h(r);
        } catch (const std::runtime_error&) {
            threw = true;
        }
    }(h, requestFor("/fail"), threw));
    EXPECT_TRUE(threw);
    ASSERT_EQ(logged.size(), 3u);
    // The line holds a start time with milliseconds, the elapsed time padded with spaces and given
    // to six decimals, the method padded too, the status in brackets and the path.
    const QRegularExpression line(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} {1,7}\d+:\d\d:\d\d\.\d{6} GET     \[200\] /time$)");
    EXPECT_TRUE(line.match(logged[0].first).hasMatch()) << logged[0].first.toStdString();
    EXPECT_FALSE(logged[0].second);
    EXPECT_TRUE(logged[1].first.endsWith(" GET     [200] /time?zone=utc"));
    EXPECT_TRUE(logged[2].second);
    // A failure is laid out with tabs instead. The fourth part begins with the path and the
    // exception's message, each on a line of its own, and more text follows.
    const QStringList parts = logged[2].first.split(u'\t');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[2], "GET");
    EXPECT_TRUE(parts[3].startsWith("/fail\nbroken\n")) << parts[3].toStdString();
    // The input counts microseconds. 3,723,000,001 is 3,723 seconds and 1 microsecond: 1 hour
    // (3,600), 2 minutes (120) and 3 seconds. That is more than a signed 32-bit integer holds.
    EXPECT_EQ(formatElapsed(12345), "0:00:00.012345");
    EXPECT_EQ(formatElapsed(3'723'000'001LL), "1:02:03.000001");
}

}  // namespace
}  // namespace quenlo::server
