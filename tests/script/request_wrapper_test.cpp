#include "script/request_wrapper.h"

#include "base/app_log.h"
#include "base/json.h"
#include "request_test_server.h"
#include "request_test_support.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;
using test::awaitTask;
using test::RequestTestServer;
using test::spinFor;

class RequestWrapperTest : public ::testing::Test {
protected:
    RequestResult fetch(const QString& path, ResultKind kind, RequestCall call = {}) {
        return awaitTask(safeRequest(server.url(path), kind, std::move(call)));
    }
    HttpResponse response(const QString& path, RequestCall call = {}) {
        return std::get<HttpResponse>(fetch(path, ResultKind::Response, std::move(call)));
    }
    static RequestCall withOptions(RequestOptions options) {
        RequestCall call;
        call.options = std::move(options);
        return call;
    }
    // The failure of a request that must fail.
    RequestError failure(const QString& path, RequestCall call = {},
                         ResultKind kind = ResultKind::Response) {
        try {
            fetch(path, kind, std::move(call));
        } catch (const RequestError& e) {
            return e;
        }
        ADD_FAILURE() << "request did not fail: " << path.toStdString();
        return RequestError(RequestError::Kind::Unknown, {});
    }

    RequestTestServer server;
};

// A text or parsed result as a Value, so that tables can compare results.
Value asValue(const RequestResult& result) {
    if (const auto* text = std::get_if<QString>(&result)) return Value(*text);
    if (const auto* value = std::get_if<Value>(&result)) return *value;
    return Value("<response>");
}

Value echoOf(const HttpResponse& r) {
    return base::parseJson(r.data.toText());
}

TEST_F(RequestWrapperTest, ResultKindsConvertTheBodyAsAsked) {
    struct Case {
        const char* path;
        std::optional<ResponseType> type;
        ResultKind kind;
        Value expected;
    };
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[i] = char(i);
    const Value parsed = base::parseJson(QByteArray(R"({"a":1,"b":[1,2]})"));
    const Case cases[] = {
        // Text is the body unchanged, JSON or not.
        {"/json", std::nullopt, ResultKind::Text, Value(R"({"a":1,"b":[1,2]})")},
        {"/text", std::nullopt, ResultKind::Text, Value("hello text")},
        {"/json", std::nullopt, ResultKind::Parsed, parsed},
        {"/json", ResponseType::Json, ResultKind::Parsed, parsed},
        {"/bytes", ResponseType::Bytes, ResultKind::Text, Value(QString::fromUtf8(bytes))},
    };
    for (const auto& c : cases) {
        RequestOptions options;
        options.responseType = c.type;
        EXPECT_EQ(asValue(fetch(QString::fromUtf8(c.path), c.kind, withOptions(options))),
                  c.expected)
            << c.path;
    }
    // The response record keeps the body as its response type made it.
    RequestOptions asBytes;
    asBytes.responseType = ResponseType::Bytes;
    const HttpResponse raw = response(QStringLiteral("/bytes"), withOptions(asBytes));
    EXPECT_EQ(raw.statusCode, 200);
    EXPECT_EQ(raw.data, Value(bytes));
    EXPECT_EQ(raw.headerValues(QStringLiteral("Content-Type")),
              QStringList{QStringLiteral("application/octet-stream")});
    RequestOptions asJson;
    asJson.responseType = ResponseType::Json;
    EXPECT_EQ(response(QStringLiteral("/json"), withOptions(asJson)).data, parsed);

    // A body that is not JSON fails when a parsed value is wanted.
    EXPECT_THROW(fetch(QStringLiteral("/text"), ResultKind::Parsed), base::JsonParseError);
}

TEST_F(RequestWrapperTest, RequestOptionsReachTheServer) {
    RequestOptions options;
    options.method = QStringLiteral("post");
    options.headers = {{QStringLiteral("X-One"), QStringLiteral("1")},
                       {QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0")}};
    RequestCall call = withOptions(options);
    call.body = RequestBody::of(Value(ValueMap{{QStringLiteral("a"), 1}}));
    call.queryParameters =
        ValueMap{{QStringLiteral("q"), QStringLiteral("a b&c")}, {QStringLiteral("n"), 2}};
    const Value echo = echoOf(response(QStringLiteral("/echo"), std::move(call)));
    EXPECT_EQ(echo["method"], Value("POST"));
    EXPECT_EQ(echo["target"], Value("/echo?q=a%20b%26c&n=2"));
    EXPECT_EQ(echo["headers"]["x-one"], Value("1"));
    EXPECT_EQ(echo["headers"]["user-agent"], Value("Mozilla/5.0"));
    EXPECT_EQ(echo["headers"]["content-type"], Value("application/json"));
    EXPECT_EQ(echo["body"], Value(R"({"a":1})"));

    // A multipart form: a text field and a file part of bytes.
    RequestOptions post;
    post.method = QStringLiteral("POST");
    RequestCall form = withOptions(post);
    form.body = RequestBody::form(
        {{QStringLiteral("a"), 1}, {QStringLiteral("f"), Value(QByteArray("\x01\x02", 2))}});
    const Value formEcho = echoOf(response(QStringLiteral("/echo"), std::move(form)));
    EXPECT_TRUE(formEcho["headers"]["content-type"].toText().startsWith("multipart/form-data"));
    const QString body = formEcho["body"].toText();
    EXPECT_TRUE(body.contains("name=\"a\"\r\n\r\n1\r\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("Content-Type: application/octet-stream")) << body.toStdString();
}

TEST_F(RequestWrapperTest, RefusedStatusesFailWithTheWholeResponse) {
    // No options given: the forced option still keeps the refused answer's body.
    const RequestError e = failure(QStringLiteral("/500"));
    EXPECT_EQ(e.kind(), RequestError::Kind::BadResponse);
    EXPECT_EQ(e.message(), QStringLiteral("The request returned an invalid status code of 500."));
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.response()->statusCode, 500);
    EXPECT_EQ(e.response()->data, Value("server failed"));

    RequestOptions acceptAll;
    acceptAll.validateStatus = [](int) { return true; };
    const HttpResponse r = response(QStringLiteral("/status?code=404"), withOptions(acceptAll));
    EXPECT_EQ(r.statusCode, 404);
    EXPECT_EQ(r.data, Value("status 404"));

    const RequestError refused =
        failure(QStringLiteral("/x"), {}, ResultKind::Text);  // unknown path: 404
    EXPECT_EQ(refused.response()->statusCode, 404);

    // Nothing listens on the port of a closed server.
    quint16 closedPort;
    {
        RequestTestServer gone;
        closedPort = gone.port();
    }
    try {
        awaitTask(requestWithOptions(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort),
                                     ResultKind::Text));
        ADD_FAILURE() << "no failure";
    } catch (const RequestError& err) {
        EXPECT_EQ(err.kind(), RequestError::Kind::Connection);
        EXPECT_TRUE(err.message().contains("refused", Qt::CaseInsensitive))
            << err.message().toStdString();
    }
}

TEST_F(RequestWrapperTest, RepeatedResponseHeadersKeepEachValue) {
    const HttpResponse r = response(QStringLiteral("/headers"));
    EXPECT_EQ(r.headerValues(QStringLiteral("set-cookie")),
              (QStringList{QStringLiteral("s=1"), QStringLiteral("t=2")}));
    EXPECT_EQ(r.headerValues(QStringLiteral("x-single")), QStringList{QStringLiteral("one")});
}

TEST_F(RequestWrapperTest, RedirectsFollowTheRuleAndCredentialsStayWithTheirOrigin) {
    RequestTestServer other;  // another port is another origin
    const RequestHeaders credentials = {
        {QStringLiteral("Authorization"), QStringLiteral("Bearer s")},
        {QStringLiteral("Cookie"), QStringLiteral("sid=1")},
        {QStringLiteral("X-Plain"), QStringLiteral("p")}};
    auto redirectTo = [](const QString& target, int code = 302) {
        return QStringLiteral("/redirect?code=%1&to=").arg(code) +
               QString::fromUtf8(QUrl::toPercentEncoding(target));
    };
    struct Case {
        const char* name;
        QString path;
        const RequestTestServer* lands;
        bool keepsCredentials;
    };
    const Case cases[] = {
        {"same origin", redirectTo(server.url("/echo")), &server, true},
        {"same origin, relative", redirectTo(QStringLiteral("/echo"), 301), &server, true},
        {"other origin", redirectTo(other.url("/echo"), 307), &other, false},
        {"other origin and back", redirectTo(other.url(redirectTo(server.url("/echo")))), &server,
         false},
    };
    for (const auto& c : cases) {
        RequestOptions options;
        options.headers = credentials;
        const HttpResponse r = response(c.path, withOptions(options));
        ASSERT_EQ(r.statusCode, 200) << c.name;
        EXPECT_EQ(r.url, c.lands->url("/echo")) << c.name;
        const Value headers = echoOf(r)["headers"];
        EXPECT_EQ(headers["x-plain"], Value("p")) << c.name;
        EXPECT_EQ(headers["authorization"].isText(), c.keepsCredentials) << c.name;
        EXPECT_EQ(headers["cookie"].isText(), c.keepsCredentials) << c.name;
    }

    // Redirects off: the 302 itself is the answer (here accepted by the status test).
    RequestOptions off;
    off.followRedirects = false;
    off.validateStatus = [](int) { return true; };
    const HttpResponse stay = response(redirectTo(server.url("/echo")), withOptions(off));
    EXPECT_EQ(stay.statusCode, 302);
    EXPECT_EQ(stay.data, Value("moved"));

    // Five redirects in a row are followed, the sixth is refused.
    QString chain = QStringLiteral("/text");
    for (int i = 0; i < 5; ++i) chain = redirectTo(server.url(chain));
    EXPECT_EQ(asValue(fetch(chain, ResultKind::Text)), Value("hello text"));
    const RequestError limit = failure(redirectTo(server.url(chain)));
    EXPECT_EQ(limit.message(), QStringLiteral("Redirect limit exceeded"));
}

TEST_F(RequestWrapperTest, TimeOutsAndCancelFailTheRequest) {
    RequestOptions patient;
    patient.receiveTimeoutMs = 400;
    const RequestError slow = failure(QStringLiteral("/hang"), withOptions(patient));
    EXPECT_EQ(slow.kind(), RequestError::Kind::ReceiveTimeout);
    EXPECT_EQ(slow.message(), QStringLiteral("The response took longer than 400 ms to arrive."));

    // A slow body whose chunks come more often than the time-out is not cut off, though the whole
    // body takes longer.
    EXPECT_EQ(
        asValue(fetch(QStringLiteral("/slow?n=4&ms=150"), ResultKind::Text, withOptions(patient))),
        Value("chunk-0\nchunk-1\nchunk-2\nchunk-3\n"));

    for (const bool ownWorker : {false, true}) {
        CancelToken token;
        RequestCall call;
        call.cancelToken = token;
        call.inOwnWorker = ownWorker;
        const int before = server.cancelledBodies();
        const std::size_t seen = server.seenCount();
        auto task = safeRequest(server.url("/hang"), ResultKind::Text, call);
        ASSERT_TRUE(spinFor([&] { return server.seenCount() > seen; }));
        token.cancel();
        try {
            awaitTask(std::move(task));
            ADD_FAILURE() << "not cancelled";
        } catch (const RequestError& e) {
            EXPECT_EQ(e.kind(), RequestError::Kind::Cancel) << ownWorker;
            EXPECT_EQ(e.message(), kRequestCancelledMessage);
        }
        EXPECT_TRUE(spinFor([&] { return server.cancelledBodies() == before + 1; })) << ownWorker;
    }
    EXPECT_TRUE(spinFor([] { return liveRequestWorkerCount() == 0; }));

    // A token cancelled before the request starts fails it at once.
    CancelToken early;
    early.cancel();
    RequestCall late;
    late.cancelToken = early;
    EXPECT_EQ(failure(QStringLiteral("/text"), late).kind(), RequestError::Kind::Cancel);
}

TEST_F(RequestWrapperTest, StreamedBodiesArriveChunkByChunk) {
    RequestOptions streamed;
    streamed.responseType = ResponseType::Stream;
    for (const bool ownWorker : {false, true}) {
        RequestCall call = withOptions(streamed);
        call.inOwnWorker = ownWorker;
        HttpResponse r = response(QStringLiteral("/slow?n=3&ms=20"), call);
        EXPECT_EQ(r.statusCode, 200);
        ASSERT_TRUE(r.stream);
        const auto contents = test::readAll(*r.stream);
        EXPECT_EQ(contents.bytes, QByteArray("chunk-0\nchunk-1\nchunk-2\n")) << ownWorker;
        EXPECT_FALSE(contents.error);
        // Chunked framing belongs to the hop it came over.
        EXPECT_FALSE(relayableHeaders(r).empty());
        for (const auto& [name, values] : relayableHeaders(r))
            EXPECT_NE(name, QStringLiteral("transfer-encoding"));
    }
    EXPECT_TRUE(spinFor([] { return liveRequestWorkerCount() == 0; }));
}

TEST_F(RequestWrapperTest, ADecodedBodyIsRelayedWithoutItsCodingHeaders) {
    RequestOptions streamed;
    streamed.responseType = ResponseType::Stream;
    struct Case {
        const char* name;
        RequestHeaders headers;
        bool decoded;
    };
    const Case cases[] = {
        {"client decodes", {}, true},
        {"caller asked for the coding", {{QStringLiteral("Accept-Encoding"), "gzip"}}, false},
    };
    for (const auto& c : cases) {
        RequestOptions options = streamed;
        options.headers = c.headers;
        HttpResponse r = response(QStringLiteral("/gzip"), withOptions(options));
        const auto body = test::readAll(*r.stream).bytes;
        EXPECT_EQ(r.bodyDecoded, c.decoded) << c.name;
        EXPECT_EQ(body, c.decoded ? RequestTestServer::gzipText() : RequestTestServer::gzipBody())
            << c.name;
        bool hasCoding = false, hasLength = false;
        for (const auto& [name, values] : relayableHeaders(r)) {
            hasCoding |= name == QLatin1String("content-encoding");
            hasLength |= name == QLatin1String("content-length");
        }
        EXPECT_EQ(hasCoding, !c.decoded) << c.name;
        EXPECT_EQ(hasLength, !c.decoded) << c.name;
    }
}

// Runs the loop in steps of 200 ms until the server's /big production stands still.
qint64 productionOnceStill(const RequestTestServer& server) {
    qint64 last = -1;
    for (int i = 0; i < 40; ++i) {
        spinFor([] { return false; }, 200);
        const qint64 now = server.bigProduced();
        if (now == last && now > 0) return now;
        last = now;
    }
    ADD_FAILURE() << "the server kept producing";
    return last;
}

// Reads at least `want` bytes off the stream (whole chunks), leaving it open.
QByteArray readAtLeast(platform::ByteStream& stream, qint64 want) {
    QByteArray bytes;
    bool waiting = false;
    while (bytes.size() < want) {
        waiting = true;
        bool ended = false;
        stream.read([&](platform::StreamRead step) {
            waiting = false;
            if (step.kind == platform::StreamRead::Kind::Data)
                bytes += step.data;
            else
                ended = true;
        });
        if (!spinFor([&] { return !waiting; }) || ended) break;
    }
    return bytes;
}

TEST_F(RequestWrapperTest, TheOwnWorkerRelayPausesResumesAndCancels) {
    // Larger than what the relay, the client and the kernel's socket buffers may hold together.
    constexpr qint64 size = 512 * 1024 * 1024;
    RequestOptions streamed;
    streamed.responseType = ResponseType::Stream;
    RequestCall call = withOptions(streamed);
    call.inOwnWorker = true;
    HttpResponse r = response(QStringLiteral("/big?size=%1").arg(size), call);
    ASSERT_TRUE(r.stream);
    // Nobody reads: the worker pauses and stops reading, so the server stops producing.
    const qint64 stalled = productionOnceStill(server);
    EXPECT_LT(stalled, size / 4);
    // Reading resumes it without a byte lost: more than everything held on the way arrives in
    // order, and the server produces again.
    const qint64 want = stalled + 8 * 1024 * 1024;
    const QByteArray bytes = readAtLeast(*r.stream, want);
    ASSERT_GE(bytes.size(), want);
    EXPECT_TRUE(bytes == test::patternBytes(bytes.size()));
    EXPECT_GT(server.bigProduced(), stalled);
    // Cancelling the relay ends the worker and its upstream request.
    const int before = server.cancelledBodies();
    r.stream->cancel();
    EXPECT_TRUE(spinFor([] { return liveRequestWorkerCount() == 0; }));
    EXPECT_TRUE(spinFor([&] { return server.cancelledBodies() == before + 1; }));
}

TEST_F(RequestWrapperTest, TheLogMasksCredentialsInEveryLine) {
    base::LogCapture log;
    RequestOptions options;
    options.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer sekret1")},
                       {QStringLiteral("cookie"), QStringLiteral("sid=sekret2")},
                       {QStringLiteral("X-Plain"), QStringLiteral("visible")}};
    RequestCall call = withOptions(options);
    call.queryParameters = ValueMap{{QStringLiteral("access_token"), QStringLiteral("sekret3")},
                                    {QStringLiteral("api_key"), QStringLiteral("sekret4")},
                                    {QStringLiteral("page"), 2}};
    const RequestError e = failure(QStringLiteral("/status?code=403&sign=sekret5"), call);
    EXPECT_EQ(e.response()->statusCode, 403);
    const QStringList lines = log.messages(base::LogLevel::Debug);
    ASSERT_EQ(lines.size(), 3) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0], server.url("/status?code=403&sign=***&access_token=***&api_key=***&page=2")
                                .prepend(QStringLiteral("请求url：")) +
                            QStringLiteral("\n请求类型：GET\n请求头：{Authorization: ***, cookie: "
                                           "***, X-Plain: visible}"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("请求异常: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("请求异常信息: 403"))) << lines[2].toStdString();
    for (const QString& line : lines) EXPECT_FALSE(line.contains("sekret")) << line.toStdString();
    // The request itself went out unchanged.
    const auto seen = server.seen().back();
    EXPECT_EQ(seen.header("authorization"), QStringLiteral("Bearer sekret1"));
    EXPECT_TRUE(seen.target.contains("access_token=sekret3"));

    // Response headers in the failure line are masked too; a form body is logged field by field.
    log.clear();
    RequestOptions post;
    post.method = QStringLiteral("POST");
    post.validateStatus = [](int) { return false; };
    RequestCall form = withOptions(post);
    form.body = RequestBody::form({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    failure(QStringLiteral("/headers"), form);
    const QStringList formLines = log.messages(base::LogLevel::Debug);
    ASSERT_EQ(formLines.size(), 4) << formLines.join("\n").toStdString();
    EXPECT_EQ(formLines[1], QStringLiteral("请求参数: a:1,b:2"));
    EXPECT_TRUE(formLines[3].contains(QStringLiteral("set-cookie: ***, ***")))
        << formLines[3].toStdString();

    EXPECT_EQ(maskedAddressForLog(QStringLiteral("http://user:pw@h/p?token=1&x=2")),
              QStringLiteral("http://user:***@h/p?token=***&x=2"));
}

// The failures the network layer words itself: a refused connection, and an https request to a
// server on 127.0.0.1 that answers in plain text (its TLS handshake fails). The address goes out
// with its credentials; no line of the request log holds them.
TEST_F(RequestWrapperTest, TheLogKeepsCredentialsOutOfConnectionAndTlsFailures) {
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = plain.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 400 this is no TLS\r\n\r\n");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const quint16 refusing = gone.serverPort();
    gone.close();
    struct Case {
        const char* what;
        QString url;
        QString error;  // the start of the failure's message
    };
    const QString path = QStringLiteral("/c?access_token=sekret2&page=2");
    const Case kCases[] = {
        {"a refused connection",
         QStringLiteral("http://user:sekret1@127.0.0.1:%1").arg(refusing) + path,
         QStringLiteral("Connection refused")},
        {"a failed TLS handshake",
         QStringLiteral("https://user:sekret1@127.0.0.1:%1").arg(plain.serverPort()) + path,
         QStringLiteral("SSL handshake failed")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        base::LogCapture log;
        try {
            awaitTask(safeRequest(c.url, ResultKind::Text));
            ADD_FAILURE() << "the request did not fail";
        } catch (const RequestError& e) {
            EXPECT_EQ(e.kind(), RequestError::Kind::Connection);
            EXPECT_TRUE(e.message().startsWith(c.error)) << e.message().toStdString();
        }
        const QStringList lines = log.messages(base::LogLevel::Debug);
        ASSERT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("请求url：") + maskedAddressForLog(c.url)))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(
            QStringLiteral("请求异常: RequestError [connection error]: ") + c.error))
            << lines[1].toStdString();
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QStringLiteral("sekret"))) << line.toStdString();
    }
}

}  // namespace
}  // namespace quenlo::script
