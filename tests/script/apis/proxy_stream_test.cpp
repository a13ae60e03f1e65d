#include "script/api_proxy_stream.h"

#include "api_test_support.h"
#include "script/script_proxy_stream.h"
#include "script/script_shared_buffer.h"

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

// Plays the proxy route on the host worker: takes a stream's body and reads it when told.
struct RouteSide {
    ScriptProxyStreamPtr stream;
    platform::ByteStreamPtr body;
    QByteArray received;
    bool ended = false;

    Value functions() {
        const Value take = newHostCallable(
            [this](const ValueList& args, const Value&) {
                stream = asProxyStream(args[0]);
                body = stream->body();
                return Value();
            },
            {1, 1, false});
        // Reads up to n chunks; gives the bytes received so far.
        const Value pull = newHostCallable(
            [this](const ValueList& args, const Value&) {
                for (std::int64_t i = 0; i < args[0].toInt() && !ended; ++i) {
                    bool answered = false;
                    body->read([&](platform::StreamRead step) {
                        answered = true;
                        if (step.kind == platform::StreamRead::Kind::Data)
                            received += step.data;
                        else
                            ended = true;
                    });
                    if (!answered) break;  // nothing written yet: the read stays pending
                }
                return Value(qint64(received.size()));
            },
            {1, 1, false});
        const Value cancel = newHostCallable(
            [this](const ValueList&, const Value&) {
                body->cancel();
                return Value();
            },
            {0, 0, false});
        return ValueMap{{"take", take}, {"pull", pull}, {"cancel", cancel}};
    }
};

class ProxyStreamTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        test::finish(installProxyStreamApi(evaluator()));
        setter = globalSetter();
        test::finish(setScriptGlobal(setter, "route", route.functions()));
    }
    void TearDown() override {
        releaseAllIn(setter);
        HostTest::TearDown();
    }
    Value setter;
    RouteSide route;
};

TEST_F(ProxyStreamTest, HeadOnceThenChunksInOrderUntilDone) {
    EXPECT_EQ(eval("globalThis.s = new JSProxyStream();"
                   "const bytes = (t) => new Uint8Array([...t].map((c) => c.charCodeAt(0))).buffer;"
                   "globalThis.bytes = bytes;"
                   "[s.write(bytes('early')), s.head(206, {A: 'x', L: [1, 'y'], N: 2}),"
                   " s.head(500, {}), s.write(bytes('still early'))]"),
              Value(ValueList{0, 1, 1, 0}));
    eval("route.take(s)");
    ASSERT_TRUE(route.stream);
    EXPECT_TRUE(route.stream->isHeaded());
    EXPECT_EQ(route.stream->statusCode(), 206);
    EXPECT_EQ(route.stream->headers(),
              (ValueMap{{"A", "x"}, {"L", Value(ValueList{"1", "y"})}, {"N", "2"}}));

    EXPECT_EQ(eval("[s.write(bytes('ab')), s.write(bytes('cd'))]"), Value(ValueList{1, 1}));
    EXPECT_EQ(eval("route.pull(1)"), Value(2));
    // A freed buffer map is taken and adds nothing; a live one adds its bytes.
    test::finish(setScriptGlobal(setter, "__shared", sharedBufferMap(newSharedBuffer("xyz"))));
    EXPECT_EQ(eval("const m = __shared; const r = [s.write(m)]; m.free(); r.push(s.write(m)); r"),
              Value(ValueList{1, 1}));
    EXPECT_EQ(eval("[s.done(), s.write(bytes('late'))]"), Value(ValueList{1, -1}));
    EXPECT_EQ(eval("route.pull(10)"), Value(7));
    EXPECT_EQ(route.received, QByteArray("abcdxyz"));
    EXPECT_TRUE(route.ended);
}

TEST_F(ProxyStreamTest, AFastWriterIsHeldBackAndWrongDataIsATypeError) {
    eval("globalThis.s = new JSProxyStream(); s.head(200, {}); route.take(s);");
    for (const char* data : {"'text'", "[1, 2]", "{length: 3}", "undefined"}) {
        EXPECT_EQ(evalError(QStringLiteral("s.write(%1)").arg(data)),
                  "TypeError: write takes an ArrayBuffer or a shared buffer")
            << data;
    }
    EXPECT_EQ(evalError("s.head('200', {})"), "TypeError: code must be an integer");
    EXPECT_EQ(evalError("s.head(200, 'x')"), "TypeError: headers must be an object");

    // Writing 64 KiB chunks as fast as possible: the stream stops taking them at its bound.
    const Value accepted = eval(
        "const chunk = new ArrayBuffer(65536); let n = 0;"
        "while (n < 200 && s.write(chunk) === 1) ++n; n");
    ASSERT_TRUE(accepted.isInt());
    const std::int64_t limitChunks = ScriptProxyStream::kHighWater / 65536;
    EXPECT_EQ(accepted.toInt(), limitChunks);
    EXPECT_EQ(eval("s.write(chunk)"), Value(0));
    // The reader takes one chunk: room for one more.
    eval("route.pull(1)");
    EXPECT_EQ(eval("[s.write(chunk), s.write(chunk)]"), Value(ValueList{1, 0}));

    // The route goes away: the stream is closed and writes answer -1.
    EXPECT_EQ(eval("route.cancel(); s.write(chunk)"), Value(-1));
}

TEST_F(ProxyStreamTest, ErrorEndsTheBodyLikeDone) {
    EXPECT_EQ(eval("globalThis.s = new JSProxyStream(); s.head(404, {}); route.take(s);"
                   "[s.write(new Uint8Array([65]).buffer), s.error(new Error('x')),"
                   " s.write(new ArrayBuffer(1))]"),
              Value(ValueList{1, 1, -1}));
    eval("route.pull(5)");
    EXPECT_EQ(route.received, QByteArray("A"));
    EXPECT_TRUE(route.ended);
    EXPECT_EQ(route.stream->statusCode(), 404);
}

// What lets a writer that the stream holds back go on: its room signal completes at once, and the
// next write answers.
TEST(ProxyStreamRoomTest, AHeldBackWriterIsWokenByWhatMakesRoom) {
    using Answer = ScriptProxyStream::WriteAnswer;
    struct Case {
        const char* what;
        bool reading;  // the reader has the body, and the writer filled the stream to its bound
        std::function<void(const ScriptProxyStream&, platform::ByteStreamPtr&)> makeRoom;
        Answer next;
    };
    const QByteArray chunk(64 * 1024, 'c');
    const Case cases[] = {
        {"the reader starts", false,
         [](const ScriptProxyStream& s, platform::ByteStreamPtr& body) { body = s.body(); },
         Answer::Accepted},
        {"the reader takes a chunk", true,
         [](const ScriptProxyStream&, platform::ByteStreamPtr& body) {
             body->read([](platform::StreamRead) {});
         },
         Answer::Accepted},
        {"the reader cancels", true,
         [](const ScriptProxyStream&, platform::ByteStreamPtr& body) { body->cancel(); },
         Answer::Closed},
        {"the stream is closed", true,
         [](const ScriptProxyStream& s, platform::ByteStreamPtr&) { s.close(); }, Answer::Closed},
    };
    for (const Case& c : cases) {
        ScriptProxyStream stream;
        stream.head(200, {});
        platform::ByteStreamPtr body;
        if (c.reading) {
            body = stream.body();
            // The bound is a few chunks: a stream that never pushes back fails here instead of
            // growing until the test is killed.
            const qsizetype cap = ScriptProxyStream::kHighWater / chunk.size() + 1;
            qsizetype written = 0;
            while (written < cap && stream.write(chunk) == Answer::Accepted) ++written;
            ASSERT_LT(written, cap) << c.what << ": the stream took every chunk";
        }
        ASSERT_TRUE(stream.isPaused()) << c.what;
        const base::ValueFuture room = stream.roomSignal();
        EXPECT_FALSE(room.isReady()) << c.what;
        c.makeRoom(stream, body);
        EXPECT_TRUE(room.isReady()) << c.what;
        EXPECT_TRUE(stream.roomSignal().isReady()) << c.what;
        EXPECT_EQ(stream.write(chunk), c.next) << c.what;
    }
}

}  // namespace
}  // namespace quenlo::script
