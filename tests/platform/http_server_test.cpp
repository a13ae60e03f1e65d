/*
 * Drives a real HttpServer over loopback sockets and checks what reaches the wire, what the
 * handler sees and when connections end. A fixture starts a fresh server per test and passes each
 * exchange to a handler the test installs, keeping the exchange so it can also be answered later.
 * Raw clients send exact bytes, since many cases turn on malformed or half-sent requests. Server
 * and client share the test's event loop, so a test must wait by running events; a blocking call
 * would stop the server too. Two hand-written body streams show how much the server pulls, when it
 * waits and whether it cancels.
 */
#include "platform/http_server.h"

#include "http_test_client.h"

#include <gtest/gtest.h>

#include "base/app_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quenlo::platform {
namespace {

using test::RawHttpClient;
using test::waitUntil;

// A body produced on demand in fixed chunks, counting what was pulled.
class CountingStream final : public ByteStream {
public:
    CountingStream(qint64 total, int chunk) : m_total(total), m_chunk(chunk) {}
    void read(Reader reader) override {
        // After a cancel the reader is dropped without a call, so a server that still pulls gets
        // no data and no end.
        if (m_cancelled) return;
        if (m_produced >= m_total) {
            reader(StreamRead::end());
            return;
        }
        // The last chunk is cut to what is left, so the sum is exactly the total that the tests
        // declare as content-length.
        const qint64 n = std::min<qint64>(m_chunk, m_total - m_produced);
        m_produced += n;
        // The hook runs inside the server's own read call, before the reader gets the chunk. A
        // test can thus make the client leave at an exact point of the transfer.
        if (onProduced) onProduced(m_produced);
        reader(StreamRead::chunk(QByteArray(n, 'x')));
    }
    // Runs before each chunk is handed over, with the bytes produced so far.
    std::function<void(qint64)> onProduced;
    // Counts calls rather than only setting the flag, so that a test can demand that a stream read
    // to its end was not cancelled at all.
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
        // The handler looks up the answer member at each request, so a test may install or replace
        // it after the server is listening. With no answer set, the exchange is only kept and the
        // client goes on waiting.
        server = std::make_unique<HttpServer>([this](HttpExchangePtr ex) {
            exchanges.push_back(ex);
            if (answer) answer(ex);
        });
        // Port 0 lets the system choose a free port, so tests running side by side do not collide;
        // the real number is read back afterwards.
        ASSERT_TRUE(server->listen(QHostAddress(QHostAddress::LocalHost), 0));
        port = server->port();
    }

    // Answers with a fixed text and content-length.
    static void sendText(const HttpExchangePtr& ex, int status, const QByteArray& text) {
        ex->setStatusCode(status);
        ex->setHeader("content-length", {QString::number(text.size())});
        // The completion callback is empty because these tests judge the response by what the
        // client receives.
        ex->send(bytesStream(text), [](bool, const QString&) {});
    }

    // Members are destroyed in reverse order, so the exchanges and the answer held here go before
    // the server does.
    std::unique_ptr<HttpServer> server;
    quint16 port = 0;
    std::function<void(HttpExchangePtr)> answer;
    std::vector<HttpExchangePtr> exchanges;
};

// One request and the response expected for it. The table of accepted heads uses it too, with
// status 200 and the echoed target as text.
struct RefusalCase {
    const char* name;
    QByteArray request;
    int status;
    QByteArray text;
};

// Header lines "x-0: v" up to "x-<count - 1>: v".
QByteArray manyHeaders(int count) {
    // Each line ends with CRLF but the blank line that ends a head is left to the caller: a count
    // of 2 gives "x-0: v" and "x-1: v", after which more headers may follow.
    QByteArray lines;
    for (int i = 0; i < count; ++i) lines += "x-" + QByteArray::number(i) + ": v\r\n";
    return lines;
}

// Each case gets a connection of its own, because a refusal ends it. Passing takes four things
// together: the right status and text, an announced close, no further bytes, and a handler that
// was never called.
TEST_F(PlatformServer, RefusesWhatItCannotReadUnambiguouslyAndCloses) {
    // The handler would answer 200, so a request that slips through shows up as a wrong status
    // instead of a missing answer.
    answer = [](const HttpExchangePtr& ex) { sendText(ex, 200, "ok"); };
    const QByteArray bad = "Bad Request";
    // The size cases lie just past their limits: the request line has 5 + 8200 + 9 = 8214 bytes
    // against 8192, and 100 generated lines plus Host make 101. Most others are heads that two
    // readers could frame differently. In the one with a bare CR ending the head, a reader that
    // takes the CR as a line end would find a second request, GET /echo, in the same bytes.
    const RefusalCase cases[] = {
        {"request line over 8 KiB",
         "GET /" + QByteArray(8200, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n", 414, "URI Too Long"},
        {"header block over 64 KiB",
         "GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + QByteArray(66 * 1024, 'b') + "\r\n\r\n", 431,
         "Request Header Fields Too Large"},
        {"more than 100 header lines", "GET / HTTP/1.1\r\nHost: h\r\n" + manyHeaders(100) + "\r\n",
         431, "Request Header Fields Too Large"},
        {"bad chunk size",
         "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
         400, bad},
        {"two equal content-lengths",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 400,
         bad},
        {"conflicting content-lengths",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3, 4\r\n\r\nabcd", 400, bad},
        {"content-length and transfer-encoding",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n0\r\n\r\n",
         400, bad},
        {"a transfer coding other than chunked",
         "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\nabc", 400, bad},
        {"chunked after another coding",
         "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
         "3\r\nabc\r\n0\r\n\r\n",
         400, bad},
        {"chunked after another coding, below many header lines",
         "POST / HTTP/1.1\r\nHost: h\r\n" + manyHeaders(30) +
             "Transfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         400, bad},
        {"chunked twice",
         "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
         "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         400, bad},
        {"transfer-encoding in HTTP/1.0",
         "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400, bad},
        {"a bare CR ending the head",
         "GET / HTTP/1.1\r\nHost: a\r\n\rXGET /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n"
         "\r\nabc",
         400, bad},
        {"a bare CR in a value", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\rX-B: c\r\n\r\n", 400, bad},
        {"a bare CR before a field", "GET / HTTP/1.1\r\nHost: a\r\n\rX-A: b\r\n\r\n", 400, bad},
        {"a bare CR in the request line", "GET /\r HTTP/1.1\r\nHost: a\r\n\r\n", 400, bad},
        {"blank before the colon", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length : 3\r\n\r\nabc",
         400, bad},
        {"blank inside a field name", "GET / HTTP/1.1\r\nHost: h\r\nX A: b\r\n\r\n", 400, bad},
        {"a line without a colon", "GET / HTTP/1.1\r\nHost: h\r\nnothing\r\n\r\n", 400, bad},
        {"folded value", "GET / HTTP/1.1\r\nHost: h\r\nX-A: b\r\n c\r\n\r\n", 400, bad},
        {"folding that carries transfer-encoding",
         "POST / HTTP/1.1\r\nHost: h\r\nX-A: b\r\n\tTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n0\r\n\r\n",
         400, bad},
        {"folding that carries content-length",
         "POST / HTTP/1.1\r\nHost: h\r\nX-A: b\r\n Content-Length: 3\r\n\r\nabc", 400, bad},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400, bad},
        {"two Host headers", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, bad},
        {"a Host that holds a path", "GET /nope HTTP/1.1\r\nHost: a/echo?\r\n\r\n", 400, bad},
        {"a Host with a blank", "GET / HTTP/1.1\r\nHost: a b\r\n\r\n", 400, bad},
        {"a Host with user information", "GET / HTTP/1.1\r\nHost: u@a\r\n\r\n", 400, bad},
        {"a Host whose port is no number", "GET / HTTP/1.1\r\nHost: a:8o\r\n\r\n", 400, bad},
        {"HTTP/9.9", "GET / HTTP/9.9\r\nHost: h\r\n\r\n", 505, "HTTP Version Not Supported"},
        {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: h\r\n\r\n", 505, "HTTP Version Not Supported"},
        {"an unknown expectation", "POST / HTTP/1.1\r\nHost: h\r\nExpect: magic\r\n\r\n", 417,
         "Expectation Failed"},
        {"unknown method", "FROB / HTTP/1.1\r\nHost: h\r\n\r\n", 400, bad},
        {"not HTTP at all", "hello there\r\n\r\n", 400, bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's list lasts for the whole test, so it is emptied for the check at the end
        // of this round to speak of this case alone.
        exchanges.clear();
        RawHttpClient client(port);
        client.send(c.request);
        auto responses = client.read(1);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].status, c.status);
        EXPECT_EQ(responses[0].body, c.text);
        EXPECT_EQ(responses[0].header("content-type"), "text/plain");
        EXPECT_EQ(responses[0].header("connection"), "close");
        EXPECT_TRUE(client.waitClosed());
        // Checked only after the close, when nothing more can arrive: the rest of a refused
        // request must not be read as a next request and answered as well.
        EXPECT_TRUE(client.pending().isEmpty()) << "a second answer: " << client.pending().data();
        EXPECT_TRUE(exchanges.empty());
    }
}

TEST_F(PlatformServer, ServesHeadsThatAreWithinTheRules) {
    // Echoing the target proves that the request line was parsed correctly, not merely that
    // something was answered.
    answer = [](const HttpExchangePtr& ex) { sendText(ex, 200, ex->head().target); };
    // The counterpart of the refusals, so that tightening a rule too far is noticed. The 99
    // generated lines plus Host make exactly 100, the largest count accepted, while 101 is refused
    // above.
    const RefusalCase cases[] = {
        {"100 header lines", "GET /a HTTP/1.1\r\nHost: h\r\n" + manyHeaders(99) + "\r\n", 200,
         "/a"},
        {"a host with a port", "GET /b HTTP/1.1\r\nHost: example.test:8080\r\n\r\n", 200, "/b"},
        {"an IPv6 host", "GET /c HTTP/1.1\r\nHost: [::1]:80\r\n\r\n", 200, "/c"},
        {"HTTP/1.0 without Host", "GET /d HTTP/1.0\r\n\r\n", 200, "/d"},
        {"an empty line before the request", "\r\nGET /e HTTP/1.1\r\nHost: h\r\n\r\n", 200, "/e"},
        {"a later minor version", "GET /f HTTP/1.7\r\nHost: h\r\n\r\n", 200, "/f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = test::exchangeOnce(port, c.request);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.text);
    }
}

TEST_F(PlatformServer, DecodesChunkedRequestBodies) {
    answer = [](const HttpExchangePtr& ex) {
        // The answer is sent from the callback, once the body has ended. The callback holds its
        // own reference to the exchange, which must live until then.
        collectStream(ex->body(), [ex](StreamRead all) {
            sendText(ex, 200,
                     ex->head().method.toLatin1() + " " + ex->head().target + " " + all.data);
        });
    };
    RawHttpClient client(port);
    // The two chunks hold 5 and 6 bytes and decode to "hello world". The chunk extension and the
    // trailer line belong to the framing and must not turn up in the body.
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
        // The delay makes the first answer ready only after 50 ms, while the others are answered
        // as soon as their handler runs. A server that wrote answers as they became ready would
        // put "/b" first.
        if (ex->head().target == "/slow")
            QTimer::singleShot(50, [ex] { sendText(ex, 200, "slow"); });
        else
            sendText(ex, 200, ex->head().target);
    };
    RawHttpClient client(port);
    client.send(
        "GET /slow HTTP/1.1\r\nHost: h\r\n\r\nGET /b HTTP/1.1\r\nHost: h\r\n\r\n"
        "HEAD /c HTTP/1.1\r\nHost: h\r\n\r\nGET /d HTTP/1.1\r\nHost: h\r\n\r\n");
    // The third flag marks the answer to HEAD. It declares a length of 2 for "/c" but carries no
    // body; without the flag the client would take the first two bytes of the next response as
    // that body.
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
    // HTTP/1.1 connections persist unless one side asks to close, so after five answers this one
    // must still be open.
    EXPECT_FALSE(client.isClosed());
}

struct CloseCase {
    const char* name;
    QByteArray request;
    // Whether the handler asks for chunked coding, as opposed to whether the client should then
    // see it on the wire. The two differ for HTTP/1.0, which has no chunked coding.
    bool chunkedAnswer;
    bool expectChunked;
};

TEST_F(PlatformServer, ClosesWhenTheClientOrTheFramingAsks) {
    // In the second case the handler sets transfer-encoding but the client speaks HTTP/1.0, so the
    // body must arrive as plain "abcd" and the close is the only mark of its end. The third shows
    // that Connection: close leaves the chunked coding in place.
    const CloseCase cases[] = {
        {"HTTP/1.0 without keep-alive", "GET / HTTP/1.0\r\n\r\n", false, false},
        {"HTTP/1.0 gets a body that ends with the connection", "GET / HTTP/1.0\r\n\r\n", true,
         false},
        {"Connection: close", "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds a reference to the current case, so it is installed anew in each round before the
        // client connects.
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

// HTTP/1.0 closes by default, so the server must confirm keep-alive in its answer. The second
// request on the same connection proves that the header is meant.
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
        // A line break inside a value would end the header line and start a new one on the wire.
        // The call must report the refusal and leave the response usable, since the same exchange
        // is answered below.
        EXPECT_FALSE(e->setHeader("x-a", {"one\r\nx-injected: yes"}));
        // The NUL is appended as a QChar because a C string literal would end at it and the value
        // would arrive without it.
        EXPECT_FALSE(e->setHeader("x-b", {QString("nul") + QChar(0)}));
        EXPECT_FALSE(e->setHeader("bad name", {"v"}));
        EXPECT_FALSE(e->setHeader("x\nc", {"v"}));
        // Two values become two header lines of the same name, which the client counts below.
        EXPECT_TRUE(e->setHeader("x-ok", {"1", "2"}));
        sendText(e, 200, "");
    };
    auto r = test::exchangeOnce(port, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headerCount("x-ok"), 2);
    EXPECT_FALSE(r.header("x-injected"));
    EXPECT_FALSE(r.header("x-a"));
}

// Checks back pressure: with the client not reading, the server must stop pulling from the stream,
// and once reading resumes the whole body must still arrive.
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
    // Set before the request goes out, so that no part of the answer is read early and the buffers
    // really fill.
    client.setReading(false);
    client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    // Let the server push until the socket buffers are full and it stops pulling.
    qint64 last = -1;
    // Samples the produced count about every 200 ms and stops when two samples agree. Starting
    // from -1 means the first sample never matches, so at least one full pause passes before the
    // server counts as stalled.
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
    // The socket buffers in the kernel take some of the body even though the client does not read.
    // The limit of 16 MiB leaves room for them, yet is only a third of the 48 MiB body.
    EXPECT_LT(stream->produced(), 16 * 1024 * 1024) << "the server buffered the body";
    client.setReading(true);
    auto r = client.read(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].body.size(), kTotal);
    // The client may hold the last byte before the server reports completion, so this is waited
    // for and not checked at once.
    EXPECT_TRUE(waitUntil([&] { return dones == 1; }));
    EXPECT_TRUE(okay);
    EXPECT_EQ(stream->cancels(), 0);
}

TEST_F(PlatformServer, ClientLeavingMidBodyCancelsTheStreamAndFinishesOnce) {
    // The stream has practically no end, so the response can finish only because the client left.
    auto stream = std::make_shared<CountingStream>(std::numeric_limits<qint64>::max(), 64 * 1024);
    int dones = 0;
    // Starts as true so that the false expected below must have come from the callback.
    bool okay = true;
    answer = [&](const HttpExchangePtr& ex) {
        ex->setHeader("transfer-encoding", {"chunked"});
        ex->send(stream, [&](bool ok, const QString&) { ++dones, okay = ok; });
    };
    {
        RawHttpClient client(port);
        client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
        // Waits until more than four chunks of 64 KiB have arrived, which puts the abort well
        // inside the body.
        ASSERT_TRUE(waitUntil([&] { return client.received() > 256 * 1024; }));
        client.socket().abort();
    }
    EXPECT_TRUE(waitUntil([&] { return dones > 0; }));
    EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
    // Checked once the connection is gone as well, so that a second completion call during its
    // teardown would be counted.
    EXPECT_EQ(dones, 1);
    EXPECT_FALSE(okay);
    EXPECT_TRUE(stream->cancelled());
}

struct LeavingCase {
    const char* name;
    // The client leaves once it has read this much, or else (0) when the server is in the
    // middle of handing the body over.
    qint64 readBeforeLeaving;
};

// Covers two moments of leaving: between writes, noticed through the event loop, and in the middle
// of the server's own pull from the stream. In both the amount produced may exceed what the client
// got only by some buffering.
TEST_F(PlatformServer, ClientLeavingStopsAFastBodyWithinAFewBuffers) {
    // A fast body (as from a large file): a server that went on pulling would read all of it.
    constexpr qint64 kTotal = 256 * 1024 * 1024;
    constexpr qint64 kFewBuffers = 16 * 1024 * 1024;
    const LeavingCase cases[] = {
        {"the client reads 1 MB and leaves", 1024 * 1024},
        {"the client leaves while the server writes", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = std::make_shared<CountingStream>(kTotal, 64 * 1024);
        int dones = 0;
        bool okay = true;
        bool clientLeft = false;
        answer = [&](const HttpExchangePtr& ex) {
            ex->setHeader("content-length", {QString::number(kTotal)});
            // The callback holds the exchange itself so that it can ask whether the client left at
            // the very moment the response finishes.
            ex->send(stream, [&, ex](bool ok, const QString&) {
                ++dones, okay = ok, clientLeft = ex->clientLeft();
            });
        };
        qint64 received = 0;
        {
            RawHttpClient client(port);
            if (c.readBeforeLeaving == 0)
                stream->onProduced = [&](qint64 produced) {
                    // Fires on the fourth chunk, at 262144 bytes, before that chunk is handed
                    // over. The server is then given data for a connection whose other end has
                    // just gone.
                    if (produced == 4 * 64 * 1024 && client.connected()) client.socket().abort();
                };
            client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
            if (c.readBeforeLeaving > 0) {
                ASSERT_TRUE(waitUntil([&] { return client.received() > c.readBeforeLeaving; }));
                client.socket().abort();
            }
            ASSERT_TRUE(waitUntil([&] { return dones > 0; })) << "the response never finished";
            // The hook refers to the client, which is destroyed at the end of this block, while
            // the stream lives on.
            stream->onProduced = nullptr;
            received = client.received();
        }
        EXPECT_EQ(dones, 1);
        EXPECT_FALSE(okay);
        EXPECT_TRUE(clientLeft);
        EXPECT_TRUE(stream->cancelled());
        // For a client that read about 1 MiB the bound is about 17 MiB, far below the 256 MiB that
        // a server pulling on regardless would produce.
        EXPECT_LT(stream->produced(), received + kFewBuffers)
            << "produced " << stream->produced() << " bytes for a client that read " << received;
        EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
    }
}

// No answer is installed, so the exchange kept by the fixture is still unanswered when the client
// goes.
TEST_F(PlatformServer, AnswerAfterTheClientLeftFailsAtOnce) {
    {
        RawHttpClient client(port);
        client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
        ASSERT_TRUE(waitUntil([&] { return exchanges.size() == 1; }));
        client.socket().abort();
    }
    // The server must have noticed the departure first; otherwise the send below would begin as a
    // normal response.
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
    auto stream = std::make_shared<CountingStream>(10, 10);
    int dones = 0;
    // No events run between this call and the check of the count, so the callback has to be called
    // from within send itself.
    exchanges[0]->send(stream, [&](bool ok, const QString&) {
        ++dones;
        EXPECT_FALSE(ok);
    });
    EXPECT_EQ(dones, 1);
    EXPECT_TRUE(stream->cancelled());
}

// A body the test feeds by hand: a read waits until the test pushes a step.
class ManualStream final : public ByteStream {
public:
    void read(Reader reader) override { m_pending = std::move(reader); }
    // Drops the waiting reader without calling it, after which waiting() is false again.
    void cancel() override { m_pending = nullptr; }
    bool waiting() const { return bool(m_pending); }
    // The pending reader is taken out before it is called, because it may ask for the next step at
    // once and store a new reader; clearing afterwards would lose that one. Call this only while
    // waiting() is true.
    void push(StreamRead step) { std::exchange(m_pending, nullptr)(std::move(step)); }

private:
    Reader m_pending;
};

// Runs the event loop for `millis` without any condition to meet.
void runEvents(int millis) {
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= millis; });
}

struct WaitCase {
    const char* name;
    QByteArray request;  // sent at once
    int responsesFirst;  // answers to read before the connection is left waiting
};

// Each case leaves the server waiting for the client at a different point: before any byte, inside
// a head, or between requests.
TEST_F(PlatformServer, ClosesConnectionsThatKeepItWaiting) {
    // Both limits are 200 ms, so the 3000 ms allowed for the close below leave a wide margin on a
    // slow machine.
    server->setOptions({std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
    answer = [](const HttpExchangePtr& ex) { sendText(ex, 200, "ok"); };
    const WaitCase cases[] = {
        {"nothing sent", "", 0},
        {"an unfinished request line", "GET / HT", 0},
        {"an unfinished head", "GET / HTTP/1.1\r\nHost: h\r\n", 0},
        {"idle after a request", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", 1},
        {"an unfinished second head", "GET / HTTP/1.1\r\nHost: h\r\n\r\nGET / HTTP/1.1\r\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client(port);
        if (!c.request.isEmpty()) client.send(c.request);
        // For the cases without a first answer this reads zero responses and must return none.
        EXPECT_EQ(client.read(c.responsesFirst).size(), size_t(c.responsesFirst));
        EXPECT_TRUE(client.waitClosed(3000)) << "the connection was left open";
        // The close has to be silent: no error response is sent for an unfinished or absent
        // request.
        EXPECT_TRUE(client.pending().isEmpty());
    }
}

// The waits here are the server's side at work, not the client's. Each lasts 400 ms, four times
// the limit, once before the answer starts and once between two pieces of its body.
TEST_F(PlatformServer, NeverTimesOutARequestInProgress) {
    server->setOptions({std::chrono::milliseconds(100), std::chrono::milliseconds(100)});
    auto stream = std::make_shared<ManualStream>();
    answer = [](const HttpExchangePtr&) {};  // answered below, much later than the time-outs
    RawHttpClient client(port);
    client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return exchanges.size() == 1; }));
    runEvents(400);
    ASSERT_FALSE(client.isClosed()) << "closed while the handler worked";
    exchanges[0]->setHeader("content-length", {"4"});
    exchanges[0]->send(stream, [](bool, const QString&) {});
    ASSERT_TRUE(waitUntil([&] { return stream->waiting(); }));
    stream->push(StreamRead::chunk("ab"));
    // A second wait for data shows that "ab" was taken and that the server is now idle in the
    // middle of the body.
    ASSERT_TRUE(waitUntil([&] { return stream->waiting(); }));
    runEvents(400);
    ASSERT_FALSE(client.isClosed()) << "closed while the body was under way";
    stream->push(StreamRead::chunk("cd"));
    auto r = client.read(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].body, "abcd");
}

// A request body that the client keeps back: one byte now and then, against an idle time-out of
// 300 ms. A body that stalls is closed, and so is one trickling in after its request was
// answered; one that keeps coming to a handler that reads it is not.
TEST_F(PlatformServer, ClosesARequestBodyThatStallsOrTricklesAfterTheAnswer) {
    server->setOptions({std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
    // Stays empty until the handler's body read ends, which lets a case tell a read that failed
    // from one that never finished.
    std::optional<StreamRead> bodyOutcome;
    answer = [&](const HttpExchangePtr& ex) {
        if (ex->head().target == "/answer-at-once") {
            sendText(ex, 200, "Hello");
            return;
        }
        collectStream(ex->body(), [&, ex](StreamRead all) {
            bodyOutcome = all;
            // A body that ended in an error is not answered; the outcome is only recorded.
            if (all.kind == StreamRead::Kind::Data) sendText(ex, 200, "got " + all.data);
        });
    };
    enum class End { ClosedAfterStall, ClosedMidTrickle, Answered };
    struct Case {
        const char* name;
        const char* target;
        int length;  // the declared Content-Length
        int bytes;   // body bytes the client sends, one every 100 ms
        End end;
        // Empty when the handler does not read the body, in which case no outcome is awaited.
        std::optional<StreamRead::Kind> handlerSees;
    };
    // With one byte every 100 ms, the 12 byte body takes about 1.2 s, four times the limit, yet no
    // gap reaches 300 ms, so it must be served. The 30 bytes after the answer would take 3 s and
    // never complete the declared 100, so only the server can end that connection. The stalling
    // body sends 2 bytes and then nothing.
    const Case cases[] = {
        {"a body that stalls", "/read", 100, 2, End::ClosedAfterStall, StreamRead::Kind::Error},
        {"a body that trickles after the answer", "/answer-at-once", 100, 30, End::ClosedMidTrickle,
         std::nullopt},
        {"a body that trickles to its end", "/read", 12, 12, End::Answered, StreamRead::Kind::Data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bodyOutcome.reset();
        RawHttpClient client(port);
        client.send(QByteArray("POST ") + c.target + " HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                    QByteArray::number(c.length) + "\r\n\r\n");
        int sent = 0;
        // Ends early when the server closes, so the number sent shows whether that happened while
        // bytes were still coming.
        for (; sent < c.bytes && !client.isClosed(); ++sent) {
            client.send("x");
            runEvents(100);
        }
        switch (c.end) {
            case End::ClosedAfterStall:
                EXPECT_TRUE(client.waitClosed(3000)) << "the connection was left open";
                break;
            case End::ClosedMidTrickle: {
                EXPECT_LT(sent, c.bytes) << "the connection stayed open while the body trickled";
                EXPECT_TRUE(client.waitClosed(3000)) << "the connection was left open";
                // The answer must have reached the client in full although the connection was cut
                // during the request body.
                auto r = client.read(1);
                ASSERT_EQ(r.size(), 1u);
                EXPECT_EQ(r[0].body, "Hello");
                break;
            }
            case End::Answered: {
                auto r = client.read(1);
                ASSERT_EQ(r.size(), 1u);
                EXPECT_EQ(r[0].body, "got xxxxxxxxxxxx");
                EXPECT_FALSE(client.isClosed());
                break;
            }
        }
        if (c.handlerSees) {
            if (!waitUntil([&] { return bodyOutcome.has_value(); }, 3000)) {
                ADD_FAILURE() << "the handler's body read never ended";
                // Goes on to the next case instead of reading an empty outcome below.
                continue;
            }
            EXPECT_EQ(bodyOutcome->kind, *c.handlerSees);
        }
    }
}

TEST_F(PlatformServer, InvitesTheBodyWhenTheHandlerFirstReadsIt) {
    answer = [](const HttpExchangePtr& ex) {
        if (ex->head().target == "/ignore") {
            sendText(ex, 200, "not read");
            return;
        }
        collectStream(ex->body(), [ex](StreamRead all) { sendText(ex, 200, "got " + all.data); });
    };
    {
        RawHttpClient client(port);
        client.send(
            "POST /read HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
        // The interim 100 response comes first and alone. The body is sent only after it, so the
        // handler's read must be what triggers the invitation.
        auto interim = client.read(1);
        ASSERT_EQ(interim.size(), 1u);
        EXPECT_EQ(interim[0].status, 100);
        client.send("abc");
        auto r = client.read(1);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].status, 200);
        EXPECT_EQ(r[0].body, "got abc");
        // No connection header means that the connection persists, as is the default in HTTP/1.1:
        // the body was read to its end, so the next request has a clear start.
        EXPECT_FALSE(r[0].header("connection"));
    }
    {
        // Answered without reading: no invitation, and the body that may still come cannot be
        // told from a next request, so the connection ends.
        RawHttpClient client(port);
        client.send(
            "POST /ignore HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 3\r\n"
            "\r\n");
        auto r = client.read(1);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].status, 200);
        EXPECT_EQ(r[0].header("connection"), "close");
        EXPECT_TRUE(client.waitClosed());
    }
}

int highestOpenDescriptor() {
    // Starts from the standard streams, 0 to 2. The listing also includes the descriptor opened to
    // read the directory, so the result may lie a little above the highest one that stays open.
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    return highest;
}

// CPU time this thread has used, in milliseconds.
qint64 threadCpuMillis() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Fills the descriptor table, connects, and watches the server for 500 ms. It may neither spin on
// the connection it cannot accept nor repeat its log line, and it must accept once descriptors are
// free.
TEST_F(PlatformServer, PausesAcceptingWhileOutOfDescriptors) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtime opens descriptors for its own checks (a pipe to probe memory) and
    // reports false faults when none is left.
    GTEST_SKIP() << "needs a full descriptor table, which the sanitizers cannot run with";
#endif
    base::LogCapture log;
    answer = [](const HttpExchangePtr& ex) { sendText(ex, 200, "ok"); };
    // The client's socket exists before the table is full; connecting needs no new descriptor.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // A low limit of this process alone keeps the filling short.
    rlimit low = saved;
    // The limit is one above the highest number allowed, so a highest descriptor of 20 gives a
    // limit of 36 and new ones up to 35. The minimum keeps it from rising above the limit already
    // in force.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, rlim_t(highestOpenDescriptor() + 16));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::dup(client)) >= 0;) filler.push_back(fd);
    // Saved at once, because later calls may overwrite errno; it is checked only after the table
    // has been freed.
    const int fillError = errno;
    // Must run before the assertions that follow the wait: a failed ASSERT leaves the function,
    // and the process would keep a full table and a low limit for later tests.
    const auto restore = [&] {
        for (int fd : filler) ::close(fd);
        filler.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved);
    };
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection from the listen queue, accepted or not.
    const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to);
    const qint64 cpuBefore = threadCpuMillis();
    // Waits in the event loop (a spinning server would keep it busy) until the timer fires.
    bool waited = false;
    QTimer::singleShot(500, [&] { waited = true; });
    while (!waited) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 cpuUsed = threadCpuMillis() - cpuBefore;
    // Read before descriptors are released, since the server may accept as soon as it can.
    const std::size_t acceptedWhileFull = server->connectionCount();
    restore();
    ASSERT_EQ(fillError, EMFILE);
    ASSERT_EQ(connected, 0);
    // A server retrying without pause would use close to the full 500 ms, so half of that
    // separates spinning from waiting.
    EXPECT_LT(cpuUsed, 250) << "the server used " << cpuUsed << " ms of CPU in 500 ms, waiting";
    EXPECT_EQ(acceptedWhileFull, 0u);
    const QStringList logged = log.messages(base::LogLevel::Error);
    ASSERT_EQ(logged.size(), 1) << "several pauses, one line: " << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].endsWith("accepting paused")) << logged[0].toStdString();

    // Descriptors are free again: the waiting connection is taken and served.
    const QByteArray request = "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    // With MSG_NOSIGNAL a connection closed by the server gives an error here and not a SIGPIPE
    // that would end the test program.
    ASSERT_EQ(::send(client, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
              ssize_t(request.size()));
    // This local hides the fixture's member of the same name; the handler installed above stays in
    // place and serves the request.
    QByteArray answer;
    EXPECT_TRUE(waitUntil([&] {
        char buffer[4096];
        // Must not block, because the server needs the event loop of this same thread to answer. A
        // result of -1 means nothing has come yet and polling goes on; 0 means the server closed,
        // which the request asked for.
        const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) answer.append(buffer, qsizetype(n));
        return n == 0;
    })) << "no answer after accepting resumed";
    ::close(client);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.data();
    EXPECT_TRUE(answer.endsWith("\r\n\r\nok")) << answer.data();
}

// Sharing needs the consent of both sides: two listeners that ask for it may hold one port, while
// a third that does not ask is turned away and must give a reason.
TEST_F(PlatformServer, SharedListenersMayHoldOnePort) {
    HttpServer first, second;
    ASSERT_TRUE(first.listen(QHostAddress(QHostAddress::LocalHost), 0, true));
    // Uses the number the first listener was given; port 0 again would merely pick another free
    // port.
    EXPECT_TRUE(second.listen(QHostAddress(QHostAddress::LocalHost), first.port(), true));
    HttpServer unshared;
    EXPECT_FALSE(unshared.listen(QHostAddress(QHostAddress::LocalHost), first.port(), false));
    EXPECT_FALSE(unshared.errorString().isEmpty());
}

}  // namespace
}  // namespace quenlo::platform
