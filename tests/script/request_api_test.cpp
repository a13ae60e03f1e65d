#include "script/api_request.h"

#include "base/json.h"
#include "engine_fixture.h"
#include "request_test_server.h"
#include "request_test_support.h"
#include "script/api_file.h"
#include "script/api_proxy_stream.h"
#include "script/files_root.h"
#include "script/request_wrapper.h"
#include "script/script_error.h"
#include "script/script_proxy_stream.h"
#include "script/script_reference.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>

namespace quenlo::base {
// Values in test failure messages as JSON (handles as null).
inline void PrintTo(const Value& value, std::ostream* os) {
    *os << toJson(value).toStdString();
}
}  // namespace quenlo::base

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;
using test::RequestTestServer;

// Waits for a task that gives nothing.
void finish(QCoro::Task<void> task) {
    auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<int> {
        co_await std::move(t);
        co_return 0;
    };
    test::awaitTask(wrapped(std::move(task)));
}

// The request API in a real engine on the test thread (which plays the script host worker),
// with JSProxyStream and JSFile beside it and the files root in a temporary folder.
class RequestApiTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(files.isValid());
        setWorkerFilesBase(files.path());
        RequestApiHooks hooks;
        hooks.isSpecialAddress = [](const QString& url) { return url.startsWith("special://"); };
        hooks.loadSource = [](QString url) -> QCoro::Task<QString> {
            co_return QStringLiteral("text of ") + url;
        };
        const Value setter = eval(QStringLiteral("(key, val) => { globalThis[key] = val; }"));
        finish(installRequestApi(setter, hooks));
        releaseAllIn(setter);
        HostEvaluator local = [this](QString code) -> QCoro::Task<Value> {
            co_return runtime->evaluateScript(code);
        };
        finish(installProxyStreamApi(local));
        finish(installFileApi(local));
        eval(QStringLiteral("globalThis.base = '%1';").arg(server.url("")));
    }
    void TearDown() override {
        setWorkerFilesBase(QString());
        EngineTest::TearDown();
    }

    // Evaluates code that gives a promise and waits for what it settles to.
    Value run(const QString& code, int maxMillis = 5000) {
        const Value promise = eval(code);
        auto future = base::asFuture(promise);
        if (!future) return promise;
        EXPECT_TRUE(test::spinFor([&] { return future->isReady(); }, maxMillis))
            << code.toStdString();
        return future->result();
    }
    // The message of the error that the promise of code rejects with, "" when it does not.
    QString rejection(const QString& code) {
        try {
            run(code);
        } catch (const ScriptException& e) {
            return e.error()->message();
        }
        return QString();
    }
    static Value json(const Value& text) { return base::parseJson(text.toText()); }

    RequestTestServer server;
    QTemporaryDir files;
};

TEST_F(RequestApiTest, ADefaultRequestIsAGetWithTheDefaultAgent) {
    const Value r = run(QStringLiteral("req(base + '/echo')"));
    EXPECT_EQ(r["code"], Value(200));
    EXPECT_EQ(r["error"], Value(""));
    EXPECT_EQ(r["headers"]["content-type"], Value("application/json"));
    const Value echo = json(r["content"]);
    EXPECT_EQ(echo["method"], Value("GET"));
    EXPECT_EQ(echo["headers"]["user-agent"], Value("Mozilla/5.0"));

    // A given header map is sent as it is (the agent is then the client's own).
    const Value own = json(run(QStringLiteral(
        "req(base + '/echo', {headers: {'X-A': 'b', 'user-agent': 'me'}})"))["content"]);
    EXPECT_EQ(own["headers"]["x-a"], Value("b"));
    EXPECT_EQ(own["headers"]["user-agent"], Value("me"));
}

TEST_F(RequestApiTest, MethodsAndBodiesAreSentAsTheOptionsSay) {
    struct Case {
        const char* options;
        const char* method;
        const char* contentType;  // prefix
        const char* body;
    };
    const Case cases[] = {
        {"{method: 'POST', data: {a: 1, b: 'x y'}, postType: 'form'}", "POST",
         "application/x-www-form-urlencoded", "a=1&b=x y"},
        {"{method: 'post', data: {a: 1, b: 'x y'}, postType: 'form', headers: {'CONTENT-type': "
         "'text/mine'}}",
         "POST", "text/mine", "a=1&b=x y"},
        {"{method: 'post', data: {a: 1}}", "POST", "application/json", R"({"a":1})"},
        {"{method: 'post', data: {a: 1}, postType: 'Form'}", "POST", "application/json",
         R"({"a":1})"},
        {"{method: 'post', data: {a: 'v'}, postType: 'form-data'}", "POST", "multipart/form-data",
         "name=\"a\"\r\n\r\nv\r\n"},
        {"{method: 'post', data: 'raw text', headers: {'Content-Type': 'text/plain'}}", "POST",
         "text/plain", "raw text"},
    };
    for (const auto& c : cases) {
        const Value r = run(QStringLiteral("req(base + '/echo', %1)").arg(c.options));
        ASSERT_EQ(r["code"], Value(200)) << c.options;
        const Value echo = json(r["content"]);
        EXPECT_EQ(echo["method"], Value(c.method)) << c.options;
        EXPECT_TRUE(echo["headers"]["content-type"].toText().startsWith(c.contentType))
            << c.options << " " << echo["headers"]["content-type"].toText().toStdString();
        EXPECT_TRUE(echo["body"].toText().contains(c.body)) << c.options;
    }

    const Value head = run(QStringLiteral("req(base + '/text', {method: 'HEAD'})"));
    EXPECT_EQ(head["code"], Value(200));
    EXPECT_EQ(head["content"], Value(""));
    EXPECT_EQ(server.seen().back().method, QStringLiteral("HEAD"));

    // Another method sends nothing.
    const std::size_t sent = server.seenCount();
    const Value put = run(QStringLiteral("req(base + '/echo', {method: 'put'})"));
    EXPECT_EQ(
        put,
        Value(ValueMap{
            {"code", 500}, {"headers", Value(ValueMap{})}, {"error", ""}, {"content", Value()}}));
    EXPECT_EQ(server.seenCount(), sent);
}

TEST_F(RequestApiTest, ContentFollowsTheBufferMode) {
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[i] = char(i);
    struct Case {
        const char* options;
        Value content;
    };
    const Case cases[] = {
        {"{}", Value(R"({"a":1,"b":[1,2]})")},
        {"{buffer: 7}", Value(R"({"a":1,"b":[1,2]})")},
        {"{buffer: 1}", Value(QByteArray(R"({"a":1,"b":[1,2]})"))},
        {"{buffer: 2}", Value(QString::fromLatin1(QByteArray(R"({"a":1,"b":[1,2]})").toBase64()))},
        {"{buffer: 2, method: 'head'}", Value("")},
        {"{buffer: 1, method: 'head'}", Value(QByteArray())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(QStringLiteral("req(base + '/json', %1)").arg(c.options))["content"],
                  c.content)
            << c.options;

    // Shared bytes stay on the host until the script asks for them.
    const Value shared = run(QStringLiteral(
        "req(base + '/bytes', {buffer: 1, shared: 1}).then((r) => {"
        "  const c = r.content; const first = new Uint8Array(c.buffer());"
        "  const length = c.length; c.free();"
        "  return [length, first[255], c.buffer() === undefined || c.buffer() === null]; })"));
    EXPECT_EQ(shared, Value(ValueList{256, 255, true}));
}

TEST_F(RequestApiTest, StatusesAndFailuresAreReportedInTheResult) {
    const Value missing = run(QStringLiteral("req(base + '/nothing')"));
    EXPECT_EQ(missing["code"], Value(404));
    EXPECT_EQ(missing["error"], Value(""));
    EXPECT_EQ(missing["content"], Value("not found"));

    // A text body keeps the default status test: the refused answer is still the result.
    const Value refused = run(QStringLiteral("req(base + '/500', {method: 'post', data: 'x'})"));
    EXPECT_EQ(refused["code"], Value(500));
    EXPECT_EQ(refused["error"], Value("The request returned an invalid status code of 500."));
    EXPECT_EQ(refused["content"], Value("server failed"));
    EXPECT_EQ(refused["headers"]["content-length"], Value("13"));

    // Repeated response headers come as a list.
    EXPECT_EQ(run(QStringLiteral("req(base + '/headers')"))["headers"]["set-cookie"],
              Value(ValueList{"s=1", "t=2"}));

    // Nothing answers: code 500, no headers, the client's error text.
    quint16 closedPort;
    {
        RequestTestServer gone;
        closedPort = gone.port();
    }
    const Value down = run(QStringLiteral("req('http://127.0.0.1:%1/')").arg(closedPort));
    EXPECT_EQ(down["code"], Value(500));
    EXPECT_EQ(down["headers"], Value(ValueMap{}));
    EXPECT_TRUE(down["error"].toText().contains("refused", Qt::CaseInsensitive));
    EXPECT_TRUE(down["content"].isNone());

    // Options that cannot be used reject the call itself.
    struct Bad {
        const char* options;
        const char* message;
    };
    const Bad bad[] = {
        {"{timeout: 'x'}", "TypeError: timeout must be an integer or a list of integers"},
        {"{timeout: [1, 'x']}", "TypeError: timeout must be an integer or a list of integers"},
        {"{headers: 'x'}", "TypeError: headers must be a map"},
        {"{method: 'post', headers: {'content-type': 3}}",
         "TypeError: the content-type header must be a string"},
        {"{buffer: 3}", "TypeError: buffer 3 needs a stream map"},
    };
    for (const auto& b : bad)
        EXPECT_EQ(rejection(QStringLiteral("req(base + '/text', %1)").arg(b.options)),
                  QString::fromUtf8(b.message))
            << b.options;

    // A special address never reaches the network.
    const std::size_t sent = server.seenCount();
    const Value special = run(QStringLiteral("req('special://a.js', {method: 'post'})"));
    EXPECT_EQ(base::toJson(special),
              QByteArray(R"({"headers":{},"content":"text of special://a.js"})"));
    EXPECT_EQ(server.seenCount(), sent);
}

TEST_F(RequestApiTest, RedirectsAndTimeOutsFollowTheirOptions) {
    const QString to = QString::fromUtf8(QUrl::toPercentEncoding(server.url("/text")));
    EXPECT_EQ(run(QStringLiteral("req(base + '/redirect?to=%1')").arg(to))["content"],
              Value("hello text"));
    const Value stay = run(QStringLiteral("req(base + '/redirect?to=%1', {redirect: 0})").arg(to));
    EXPECT_EQ(stay["code"], Value(302));
    EXPECT_EQ(stay["headers"]["location"], Value(server.url("/text")));

    const QString cut = QStringLiteral("The response took longer than 100 ms to arrive.");
    EXPECT_EQ(run(QStringLiteral("req(base + '/hang', {timeout: 100})"))["error"], Value(cut));
    EXPECT_EQ(run(QStringLiteral("req(base + '/hang', {timeout: [5000, 100]})"))["error"],
              Value(cut));
    // A send time-out alone, or none, leaves the wait open: the tag ends it.
    for (const char* timeout : {"[100]", "[]"}) {
        eval(QStringLiteral("globalThis.r = null; req(base + '/hang', {timeout: %1, tag: 't'})"
                            ".then((x) => { globalThis.r = x; })")
                 .arg(timeout));
        test::spinFor([] { return false; }, 300);
        EXPECT_TRUE(eval(QStringLiteral("r")).isNone()) << timeout;
        eval(QStringLiteral("reqCancel('t')"));
        ASSERT_TRUE(test::spinFor([&] { return !eval(QStringLiteral("r")).isNone(); }));
        EXPECT_EQ(eval(QStringLiteral("r.error")), Value(kRequestCancelledMessage)) << timeout;
    }
}

TEST_F(RequestApiTest, TagsCancelTheirRequestsOnlyUnderTheirOwnName) {
    for (const char* thread : {"0", "1"}) {
        const int before = server.cancelledBodies();
        eval(QStringLiteral("globalThis.r = null; req(base + '/hang', {tag: ' Foo ', thread: %1})"
                            ".then((x) => { globalThis.r = x; })")
                 .arg(thread));
        ASSERT_TRUE(test::spinFor([&] {
            const auto seen = server.seen();
            return !seen.empty() && seen.back().target == "/hang";
        }));
        eval(QStringLiteral("reqCancel('Foo')"));  // tags are kept lower-cased and trimmed
        test::spinFor([] { return false; }, 100);
        EXPECT_TRUE(eval(QStringLiteral("r")).isNone()) << thread;
        eval(QStringLiteral("reqCancel('foo')"));
        ASSERT_TRUE(test::spinFor([&] { return !eval(QStringLiteral("r")).isNone(); })) << thread;
        EXPECT_EQ(eval(QStringLiteral("r")), Value(ValueMap{{"code", 500},
                                                            {"headers", Value(ValueMap{})},
                                                            {"error", kRequestCancelledMessage},
                                                            {"content", Value()}}))
            << thread;
        EXPECT_TRUE(test::spinFor([&] { return server.cancelledBodies() == before + 1; }));
        // The tag can be used again.
        EXPECT_EQ(run(QStringLiteral("req(base + '/text', {tag: 'foo', thread: %1})")
                          .arg(thread))["content"],
                  Value("hello text"));
    }
    EXPECT_TRUE(test::spinFor([] { return liveRequestWorkerCount() == 0; }));
}

TEST_F(RequestApiTest, StreamedBodiesGoToTheCallbacksAsOnDataAnswers) {
    eval(QStringLiteral(
        "globalThis.stream = (answers, shared) => {"
        "  const events = []; let call = 0;"
        "  return req(base + '/slow?n=3&ms=100', {buffer: 3, shared: shared ? 1 : 0, stream: {"
        "    onResp: (r) => { events.push('resp ' + r.code); },"
        "    onData: (c) => {"
        "      const bytes = shared ? new Uint8Array(c.buffer()) : new Uint8Array(c);"
        "      events.push(String.fromCharCode(...bytes).trim());"
        "      return answers[call++]; },"
        "    onDone: () => { events.push('done'); },"
        "    onError: (e) => { events.push('error ' + e); } }})"
        "  .then((r) => [r.content, r.code, r.error, events]); }; undefined;"));
    struct Case {
        const char* answers;
        const char* shared;
        ValueList events;
    };
    const ValueList all{"resp 200", "chunk-0", "chunk-1", "chunk-2", "done"};
    const Case cases[] = {
        {"[]", "false", all},
        {"[true, 'x', null]", "true", all},
        {"[false]", "false", {"resp 200", "chunk-0", "done"}},
        {"[1, -1]", "false", {"resp 200", "chunk-0", "chunk-1", "done"}},
        {"[0, 0, 1]",
         "false",
         {"resp 200", "chunk-0", "chunk-0", "chunk-0", "chunk-1", "chunk-2", "done"}},
    };
    for (const auto& c : cases) {
        const Value r = run(QStringLiteral("stream(%1, %2)").arg(c.answers, c.shared));
        EXPECT_EQ(r, Value(ValueList{"stream...", 200, "", Value(c.events)})) << c.answers;
    }

    // No body: onError with the error text. A failing callback ends the stream through onError.
    EXPECT_EQ(run(QStringLiteral(
                  "(() => { const ev = []; return req(base + '/x', {method: 'put', buffer: 3, "
                  "stream: {onResp: (r) => ev.push(r.code), onError: (e) => ev.push('e:' + e)}})"
                  ".then(() => ev); })()")),
              Value(ValueList{500, "e:"}));
    const Value failing = run(QStringLiteral(
        "(() => { const ev = []; return req(base + '/slow?n=3', {buffer: 3, stream: {"
        "onData: () => { throw new Error('no thanks'); }, onDone: () => ev.push('done'),"
        "onError: (e) => ev.push(e)}}).then((r) => [r.error, ev]); })()"));
    EXPECT_TRUE(failing.toList()[0].toText().contains("no thanks"));
    EXPECT_EQ(failing.toList()[1].toList().size(), 1u);
    // Without onData the body is not read.
    EXPECT_EQ(run(QStringLiteral(
                  "(() => { const ev = []; return req(base + '/slow?n=3', {buffer: 3, stream: {"
                  "onDone: () => ev.push('done')}}).then((r) => [r.content, ev]); })()")),
              Value(ValueList{"stream...", Value(ValueList{"done"})}));
}

TEST_F(RequestApiTest, StreamsIntoAProxyStreamUntilItCloses) {
    eval(
        QStringLiteral("globalThis.ps = new JSProxyStream(); globalThis.r = null;"
                       "req(base + '/slow?n=3&ms=10', {buffer: 3, stream: ps})"
                       ".then((x) => { globalThis.r = x; });"));
    const Value hostObject = eval(QStringLiteral("ps.__hostObj"));
    auto proxy = asProxyStream(hostObject);
    ASSERT_TRUE(proxy);
    ASSERT_TRUE(test::spinFor([&] { return proxy->isHeaded(); }));
    EXPECT_EQ(proxy->statusCode(), 200);
    EXPECT_TRUE(proxy->headers().contains(QStringLiteral("content-type")));
    EXPECT_FALSE(proxy->headers().contains(QStringLiteral("transfer-encoding")));
    const auto body = test::readAll(*proxy->body());
    EXPECT_EQ(body.bytes, QByteArray("chunk-0\nchunk-1\nchunk-2\n"));
    ASSERT_TRUE(test::spinFor([&] { return !eval(QStringLiteral("r")).isNone(); }));
    EXPECT_EQ(eval(QStringLiteral("[r.content, r.code, r.error]")),
              Value(ValueList{"proxy stream...", 200, ""}));
    releaseAllIn(hostObject);

    // Nobody reads, then the stream closes: the request stops and its upstream is cancelled.
    const int before = server.cancelledBodies();
    eval(
        QStringLiteral("globalThis.ps2 = new JSProxyStream(); globalThis.r = null;"
                       "req(base + '/big?size=100000000', {buffer: 3, stream: ps2})"
                       ".then((x) => { globalThis.r = x; });"));
    test::spinFor([] { return false; }, 200);
    EXPECT_TRUE(eval(QStringLiteral("r")).isNone());
    eval(QStringLiteral("ps2.done()"));
    ASSERT_TRUE(test::spinFor([&] { return !eval(QStringLiteral("r")).isNone(); }));
    EXPECT_EQ(eval(QStringLiteral("r.content")), Value("proxy stream..."));
    EXPECT_TRUE(test::spinFor([&] { return server.cancelledBodies() == before + 1; }));
}

TEST_F(RequestApiTest, ARelayHeldBackByItsReaderGoesOnWhenTheReaderTakesData) {
    // Several times the proxy stream's bound: the relay is held back until the reader reads.
    constexpr qint64 kSize = 6 * ScriptProxyStream::kHighWater;
    eval(QStringLiteral("globalThis.ps = new JSProxyStream(); globalThis.r = null;"
                        "req(base + '/big?size=%1', {buffer: 3, stream: ps})"
                        ".then((x) => { globalThis.r = x; });")
             .arg(kSize));
    const Value hostObject = eval(QStringLiteral("ps.__hostObj"));
    auto proxy = asProxyStream(hostObject);
    ASSERT_TRUE(proxy);
    ASSERT_TRUE(test::spinFor([&] { return proxy->isHeaded(); }));
    const auto body = proxy->body();
    ASSERT_TRUE(test::spinFor([&] { return proxy->isPaused(); }))
        << "the relay never reached the stream's bound";
    // Each chunk taken makes room at once: a relay left waiting would stall the read.
    const auto read = test::readAll(*body);
    EXPECT_EQ(read.bytes.size(), kSize);
    EXPECT_EQ(read.bytes, test::patternBytes(kSize));
    ASSERT_TRUE(test::spinFor([&] { return !eval(QStringLiteral("r")).isNone(); }));
    EXPECT_EQ(eval(QStringLiteral("[r.content, r.code, r.error]")),
              Value(ValueList{"proxy stream...", 200, ""}));
    releaseAllIn(hostObject);
}

TEST_F(RequestApiTest, StreamsIntoAFileAndStopsWhenItCannotWrite) {
    const Value r = run(QStringLiteral(
        "req(base + '/slow?n=3&ms=10', {buffer: 3, stream: new JSFile('dl/a.txt')})"));
    EXPECT_EQ(r["content"], Value("jsfile..."));
    EXPECT_EQ(r["error"], Value(""));
    QFile written(filesRootFolder(files.path()) + "/dl/a.txt");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("chunk-0\nchunk-1\nchunk-2\n"));

    // A file the script opened for reading takes no chunk: the stream stops, upstream too.
    const int before = server.cancelledBodies();
    const Value refused = run(
        QStringLiteral("(async () => { const f = new JSFile('dl/a.txt'); await f.open('r');"
                       "  return req(base + '/big?size=100000000', {buffer: 3, stream: f}); })()"));
    EXPECT_EQ(refused["content"], Value("jsfile..."));
    EXPECT_TRUE(refused["error"].toText().startsWith("FileSystemException: write failed"))
        << refused["error"].toText().toStdString();
    EXPECT_TRUE(test::spinFor([&] { return server.cancelledBodies() == before + 1; }));
}

}  // namespace
}  // namespace quenlo::script
