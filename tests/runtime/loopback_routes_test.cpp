/*
 * Runs the loopback HTTP server with real requests, sent by curl or a raw socket, and checks what
 * comes back. A small script module stands behind the proxy address and picks its kind of reply
 * from the first part of the target, so a test chooses a behaviour by its address. Further
 * fixtures put a counting upstream behind the speed test and a temporary folder behind the asset
 * route; both prepare these before the common set-up, which takes their address or path through
 * adjustOptions. Several tests also look behind the answer, at script globals, the kernel's socket
 * tables or a cancel flag, to see that streams end and that the listener stays local.
 */
#include "runtime/loopback_routes.h"

#include "loopback_test_support.h"
#include "runtime/loopback_health.h"
#include "server/serving.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace quenlo::runtime {
namespace {

using base::Value;
using test::curl;
using test::CurlAnswer;

// A site whose proxy answers by the first part of the target address.
constexpr char kSite[] = R"JS(
export function init() {}
const pump = async (stream, chunk, count) => {
  for (let i = 0; i < count; ++i) {
    let answer;
    while ((answer = stream.write(chunk)) === 0) await new Promise(r => setTimeout(r, 5));
    if (answer < 0) { globalThis.streamClosed = true; return; }
    await new Promise(r => setTimeout(r, 0));  // as a relay waits for its upstream
  }
  stream.done();
};
export async function proxy(parts, headers, request) {
  const what = parts[0];
  if (what === 'echo')
    return {code: 200, headers: {'X-Multi': ['a', 'b'], 'Content-Type': 'application/json'},
            content: JSON.stringify({parts, headers, test: request['x-test'] || null})};
  if (what === 'redirect') return {code: 302, headers: {Location: 'x'}};
  if (what === 'nocode') return {content: 'no status'};
  if (what === 'text') return JSON.stringify({code: 203, content: 'as text'});
  if (what === 'bytes') return {code: 200, buffer: 1, content: new Uint8Array([0, 1, 2]).buffer};
  if (what === 'empty1') return {code: 201, buffer: 1};
  if (what === 'base64') return {code: 200, buffer: 2, content: 'AAEC',
                                  headers: {'content-length': '99'}};
  if (what === 'file') return {code: 200, buffer: 3, content: new JSFile('media/clip.bin')};
  if (what === 'nofile') return {code: 200, buffer: 3, content: new JSFile('media/none.bin')};
  if (what === 'shared') {
    const file = new JSFile('media/clip.bin');
    await file.open('r');
    const buffer = await file.shared();
    await file.close();
    return {code: 200, buffer: 3, content: buffer};
  }
  if (what === 'other') return {code: 200, buffer: 3, content: {}};
  if (what === 'stream') {
    const stream = new JSProxyStream();
    setTimeout(() => {
      stream.head(206, {'Content-Type': 'application/octet-stream', 'X-Step': ['1', '2']});
      pump(stream, new Uint8Array(1000).fill(65).buffer, 3);
    }, 10);
    return {buffer: 3, content: stream};
  }
  if (what === 'chunked') {
    // A body chunk-coded by the script: the serving layer decodes it and frames it anew.
    const stream = new JSProxyStream();
    stream.head(200, {'Transfer-Encoding': 'chunked'});
    globalThis.chunkedStream = stream;
    setTimeout(() => {
      stream.write(new Uint8Array([...'3\r\nabc\r\n0\r\n\r\n'].map(c => c.charCodeAt(0))).buffer);
    }, 10);
    return {buffer: 3, content: stream};
  }
  if (what === 'endless') {
    globalThis.streamClosed = false;
    const stream = new JSProxyStream();
    stream.head(200, {'Content-Type': 'application/octet-stream'});
    pump(stream, new Uint8Array(64 * 1024).buffer, 1e9);
    return {buffer: 3, content: stream};
  }
  if (what === 'never') return new Promise(() => {});
  if (what === 'throws') throw new Error('site failure');
  return null;
}
)JS";

class LoopbackRoutesTest : public test::LoopbackHostTest {
protected:
    // The common set-up comes first, since the clip goes into its documents folder and loadSite
    // needs its script host. The module name "site/%x" holds a slash and a percent sign on
    // purpose, so each proxy address built from it has to escape both.
    void SetUp() override {
        test::LoopbackHostTest::SetUp();
        ASSERT_TRUE(QDir(documents.path()).mkpath(QStringLiteral("quenlo_fs/media")));
        QFile clip(documents.filePath(QStringLiteral("quenlo_fs/media/clip.bin")));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        // One digit per step gives 3000 bytes of "0123456789" repeated, so a body that is cut
        // short or shifted differs from the clip.
        for (int i = 0; i < 3000; ++i) clip.write(QByteArray::number(i % 10));
        // Closing writes out what QFile still buffers, before a script opens the clip through a
        // handle of its own.
        clip.close();
        ASSERT_TRUE(loadSite(QString::fromUtf8(kSite), QStringLiteral("site/%x"), 3).isInt());
    }
    // The extra arguments go in front of the address. The list is taken by value because the
    // address is appended to it.
    CurlAnswer get(const QString& target, QStringList extra = {}) {
        return curl(extra << proxyUrl(QStringLiteral("3"), QStringLiteral("site/%x"), target));
    }
};

TEST_F(LoopbackRoutesTest, ProxyRepliesInEachBufferMode) {
    const QByteArray clip = [&] {
        QFile f(documents.filePath(QStringLiteral("quenlo_fs/media/clip.bin")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    struct Case {
        const char* target;
        int status;
        QByteArray body;
        // nullopt means that the length is not checked, not that the header must be absent.
        std::optional<QByteArray> contentLength;
    };
    // The bodies with a zero byte give their length, as a plain literal would end at the NUL. In
    // "base64" the text AAEC decodes to the bytes 0, 1, 2, and the answer says length 3 although
    // the script claimed 99. "stream" is three chunks of 1000 bytes of value 65, hence 3000 times
    // "A". "null" matches no branch of the script, which then returns null and gives 500, as do a
    // reply without a code and a thrown error.
    const Case cases[] = {
        {"redirect", 302, "", "0"},
        {"nocode", 500, "Internal Server Error", std::nullopt},
        {"text", 203, "as text", std::nullopt},
        {"bytes", 200, QByteArray("\0\1\2", 3), "3"},
        {"empty1", 201, "", "0"},
        {"base64", 200, QByteArray("\0\1\2", 3), "3"},
        {"file", 200, clip, QByteArray::number(clip.size())},
        {"nofile", 500, "Internal Server Error", std::nullopt},
        {"shared", 200, clip, QByteArray::number(clip.size())},
        {"other", 500, "Internal Server Error", std::nullopt},
        {"stream", 206, QByteArray(3000, 'A'), std::nullopt},
        {"chunked", 200, "abc", std::nullopt},
        {"throws", 500, "Internal Server Error", std::nullopt},
        {"null", 500, "Internal Server Error", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const CurlAnswer answer = get(QString::fromLatin1(c.target));
        // A failing script must still give a complete HTTP answer: curl ends with 0 for the 500
        // cases as well.
        EXPECT_EQ(answer.exitCode, 0) << answer.error.toStdString();
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        if (c.contentLength) {
            EXPECT_EQ(answer.header("content-length"), c.contentLength);
        }
    }
    // The re-framed stream was closed once its answer was written, though the script never
    // ended it.
    EXPECT_EQ(eval(QStringLiteral("chunkedStream.write(new ArrayBuffer(1))")), Value(-1));
    const CurlAnswer redirect = get(QStringLiteral("redirect"));
    EXPECT_EQ(redirect.header("location"), "x");
    const CurlAnswer stream = get(QStringLiteral("stream"));
    // A header given as an array goes out as one header line per element, in the same order, and
    // is not joined.
    EXPECT_EQ(stream.headers("x-step"), (QList<QByteArray>{"1", "2"}));
    // The script gave no length for this stream, so the server frames the body in chunks.
    EXPECT_EQ(stream.header("transfer-encoding"), "chunked");
}

TEST_F(LoopbackRoutesTest, TheScriptGetsTheAddressPartsAndBothHeaderMaps) {
    const QString target = QStringLiteral("echo/https://example.test/a b?c=1");
    // Header values come as lists: "Accept" reaches the script joined as "a,b", and "Gone" with
    // its empty list is left out.
    const QString six =
        proxyUrl(QStringLiteral("3"), QStringLiteral("site/%x"), target,
                 QStringLiteral(R"({"Referer": ["r"], "Accept": ["a", "b"], "Gone": []})"));
    // The slash and the percent sign of the module name are escaped, so the name stays one segment
    // of the path.
    ASSERT_TRUE(six.startsWith(base() + QStringLiteral("/jp/") + script::proxyToken() +
                               QStringLiteral("/3/site%2F%25x/")))
        << six.toStdString();
    const Value expected = base::parseJson(QStringLiteral(
        R"({"parts": ["echo", "https:", "", "example.test", "a b?c=1"],
            "headers": {"Referer": "r", "Accept": "a,b"}, "test": "yes"})"));
    // The six- and the seven-segment forms reach the same handler with the same answer.
    for (const QString& address : {six, six + QStringLiteral("/.bin")}) {
        SCOPED_TRACE(address.toStdString());
        // This header belongs to the request itself and not to the address, so the script finds it
        // in its third argument, under the lower-case name.
        const CurlAnswer answer =
            curl({QStringLiteral("-H"), QStringLiteral("X-Test: yes"), address});
        ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
        EXPECT_EQ(base::parseJson(answer.body), expected) << answer.body.toStdString();
        EXPECT_EQ(answer.headers("x-multi"), (QList<QByteArray>{"a", "b"}));
    }
    // No headers give "_" and an empty map.
    const QString bare =
        proxyUrl(QStringLiteral("3"), QStringLiteral("site/%x"), QStringLiteral("echo"));
    EXPECT_TRUE(bare.contains(QStringLiteral("/_/echo"))) << bare.toStdString();
    EXPECT_EQ(base::parseJson(curl({bare}).body)["headers"], Value(base::ValueMap{}));
    // The web form carries the same token, for the player's address rewrite.
    const QString web = proxyUrl(QStringLiteral("3"), QStringLiteral("site/%x"),
                                 QStringLiteral("echo"), QStringLiteral("{}"), true);
    // Apart from the scheme and host in front, the web form equals the plain one. An empty header
    // object therefore gives the same "_" as no headers.
    EXPECT_EQ(web, QStringLiteral("js2p://_WEB_") + bare.mid(base().size()));
}

TEST_F(LoopbackRoutesTest, MissingModulesExportsAndForeignRequestsAreRefused) {
    // This module loads without error but exports no proxy function, which is a different failure
    // from a module that was never loaded.
    ASSERT_TRUE(
        loadSite(QStringLiteral("export function init() {}"), QStringLiteral("plain"), 3).isInt());
    const QString echo =
        proxyUrl(QStringLiteral("3"), QStringLiteral("site/%x"), QStringLiteral("echo"));
    const QString tail = echo.mid(echo.indexOf(QStringLiteral("/jp/")));
    // Ten characters are skipped: four for "/jp/" and six for the token, so "/jp/abcdef/3/x"
    // leaves "/3/x". The choice between two fillers makes sure that the replacement differs from
    // the real token.
    const QString wrongToken = base() + QStringLiteral("/jp/") +
                               (script::proxyToken() == "aaaaaa" ? "bbbbbb" : "aaaaaa") +
                               tail.mid(10);
    struct Case {
        const char* what;
        QStringList args;
        int status;
        QByteArray body;
    };
    // Refusals differ by cause: 403 for a wrong token or host, 400 for a NUL in the path, 404 for
    // a speed test that has no address set, and 500 where the script side cannot answer. The host
    // must name the loopback and carry the server's port, so "localhost" without a port is
    // refused, while "LocalHost" with it passes because case does not matter.
    const Case cases[] = {
        {"a site that was never loaded",
         {proxyUrl(QStringLiteral("3"), QStringLiteral("unknown"), QStringLiteral("echo"))},
         500,
         "Internal Server Error"},
        {"a module without proxy",
         {proxyUrl(QStringLiteral("3"), QStringLiteral("plain"), QStringLiteral("echo"))},
         500,
         "Internal Server Error"},
        {"another token", {wrongToken}, 403, "Forbidden"},
        {"a foreign host name",
         {QStringLiteral("-H"), QStringLiteral("Host: evil.test:%1").arg(port), echo},
         403,
         "Forbidden"},
        {"another port",
         {QStringLiteral("-H"), QStringLiteral("Host: 127.0.0.1:1"), echo},
         403,
         "Forbidden"},
        {"no port",
         {QStringLiteral("-H"), QStringLiteral("Host: localhost"), echo},
         403,
         "Forbidden"},
        {"a foreign host on a small route",
         {QStringLiteral("-H"), QStringLiteral("Host: evil.test:%1").arg(port),
          base() + QStringLiteral("/test")},
         403,
         "Forbidden"},
        {"localhost by name",
         {QStringLiteral("-H"), QStringLiteral("Host: LocalHost:%1").arg(port),
          base() + QStringLiteral("/test")},
         200,
         "Hello"},
        // An absolute-form target is routed by its own host, whatever the Host header says.
        {"an absolute-form target naming another host",
         {QStringLiteral("--request-target"), QStringLiteral("http://evil.example/test"),
          base() + QStringLiteral("/")},
         403,
         "Forbidden"},
        {"an absolute-form target naming another port",
         {QStringLiteral("--request-target"), QStringLiteral("http://127.0.0.1:1/test"),
          base() + QStringLiteral("/")},
         403,
         "Forbidden"},
        {"an absolute-form target naming this server",
         {QStringLiteral("--request-target"), base() + QStringLiteral("/test"),
          base() + QStringLiteral("/")},
         200,
         "Hello"},
        {"a NUL in a small route's path",
         {base() + QStringLiteral("/test%00")},
         400,
         "Bad Request"},
        {"a NUL in a proxy address", {echo + QStringLiteral("%00.html")}, 400, "Bad Request"},
        {"the speed test without an address",
         {base() + QStringLiteral("/down")},
         404,
         "Route not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CurlAnswer answer = curl(c.args);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
    }
}

TEST_F(LoopbackRoutesTest, SmallRoutes) {
    const CurlAnswer check = curl({base() + QStringLiteral("/check")});
    EXPECT_EQ(check.status, 200);
    EXPECT_EQ(check.header("cache-control"), "no-store");
    // The body is compared as exact text, so the one-space indent, the order of the two fields and
    // the unquoted port are all fixed here.
    EXPECT_EQ(check.body, QStringLiteral("{\n \"Qt Runtime\": \"%1\",\n \"Listen On\": %2\n}")
                              .arg(client->versionText())
                              .arg(port)
                              .toUtf8());
    const CurlAnswer time = curl({base() + QStringLiteral("/time")});
    EXPECT_EQ(time.status, 200);
    // The pattern takes a date and time with three digits of milliseconds and nothing after them,
    // so a zone suffix such as "Z" would fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)"))
                    .match(QString::fromLatin1(time.body))
                    .hasMatch())
        << time.body.toStdString();
    const CurlAnswer hello = curl({base() + QStringLiteral("/test")});
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.header("cache-control"), "no-store");
    EXPECT_EQ(hello.body, "Hello");
    // With -I curl sends a HEAD request: the status is that of the GET, but the text must not
    // follow.
    const CurlAnswer head = curl({QStringLiteral("-I"), base() + QStringLiteral("/test")});
    EXPECT_EQ(head.status, 200);
    EXPECT_FALSE(head.body.contains("Hello"));
}

// The local addresses of the listening TCP sockets of this machine on `port`, as the kernel
// reports them (/proc/net/tcp and tcp6: hex address, hex port, state 0A for listening).
QStringList listeningAddressesOn(int port) {
    QStringList found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        // A table that cannot be opened is skipped, as a system without IPv6 has no tcp6.
        if (!file.open(QIODevice::ReadOnly)) continue;
        // The first line holds the column titles.
        for (const QByteArray& line : file.readAll().split('\n').mid(1)) {
            // The columns are padded with blanks, so they are collapsed before the split; the
            // local address is then field 1 and the state field 3. The empty piece after the last
            // newline has fewer than four fields and is passed over.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "0A") continue;
            const QList<QByteArray> local = fields[1].split(':');
            // The port is hexadecimal: "0100007F:1F90" is port 8080.
            if (local.size() == 2 && local[1].toInt(nullptr, 16) == port)
                found << QString::fromLatin1(local[0]);
        }
    }
    // Every match is kept, duplicates too, so a second listener on the port makes the joined text
    // differ from the single address the caller expects.
    return found;
}

TEST_F(LoopbackRoutesTest, TheServerListensOnTheLoopbackAddressOnly) {
    // A client on the network can send "Host: 127.0.0.1" itself: only the bound address keeps
    // the server out of its reach. 0100007F is 127.0.0.1 as /proc/net/tcp writes it.
    EXPECT_EQ(listeningAddressesOn(port).join(' ').toStdString(), "0100007F");
    // So does the listener of a resume on the same port.
    ASSERT_EQ(startServer(true), port);
    // A single entry also shows that the earlier listener is gone, as two would be joined with a
    // blank.
    EXPECT_EQ(listeningAddressesOn(port).join(' ').toStdString(), "0100007F");
}

// Descriptors open in this process now.
int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

TEST_F(LoopbackRoutesTest, AStreamIsClosedWhenItsClientLeavesOrAsksForTheHeadOnly) {
    const int before = openDescriptors();
    {
        // A client that takes 200 kB of an endless stream and hangs up.
        const QUrl address(
            proxyUrl(QStringLiteral("3"), QStringLiteral("site/%x"), QStringLiteral("endless")));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        // A raw request gives the test control over when the connection drops. The scheme and
        // authority are cut off to leave the path, and Host must carry the port, or the server
        // answers 403.
        socket.write("GET " + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
        qint64 received = 0;
        test::spinUntil(
            [&] {
                // Reading on each turn empties the socket, so the server can keep sending. The
                // count includes the response head and any framing, which is fine for a lower
                // bound.
                received += socket.readAll().size();
                return received > 200000;
            },
            "200 kB of the endless stream");
        // abort drops the connection at once, in the middle of the body. The script learns of it
        // when stream.write gives a negative answer, and its pump then sets streamClosed.
        socket.abort();
    }
    test::spinUntil([&] { return eval(QStringLiteral("globalThis.streamClosed")) == Value(true); },
                    "the script's stream to close after its client left");
    test::spinUntil([&] { return openDescriptors() <= before; },
                    "the connection's descriptor to go");
    // The script sets streamClosed back to false when "endless" is asked for again, so the wait
    // below cannot be met by the value left from the first client. With 1e9 chunks to send, the
    // pump does not reach its own end in the meantime.
    const CurlAnswer head = get(QStringLiteral("endless"), {QStringLiteral("-I")});
    EXPECT_EQ(head.status, 200);
    test::spinUntil([&] { return eval(QStringLiteral("globalThis.streamClosed")) == Value(true); },
                    "the script's stream to close after a HEAD");
}

TEST_F(LoopbackRoutesTest, AProxyThatNeverAnswersIsAnswered504) {
    const CurlAnswer answer = get(QStringLiteral("never"));
    EXPECT_EQ(answer.status, 504);
    EXPECT_EQ(answer.body, "Gateway Timeout");
    // The promise of the previous request is still open, yet the same module answers the next one
    // at once: a hanging call does not block the others.
    EXPECT_EQ(get(QStringLiteral("text")).status, 203);
}

TEST_F(LoopbackRoutesTest, TheHealthCheckRebindsTheSamePortAndAddressesKeepWorking) {
    // Built before the re-bind and used after it, so it works at the end just when port and token
    // have both stayed the same.
    const QString echo =
        proxyUrl(QStringLiteral("3"), QStringLiteral("site/%x"), QStringLiteral("echo"));
    QStringList logged;
    LoopbackHealth health(access, [&](const QString& text) { logged << text; });
    // A live server is only logged.
    health.setPort(port);
    // The health object is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures stay in the lambda object, which may be gone when the
    // coroutine resumes. The empty Value is there because finishTask is given a task with a
    // result.
    test::finishTask([](LoopbackHealth* h) -> QCoro::Task<Value> {
        co_await h->checkLoopbackServer();
        co_return Value();
    }(&health));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("\"Listen On\": %1").arg(port)));
    // A port where nothing answers (the server gone, as the UI worker sees it): the host re-binds
    // its own port.
    QTcpServer probe;
    // Binding to a port the system picks and closing it again yields a number on which nothing
    // listens.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int deadPort = probe.serverPort();
    probe.close();
    health.setPort(deadPort);
    test::finishTask([](LoopbackHealth* h) -> QCoro::Task<Value> {
        co_await h->checkLoopbackServer();
        co_return Value();
    }(&health));
    // The check has replaced the dead port with the one the host really listens on, which is the
    // port from before.
    EXPECT_EQ(health.port(), port);
    // The count stays at the one line of the live check: the re-bind itself adds none.
    EXPECT_EQ(logged.size(), 1);
    const CurlAnswer answer = curl({echo});
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(base::parseJson(answer.body)["parts"], Value(base::ValueList{"echo"}));
}

namespace quenlo::runtime {
namespace {

// The speed-test upstream: a counting body of `size` bytes (without end when negative) that
// notes when its reader gives up.
class CountingStream final : public platform::ByteStream {
public:
    // The flag belongs to the creator of the stream, which reads it after cancel has been called;
    // a negative size means a body without end.
    CountingStream(bool* cancelled, qint64 size) : m_cancelled(cancelled), m_size(size) {}
    void read(Reader reader) override {
        // The end is reported on the read after the last chunk. Data goes out in whole chunks, so
        // 4 MiB is exactly 64 of them, while a size that is no multiple of 64 KiB would be rounded
        // up.
        if (m_size >= 0 && m_sent >= m_size) return reader(platform::StreamRead::end());
        m_sent += kChunk;
        reader(platform::StreamRead::chunk(QByteArray(kChunk, 'd')));
    }
    void cancel() override { *m_cancelled = true; }

private:
    static constexpr qint64 kChunk = 64 * 1024;
    bool* m_cancelled;
    qint64 m_size;
    qint64 m_sent = 0;
};

class SpeedTestRouteTest : public test::LoopbackHostTest {
protected:
    // The first download gets a whole body; later ones a body without end, so only the client's
    // going away can stop it.
    static constexpr qint64 kWholeSize = 4 * 1024 * 1024;

    // The upstream must listen before the common set-up runs, because adjustOptions reads its
    // port. Port 0 lets the system choose a free one.
    void SetUp() override {
        upstream = server::serveHttp(
            [this](server::ServerRequestPtr) {
                // The counter is raised after the comparison, so request 0 gets the whole size and
                // each later one gets -1, the endless body.
                const qint64 size = upstreamRequests++ == 0 ? kWholeSize : -1;
                return server::ready(server::ServerResponse::create(
                    200,
                    server::Body(platform::ByteStreamPtr(
                        std::make_shared<CountingStream>(&upstreamCancelled, size))),
                    {{QStringLiteral("X-Upstream"), "yes"}}));
            },
            QHostAddress(QHostAddress::LocalHost), 0);
        test::LoopbackHostTest::SetUp();
    }
    void adjustOptions(LoopbackOptions& options) override {
        options.speedTestAddress = QStringLiteral("http://127.0.0.1:%1/big").arg(upstream->port());
    }

    std::unique_ptr<platform::HttpServer> upstream;
    int upstreamRequests = 0;
    bool upstreamCancelled = false;
};

TEST_F(SpeedTestRouteTest, RelaysTheUpstreamAndCancelsItWithItsClient) {
    const CurlAnswer whole = curl({base() + QStringLiteral("/down")});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("x-upstream"), "yes");
    EXPECT_EQ(whole.body.size(), kWholeSize);
    // A body read to its end must not count as cancelled; otherwise the wait at the end of the
    // test would prove nothing.
    EXPECT_FALSE(upstreamCancelled);

    // This is the second request, so its upstream has no end, and the flag can be set only by a
    // cancel that follows the client's departure.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    socket.write("GET /down HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    qint64 received = 0;
    test::spinUntil(
        [&] {
            received += socket.readAll().size();
            return received > 200000;
        },
        "200 kB of the relayed upstream");
    socket.abort();
    test::spinUntil([&] { return upstreamCancelled; }, "the upstream to be cancelled");
}

}  // namespace
}  // namespace quenlo::runtime

// The /assets route over a bundle folder of its own.
class BundleRouteTest : public test::LoopbackHostTest {
protected:
    // The file outside the asset folder is there to be asked for and not found. The folder must be
    // filled in and valid before the common set-up, which takes its path. Both files are closed
    // when this method returns, so their bytes are on disk before a test body starts.
    void SetUp() override {
        ASSERT_TRUE(bundle.isValid());
        ASSERT_TRUE(QDir(bundle.path()).mkpath(QStringLiteral("asset/media")));
        QFile clip(bundle.filePath(QStringLiteral("asset/media/a b.mp4")));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write("0123456789");
        QFile outside(bundle.filePath(QStringLiteral("secret.txt")));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("not an asset");
        test::LoopbackHostTest::SetUp();
    }
    void adjustOptions(LoopbackOptions& options) override { options.bundleFolder = bundle.path(); }

    QTemporaryDir bundle;
};

TEST_F(BundleRouteTest, ServesAssetFilesWithByteRanges) {
    struct Case {
        const char* path;
        const char* range;  // "" for none
        int status;
        const char* body;
        const char* contentRange;  // "" when the answer has none
    };
    // The clip has ten bytes, at 0 to 9. An open range runs to the last byte, and an end past it
    // is cut, so 8-99 gives "89" as 8-9/10. A start at 10 or an end before the start gives 416,
    // with an empty body and the bare size in Content-Range. A folder is answered like a missing
    // file.
    const Case cases[] = {
        {"/assets/media/a%20b.mp4", "", 200, "0123456789", ""},
        {"/assets/media/a%20b.mp4", "bytes=2-4", 206, "234", "bytes 2-4/10"},
        // As the players' loopback rewrite gives it.
        {"/assets/media/a%20b.mp4/.bin", "bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"/assets/media/a%20b.mp4", "bytes=7-", 206, "789", "bytes 7-9/10"},
        {"/assets/media/a%20b.mp4", "bytes=8-99", 206, "89", "bytes 8-9/10"},
        {"/assets/media/a%20b.mp4", "bytes=10-", 416, "", "bytes */10"},
        {"/assets/media/a%20b.mp4", "bytes=5-2", 416, "", "bytes */10"},
        // As the app opens a loopback address: with "/.bin" appended.
        {"/assets/media/a%20b.mp4/.bin", "", 200, "0123456789", ""},
        {"/assets/media/a%20b.mp4/.bin", "bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"/assets/media/missing.mp4", "", 404, "Not Found", ""},
        {"/assets/media", "", 404, "Not Found", ""},
        // Only the asset tree can be named: ".." segments are dropped.
        {"/assets/%2e%2e/secret.txt", "", 404, "Not Found", ""},
        // A NUL would end the file name while the rest chose the content type.
        {"/assets/media/a%20b.mp4%00.html", "", 400, "Bad Request", ""},
        {"/assets/media/a%20b.mp4%00", "", 400, "Bad Request", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range);
        QStringList args{base() + QString::fromLatin1(c.path)};
        // The test looks at the first character, so an empty string sends no Range header.
        if (*c.range) args << QStringLiteral("-H") << QStringLiteral("Range: ") + c.range;
        const CurlAnswer answer = curl(args);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, QByteArray(c.body));
        // A missing header becomes an empty value here, which is how "" in the table demands that
        // there be none.
        EXPECT_EQ(answer.header("content-range").value_or(QByteArray()),
                  QByteArray(c.contentRange));
        if (c.status / 100 == 2) {
            // The type follows the clip's own name, even where the address ends in "/.bin".
            // Answers without content are not checked for it.
            EXPECT_EQ(answer.header("content-type"), "video/mp4");
            EXPECT_EQ(answer.header("accept-ranges"), "bytes");
        }
    }
}

}  // namespace
}  // namespace quenlo::runtime
