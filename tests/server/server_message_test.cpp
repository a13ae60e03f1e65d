/*
 * Pins down how requests and responses are built and copied: which headers are derived from a
 * body, which arguments are refused, how header names compare, and how paths and contexts are
 * kept. A change gives a new message: changeResponse() and changeRequest() return copies that
 * share the old body unless given another, and reading a shared body through one copy uses it up
 * for the others. Some header values are taken as given and fail later, when mediaType() or
 * contentLength() parses them.
 */
#include "server/server_message.h"

#include "server/server_error.h"

#include <gtest/gtest.h>

namespace quenlo::server {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

QStringList headerNames(const HeaderMap& headers) {
    QStringList names;
    for (const auto& [name, values] : headers) names << name;
    return names;
}

// An absent expectation means that header must be missing, which is not the same as a
// content-length of "0".
struct AdjustCase {
    const char* name;
    Body body;
    HeaderInput headers;
    std::optional<QString> contentLength;
    std::optional<QString> contentType;
    std::optional<QString> transferEncoding = std::nullopt;
};

TEST(NewHttpResponse, CompletesHeadersFromTheBody) {
    // Five characters but seven UTF-8 bytes, since ü and ß take two each; a length counted in
    // characters would show up as 5 instead of 7.
    const QString text = QStringLiteral("Grüße");
    const QString utf8Length = QString::number(text.toUtf8().size());
    // For known bytes the length is computed and overrides a wrong one: 5 becomes 3. It is not
    // computed for a stream, whose size is unknown, nor under a chunked coding, with which HTTP
    // allows no content-length. An empty body leaves a given length alone, as an answer to HEAD
    // needs. Non-ASCII text gets a charset added, and a UTF-8 one already there keeps its
    // spelling.
    const AdjustCase cases[] = {
        {"ASCII text", "OK", {}, "2", std::nullopt},
        {"non-ASCII text", text, {}, utf8Length, "application/octet-stream; charset=utf-8"},
        {"non-ASCII text as text/html",
         text,
         {{"content-type", "text/html"}},
         utf8Length,
         "text/html; charset=utf-8"},
        {"charset already UTF-8 in capitals",
         text,
         {{"content-type", "text/plain; charset=UTF-8"}},
         utf8Length,
         "text/plain; charset=UTF-8"},
        {"no body, no headers", {}, {}, "0", std::nullopt},
        {"stream with its length",
         Body(platform::bytesStream("abc")),
         {{"content-length", "1000"}},
         "1000",
         std::nullopt},
        {"stream without a length",
         Body(platform::bytesStream("abc")),
         {},
         std::nullopt,
         std::nullopt},
        {"a wrong length is corrected",
         Body(QByteArray("abc")),
         {{"content-length", "5"}},
         "3",
         std::nullopt},
        {"an empty body keeps a given length",
         Body(QByteArray()),
         {{"content-length", "10"}},
         "10",
         std::nullopt},
        {"bytes under a chunked coding get no length",
         Body(QByteArray("abc")),
         {{"transfer-encoding", "chunked"}},
         std::nullopt,
         std::nullopt,
         "chunked"},
        {"byte values from a script",
         Body::fromValue(ValueList{Value(104), Value(105)}),
         {},
         "2",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerResponsePtr r = newHttpResponse(200, c.body, c.headers);
        EXPECT_EQ(r->headers().value(u"content-length"), c.contentLength);
        EXPECT_EQ(r->headers().value(u"content-type"), c.contentType);
        EXPECT_EQ(r->headers().value(u"transfer-encoding"), c.transferEncoding);
    }
    // Nothing given means the default header map, which by the table's "no body, no headers" row
    // holds a content-length of 0.
    EXPECT_TRUE(newHttpResponse(200)->headerMap().isSameAs(HeaderMap::defaultHeaders()));
}

TEST(NewHttpResponse, RefusesBadArguments) {
    struct Case {
        const char* name;
        // Construction is delayed in a function so that it throws inside the loop's try block and
        // not while the table is built.
        std::function<void()> build;
        const char* message;
    };
    const Case cases[] = {
        {"status 99", [] { newHttpResponse(99); }, "Invalid status code: 99."},
        {"status 1000", [] { newHttpResponse(1000); }, "Invalid status code: 1000."},
        {"header given as a number",
         [] {
             newHttpResponse(200, {}, {{"x-n", 5}});
         },
         "Expected String or List<String>, got: `5`."},
        {"a body of another kind", [] { newHttpResponse(200, Body::fromValue(Value(true))); },
         "Response body \"true\" must be a String or a Stream."},
        {"a value that splits the response",
         [] {
             // Unchecked, the CR LF would end this field and start a second one, set-cookie.
             newHttpResponse(200, {}, {{"x-a", "1\r\nset-cookie: evil"}});
         },
         "Invalid header field value of \"x-a\""},
        {"a NUL in a value",
         [] {
             // Built from a QChar because a C string literal would end at the NUL and arrive as an
             // empty value.
             newHttpResponse(200, {}, {{"x-a", QString(QChar(0))}});
         },
         "Invalid header field value of \"x-a\""},
        {"a name with a line feed",
         [] {
             newHttpResponse(200, {}, {{"x\nb", "1"}});
         },
         "Invalid header field name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.build();
            ADD_FAILURE() << "no error";
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(newHttpResponse(100)->statusCode(), 100);
    EXPECT_EQ(newHttpResponse(999)->statusCode(), 999);
}

TEST(HeaderMap, IgnoresCaseDropsEmptyListsAndLetsTheLaterSpellingWin) {
    const ServerResponsePtr r = newHttpResponse(200, {},
                                                {{"Content-Type", "text/plain"},
                                                 {"content-type", "text/html"},
                                                 {"x-empty", ValueList{}},
                                                 {"x-list", ValueList{Value("a"), Value("b")}}});
    // The second content-type replaces the first, spelling included, x-empty vanishes because its
    // list is empty, and the derived content-length goes last.
    EXPECT_EQ(headerNames(r->headerMap()),
              QStringList({"content-type", "x-list", "content-length"}));
    EXPECT_EQ(r->headers().value(u"CONTENT-TYPE"), "text/html");
    EXPECT_EQ(r->headers().value(u"x-list"), "a,b");
    EXPECT_EQ(*r->headerMap().find(u"X-List"), QStringList({"a", "b"}));
    EXPECT_EQ(r->mimeType(), "text/html");
    // The same rules for a map of many names (searched by a hash of the folded names).
    std::vector<HeaderMap::Entry> many;
    // With the two below this makes 42 entries under 40 distinct names. The late X-3 and X-30
    // replace spelling and value at the position of the first, so indexes 3 and 30 hold them and
    // the order stays.
    for (int i = 0; i < 40; ++i) many.emplace_back(QStringLiteral("x-%1").arg(i), QStringList{"v"});
    many.emplace_back("X-3", QStringList{"late"});
    many.emplace_back("X-30", QStringList{"later"});
    const HeaderMap big(many);
    EXPECT_EQ(big.size(), 40);
    EXPECT_EQ(big.entries()[3], HeaderMap::Entry("X-3", {"late"}));
    EXPECT_EQ(big.entries()[30], HeaderMap::Entry("X-30", {"later"}));
    EXPECT_EQ(*big.find(u"x-39"), QStringList{"v"});
    EXPECT_FALSE(equalsIgnoreAsciiCase(u"é", u"É"));
    EXPECT_TRUE(equalsIgnoreAsciiCase(u"X-Powered-By", u"x-powered-by"));
    EXPECT_FALSE(equalsIgnoreAsciiCase(u"[", u"{"));  // differ in 0x20, but are no letters
}

TEST(MessageBody, IsReadOnceAndSharedByChangedCopies) {
    const ServerResponsePtr r = newHttpResponse(200, "hello");
    // The copy takes over the same body, so reading it through r below also uses it up for copy.
    const ServerResponsePtr copy = changeResponse(*r, {{"x-a", "1"}});
    EXPECT_EQ(copy->headers().value(u"x-a"), "1");
    EXPECT_EQ(copy->headers().value(u"content-length"), "5");
    EXPECT_EQ(copy->statusCode(), 200);
    ASSERT_TRUE(r->readBody());
    EXPECT_THROW(r->readBody(), InvalidStateError);
    EXPECT_THROW(copy->readBody(), InvalidStateError);

    // A new body is independent of the one already read. The null value removes the old
    // content-length of 5, and 8 is worked out from "new body".
    const ServerResponsePtr fresh = changeResponse(*r, {{"content-length", Value()}}, "new body");
    EXPECT_EQ(fresh->headers().value(u"content-length"), "8");
    platform::StreamRead all;
    platform::collectStream(fresh->readBody(), [&](platform::StreamRead s) { all = s; });
    EXPECT_EQ(all.data, "new body");
}

TEST(ChangeResponse, DropsTheCompletionCallbackThatWithCompletionCarries) {
    int runs = 0;
    const ServerResponsePtr r = newHttpResponse(200, "x", {}, {}, [&] { ++runs; });
    // A plain copy must not inherit the callback, or one response turned into two could complete
    // twice. Code that sends the copy in place of the original has to hand the callback over with
    // withCompletion().
    EXPECT_FALSE(changeResponse(*r)->completionCallback());
    const ServerResponsePtr carried = withCompletion(*changeResponse(*r), r->completionCallback());
    carried->completionCallback()();
    EXPECT_EQ(runs, 1);
}

TEST(MediaType, ParsesAndWritesBack) {
    // Type and parameter names are folded to lower case. On writing, quotes return where the value
    // needs them: "utf-8" goes bare, while "a b" has a space and stays quoted.
    const MediaType t = MediaType::parse(u"Text/HTML; Charset=\"utf-8\"; q=\"a b\"");
    EXPECT_EQ(t.mimeType(), "text/html");
    EXPECT_EQ(t.parameter(u"charset"), "utf-8");
    EXPECT_EQ(t.toString(), "text/html; charset=utf-8; q=\"a b\"");
    EXPECT_THROW(MediaType::parse(u"texthtml"), FormatError);
    EXPECT_THROW(MediaType::parse(u"text/html; charset"), FormatError);
    // The header is accepted as text when the response is built; the error waits until mediaType()
    // or, below, contentLength() is asked. The bad length survives until then because the body is
    // a stream, whose given length is not corrected.
    const ServerResponsePtr bad = newHttpResponse(200, {}, {{"content-type", "nonsense"}});
    EXPECT_THROW(bad->mediaType(), FormatError);
    const ServerResponsePtr badLength =
        newHttpResponse(200, Body(platform::bytesStream("x")), {{"content-length", "12abc"}});
    EXPECT_THROW(badLength->contentLength(), FormatError);
}

ServerRequestPtr request(const QString& uri) {
    return ServerRequest::create("GET", RequestUri::parse(uri), "1.1");
}

TEST(ServerRequest, KeepsThePathEncodedAndChecksIt) {
    // url() is the part after the handler path, without the leading slash. Escapes stay as
    // received, since decoding "%2F" would add a path segment.
    const ServerRequestPtr r = request("http://127.0.0.1:8080/jp/a%2Fb/c%20d?x=1&y=%E4%BD%A0");
    EXPECT_EQ(r->handlerPath(), "/");
    EXPECT_EQ(r->url().toString(), "jp/a%2Fb/c%20d?x=1&y=%E4%BD%A0");
    EXPECT_EQ(r->requestedUri().path, "/jp/a%2Fb/c%20d");
    EXPECT_EQ(request("http://h/a/./b/../c")->requestedUri().path, "/a/c");

    struct Bad {
        QString uri;
        const char* name;
        const char* messageStart;
    };
    // "%FF" and "%C3" are well-formed escapes but no complete UTF-8, and "%zz" is no escape at
    // all. These rows are reported as a bad requestedUri argument, unlike the host with a space
    // further down, which RequestUri::parse() itself refuses.
    const Bad bad[] = {
        {"http://h/%FF", "requestedUri", "URI parsing failed: "},
        {"http://h/a?q=%C3", "requestedUri", "URI parsing failed: "},
        {"http://h/%zz", "requestedUri", "URI parsing failed: "},
        {"/relative", "requestedUri", "must be an absolute URL."},
        {"http://h/a#frag", "requestedUri", "may not have a fragment."},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.uri.toStdString());
        try {
            request(b.uri);
            ADD_FAILURE() << "no error";
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.name(), b.name);
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(b.messageStart))) << e.what();
        }
    }
    try {
        ServerRequest::create("", RequestUri::parse("http://h/"), "1.1");
        ADD_FAILURE();
    } catch (const InvalidArgumentError& e) {
        EXPECT_EQ(e.name(), "method");
        EXPECT_EQ(e.message(), "cannot be empty.");
    }
    EXPECT_THROW(RequestUri::parse("http://bad host/"), FormatError);
}

TEST(ServerRequest, HandlerPathMustPrefixThePath) {
    const auto uri = RequestUri::parse("http://h/api/items?a=1");
    // With "/api" as handler path, "/api/items" leaves "items" for the handler, the slash between
    // them dropped too.
    EXPECT_EQ(ServerRequest::create("GET", uri, "1.1", {}, "/api")->url().toString(), "items?a=1");
    EXPECT_THROW(ServerRequest::create("GET", uri, "1.1", {}, "/other"), InvalidArgumentError);
}

TEST(ChangeRequest, UpdatesTheContextAndSharesTheBody) {
    const ServerRequestPtr r = ServerRequest::create("POST", RequestUri::parse("http://h/x"), "1.1",
                                                     {}, std::nullopt, "payload", {{"a", 1}});
    // A null value removes its key, so "a" goes and "b" comes, in the new request alone.
    const ServerRequestPtr changed = changeRequest(*r, {{"b", 2}, {"a", Value()}});
    EXPECT_EQ(changed->context(), (ValueMap{{"b", 2}}));
    EXPECT_EQ(r->context(), (ValueMap{{"a", 1}}));
    EXPECT_EQ(changed->body(), r->body());
    EXPECT_EQ(ServerRequest::create("GET", RequestUri::parse("http://h/"), "1.1")->contextPtr(),
              emptyContext());
}

}  // namespace
}  // namespace quenlo::server
