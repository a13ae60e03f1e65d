#include "platform/http_server.h"

#include "http_test_client.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

namespace quenlo::platform {
namespace {

using test::RawHttpClient;
using test::waitUntil;

// A body produced on demand in fixed chunks, counting what was pulled.
class CountingStream final : public ByteStream {
public:
    CountingStream(qint64 total, int chunk) : m_total(total), m_chunk(chunk) {}
    void read(Reader reader) override {
        if (m_cancelled) return;
        if (m_produced >= m_total) {
            reader(StreamRead::end());
            return;
        }
        const qint64 n = std::min<qint64>(m_chunk, m_total - m_produced);
        m_produced += n;
        reader(StreamRead::chunk(QByteArray(n, 'x')));
    }
    void cancel() override { ++m_cancels, m_cancelled = true; }

    qint64 produced() const { return m_produced; }
    bool cancelled() const { return m_cancelled; }
    int cancels() const { return m_cancels; }

private:
    qint64 m_total;
    int m_chunk;
    qint64 m_produced = 0;
    bool m_cancelled = false;
    int m_cancels = 0;
};

// A platform server on 127.0.0.1, port 0, whose requests go to `answer`.
class PlatformServer : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<HttpServer>([this](HttpExchangePtr ex) {
            exchanges.push_back(ex);
            if (answer) answer(ex);
        });
        ASSERT_TRUE(server->listen(QHostAddress(QHostAddress::LocalHost), 0));
        port = server->port();
    }

    // Answers with a fixed text and content-length.
    static void sendText(const HttpExchangePtr& ex, int status, const QByteArray& text) {
        ex->setStatusCode(status);
        ex->setHeader("content-length", {QString::number(text.size())});
        ex->send(bytesStream(text), [](bool, const QString&) {});
    }

    std::unique_ptr<HttpServer> server;
    quint16 port = 0;
    std::function<void(HttpExchangePtr)> answer;
    std::vector<HttpExchangePtr> exchanges;
};

struct RefusalCase {
    const char* name;
    QByteArray request;
};

TEST_F(PlatformServer, RefusesWhatItCannotFrameWith400AndCloses) {
    answer = [](const HttpExchangePtr& ex) { sendText(ex, 200, "ok"); };
    const RefusalCase cases[] = {
        {"request line over 8 KiB",
         "GET /" + QByteArray(8200, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n"},
        {"header block over 64 KiB",
         "GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + QByteArray(66 * 1024, 'b') + "\r\n\r\n"},
        {"bad chunk size",
         "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"},
        {"two equal content-lengths",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc"},
        {"conflicting content-lengths",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3, 4\r\n\r\nabcd"},
        {"content-length and transfer-encoding",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n0\r\n\r\n"},
        {"a transfer coding other than chunked",
         "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\nabc"},
        {"unknown method", "FROB / HTTP/1.1\r\nHost: h\r\n\r\n"},
        {"not HTTP at all", "hello there\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exchanges.clear();
        RawHttpClient client(port);
        client.send(c.request);
        auto responses = client.read(1);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].status, 400);
        EXPECT_EQ(responses[0].body, "Bad Request");
        EXPECT_EQ(responses[0].header("content-type"), "text/plain");
        EXPECT_TRUE(client.waitClosed());
        EXPECT_TRUE(exchanges.empty());
    }
}

TEST_F(PlatformServer, DecodesChunkedRequestBodies) {
    answer = [](const HttpExchangePtr& ex) {
        collectStream(ex->body(), [ex](StreamRead all) {
            sendText(ex, 200,
                     ex->head().method.toLatin1() + " " + ex->head().target + " " + all.data);
        });
    };
    RawHttpClient client(port);
    client.send(
        "POST /up?x=1 HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: t\r\n\r\n");
    auto r = client.read(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].body, "POST /up?x=1 hello world");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0]->head().protocolVersion, "1.1");
}

TEST_F(PlatformServer, AnswersPipelinedRequestsInOrderOverKeepAlive) {
    // The first request is answered last; the wire order must still be the request order.
    answer = [this](const HttpExchangePtr& ex) {
        if (ex->head().target == "/slow")
            QTimer::singleShot(50, [ex] { sendText(ex, 200, "slow"); });
        else
            sendText(ex, 200, ex->head().target);
    };
    RawHttpClient client(port);
    client.send(
        "GET /slow HTTP/1.1\r\nHost: h\r\n\r\nGET /b HTTP/1.1\r\nHost: h\r\n\r\n"
        "HEAD /c HTTP/1.1\r\nHost: h\r\n\r\nGET /d HTTP/1.1\r\nHost: h\r\n\r\n");
    auto r = client.read(4, {false, false, true, false});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].body, "slow");
    EXPECT_EQ(r[1].body, "/b");
    EXPECT_EQ(r[2].header("content-length"), "2");  // HEAD keeps the length, sends no bytes
    EXPECT_EQ(r[3].body, "/d");
    EXPECT_TRUE(client.pending().isEmpty());
    // Keep-alive: the same connection takes another request.
    client.send("GET /e HTTP/1.1\r\nHost: h\r\n\r\n");
    auto again = client.read(1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].body, "/e");
    EXPECT_FALSE(client.isClosed());
}

struct CloseCase {
    const char* name;
    QByteArray request;
    bool chunkedAnswer;
    bool expectChunked;
};

TEST_F(PlatformServer, ClosesWhenTheClientOrTheFramingAsks) {
    const CloseCase cases[] = {
        {"HTTP/1.0 without keep-alive", "GET / HTTP/1.0\r\n\r\n", false, false},
        {"HTTP/1.0 gets a body that ends with the connection", "GET / HTTP/1.0\r\n\r\n", true,
         false},
        {"Connection: close", "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer = [&c](const HttpExchangePtr& ex) {
            if (c.chunkedAnswer) {
                ex->setHeader("transfer-encoding", {"chunked"});
                ex->send(chunksStream({"ab", "cd"}), [](bool, const QString&) {});
            } else {
                sendText(ex, 200, "abcd");
            }
        };
        RawHttpClient client(port);
        client.send(c.request);
        auto r = client.read(1);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].body, "abcd");
        EXPECT_EQ(r[0].chunked, c.expectChunked);
        EXPECT_EQ(r[0].header("connection"), "close");
        EXPECT_TRUE(client.waitClosed());
    }
}

TEST_F(PlatformServer, KeepsHttp10KeepAliveWhenAsked) {
    answer = [](const HttpExchangePtr& ex) { sendText(ex, 200, "x"); };
    RawHttpClient client(port);
    client.send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    auto r = client.read(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].header("connection"), "keep-alive");
    client.send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(client.read(1).size(), 1u);
}

TEST_F(PlatformServer, RefusesHeadersThatWouldSplitTheResponse) {
    auto ex = std::shared_ptr<HttpExchange>();
    answer = [](const HttpExchangePtr& e) {
        EXPECT_FALSE(e->setHeader("x-a", {"one\r\nx-injected: yes"}));
        EXPECT_FALSE(e->setHeader("x-b", {QString("nul") + QChar(0)}));
        EXPECT_FALSE(e->setHeader("bad name", {"v"}));
        EXPECT_FALSE(e->setHeader("x\nc", {"v"}));
        EXPECT_TRUE(e->setHeader("x-ok", {"1", "2"}));
        sendText(e, 200, "");
    };
    auto r = test::exchangeOnce(port, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headerCount("x-ok"), 2);
    EXPECT_FALSE(r.header("x-injected"));
    EXPECT_FALSE(r.header("x-a"));
}

TEST_F(PlatformServer, SlowReaderHoldsTheBodyStreamBack) {
    constexpr qint64 kTotal = 48 * 1024 * 1024;
    auto stream = std::make_shared<CountingStream>(kTotal, 64 * 1024);
    int dones = 0;
    bool okay = false;
    answer = [&](const HttpExchangePtr& ex) {
        ex->setHeader("content-length", {QString::number(kTotal)});
        ex->send(stream, [&](bool ok, const QString&) { ++dones, okay = ok; });
    };
    RawHttpClient client(port);
    client.setReading(false);
    client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    // Let the server push until the socket buffers are full and it stops pulling.
    qint64 last = -1;
    waitUntil([&] {
        const qint64 now = stream->produced();
        if (now == last) return true;
        last = now;
        QElapsedTimer t;
        t.start();
        waitUntil([&] { return t.elapsed() > 200; });
        return false;
    });
    EXPECT_GT(stream->produced(), 0);
    EXPECT_LT(stream->produced(), 16 * 1024 * 1024) << "the server buffered the body";
    client.setReading(true);
    auto r = client.read(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].body.size(), kTotal);
    EXPECT_TRUE(waitUntil([&] { return dones == 1; }));
    EXPECT_TRUE(okay);
    EXPECT_EQ(stream->cancels(), 0);
}

TEST_F(PlatformServer, ClientLeavingMidBodyCancelsTheStreamAndFinishesOnce) {
    auto stream = std::make_shared<CountingStream>(std::numeric_limits<qint64>::max(), 64 * 1024);
    int dones = 0;
    bool okay = true;
    answer = [&](const HttpExchangePtr& ex) {
        ex->setHeader("transfer-encoding", {"chunked"});
        ex->send(stream, [&](bool ok, const QString&) { ++dones, okay = ok; });
    };
    {
        RawHttpClient client(port);
        client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
        ASSERT_TRUE(waitUntil([&] { return client.received() > 256 * 1024; }));
        client.socket().abort();
    }
    EXPECT_TRUE(waitUntil([&] { return dones > 0; }));
    EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
    EXPECT_EQ(dones, 1);
    EXPECT_FALSE(okay);
    EXPECT_TRUE(stream->cancelled());
}

TEST_F(PlatformServer, AnswerAfterTheClientLeftFailsAtOnce) {
    {
        RawHttpClient client(port);
        client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
        ASSERT_TRUE(waitUntil([&] { return exchanges.size() == 1; }));
        client.socket().abort();
    }
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
    auto stream = std::make_shared<CountingStream>(10, 10);
    int dones = 0;
    exchanges[0]->send(stream, [&](bool ok, const QString&) {
        ++dones;
        EXPECT_FALSE(ok);
    });
    EXPECT_EQ(dones, 1);
    EXPECT_TRUE(stream->cancelled());
}

TEST_F(PlatformServer, SharedListenersMayHoldOnePort) {
    HttpServer first, second;
    ASSERT_TRUE(first.listen(QHostAddress(QHostAddress::LocalHost), 0, true));
    EXPECT_TRUE(second.listen(QHostAddress(QHostAddress::LocalHost), first.port(), true));
    HttpServer unshared;
    EXPECT_FALSE(unshared.listen(QHostAddress(QHostAddress::LocalHost), first.port(), false));
    EXPECT_FALSE(unshared.errorString().isEmpty());
}

}  // namespace
}  // namespace quenlo::platform
