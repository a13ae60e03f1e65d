/*
 * Checks how route patterns match paths and how a router turns a request into a response. The
 * first tests work on single entries and on registration; the later ones build requests by hand
 * and wait for dispatch, where order counts: a route that returns routeNotFound() hands the
 * request to the next match. The HEAD test goes through a listening server and a raw client
 * instead, because a body wrongly sent after HEAD shows up in the bytes of the connection.
 * Handlers made by named() put their name and parameters into the body, so the body tells which
 * route answered.
 */
#include "server/router.h"

#include "platform/http_test_client.h"
#include "server/server_error.h"
#include "server/serving.h"

#include <gtest/gtest.h>

namespace quenlo::server {
namespace {

using base::Value;
using base::ValueMap;

ServerRequestPtr requestFor(const QString& method, const QString& path) {
    return ServerRequest::create(method, RequestUri::parse("http://h" + path), "1.1");
}

// Answers "<name>" followed by the parameters it got.
RouteHandler named(const QString& name) {
    // A ParamHandler receives the parameters as a list in pattern order; a plain Handler, as in
    // the dispatch test below, looks them up by name in the request context.
    return ParamHandler([name](ServerRequestPtr, QStringList params) {
        return ready(newHttpResponse(200, (QStringList{name} + params).join(u' ')));
    });
}

// Uses up the body, which an ordinary response hands out once. The callback writes to a local, so
// it must have run before collectStream() returns; this fits in-memory bodies but not a stream
// that delivers later.
QByteArray bodyOf(const ServerResponsePtr& response) {
    QByteArray bytes;
    platform::collectStream(response->readBody(),
                            [&](platform::StreamRead all) { bytes = all.data; });
    return bytes;
}

// An absent params means the path must not match; an empty list means it matches a pattern that
// has no parameters.
struct MatchCase {
    const char* pattern;
    const char* path;
    std::optional<QStringList> params;
};

TEST(RouteEntry, MatchesTheWholePathByThePatternLanguage) {
    // A parameter without an expression takes one or more characters other than a slash, so "/a/"
    // and "/a/b/c" both fail. An expression after the bar may cross slashes: ".*" takes
    // "a%2Fb/c%20d" whole. Values come back in pattern order and still percent-encoded.
    const MatchCase cases[] = {
        {"/time", "/time", QStringList{}},
        {"/time", "/time/", std::nullopt},
        {"/time", "/TIME", std::nullopt},
        {"/a/<x>", "/a/b", QStringList{"b"}},
        {"/a/<x>", "/a/b/c", std::nullopt},
        {"/a/<x>", "/a/", std::nullopt},
        {"/f/<n|[0-9]+>", "/f/42", QStringList{"42"}},
        {"/f/<n|[0-9]+>", "/f/ab", std::nullopt},
        {"/f.txt", "/f.txt", QStringList{}},
        {"/f.txt", "/fxtxt", std::nullopt},
        {"/jp/<id>/<rest|.*>", "/jp/7/a%2Fb/c%20d", QStringList{"7", "a%2Fb/c%20d"}},
        {"/<a|(?:x|y)+>-<b>", "/xyx-z", QStringList{"xyx", "z"}},
        {"/<u|\\u0041>", "/A", QStringList{"A"}},  // JavaScript escape syntax
        {"/(x)[y]", "/(x)[y]", QStringList{}},     // regex characters are literal
        {"/<e|>", "/", QStringList{""}},           // an empty expression matches nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        const RouteEntry entry("GET", c.pattern, named("x"));
        EXPECT_EQ(entry.match(c.path), c.params);
    }
}

TEST(RouteEntry, RefusesBadPatterns) {
    struct Case {
        const char* pattern;
        const char* message;
    };
    // An expression may group but must not capture: "(?:x|y)+" is accepted in the table above,
    // "([0-9]+)" is refused. The error's value is the whole pattern, not the offending expression
    // alone.
    const Case cases[] = {
        {"time", "expected route to start with a slash"},
        {"/f/<n|([0-9]+)>", "expression for \"n\" is capturing"},
        {"/f/<n|a(b)?>", "expression for \"n\" is capturing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        try {
            RouteEntry("GET", c.pattern, named("x"));
            ADD_FAILURE() << "no error";
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.name(), "route");
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(e.value(), Value(QString::fromUtf8(c.pattern)));
        }
    }
    // An unterminated character class is a syntax error in the expression itself and surfaces as
    // FormatError, so it stands outside the loop, which expects InvalidArgumentError.
    EXPECT_THROW(RouteEntry("GET", "/f/<n|[0-9>", named("x")), FormatError);
}

TEST(Router, RefusesUnknownMethods) {
    Router router;
    for (const char* method : {"ALL", "FROB", ""}) {
        SCOPED_TRACE(method);
        try {
            router.addRoute(method, "/x", named("x"));
            ADD_FAILURE() << "no error";
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.name(), "verb");
            EXPECT_EQ(e.message(), "expected a valid HTTP method");
        }
    }
    EXPECT_TRUE(isHttpMethod("version-control"));
    // A known method in any letter case is registered under its upper-case name.
    router.addRoute("patch", "/x", named("x"));
    const ServerResponsePtr patched = QCoro::waitFor(router.dispatch(requestFor("PATCH", "/x")));
    EXPECT_EQ(patched->statusCode(), 200);
    EXPECT_EQ(bodyOf(patched), "x");
    EXPECT_EQ(QCoro::waitFor(router.dispatch(requestFor("GET", "/x")))->statusCode(), 404);
}

struct DispatchCase {
    const char* method;
    const char* path;
    int status;
    QByteArray body;
};

TEST(Router, DispatchesInRegistrationOrderAndPassesOnRouteNotFound) {
    Router router;
    router.addGetRoute(
        "/item/<id>", RouteHandler(Handler([](ServerRequestPtr r) {
            // Returning routeNotFound() is how a handler declines. "/item/skip" matches this
            // route, is declined, and goes on to the next pattern, which answers "second skip".
            const QString id = r->context().at(kRouterParamsKey)["id"].toText();
            return ready(id == u"skip" ? routeNotFound() : newHttpResponse(200, "first " + id));
        })));
    router.addGetRoute("/item/<any|.*>", named("second"));
    router.addRoute("POST", "/post", named("post"));
    // "/item/a/b" misses the first pattern, whose parameter stops at a slash, and falls to the
    // second. "%2F" is matched while still encoded and so counts as no slash, which lets the first
    // route take "%2F%20" and report it unchanged.
    const DispatchCase cases[] = {
        {"GET", "/item/7", 200, "first 7"},
        {"get", "/item/7", 200, "first 7"},
        {"GET", "/item/skip", 200, "second skip"},
        {"GET", "/item/a/b", 200, "second a/b"},
        {"GET", "/item/%2F%20", 200, "first %2F%20"},
        {"POST", "/item/7", 404, "Route not found"},
        {"POST", "/post", 200, "post"},
        {"GET", "/post", 404, "Route not found"},
        {"GET", "/nowhere", 404, "Route not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const ServerResponsePtr r = QCoro::waitFor(router.dispatch(requestFor(c.method, c.path)));
        EXPECT_EQ(r->statusCode(), c.status);
        EXPECT_EQ(bodyOf(r), c.body);
        if (c.status == 404) {
            // The router must hand out the shared routeNotFound() response itself. Three rows end
            // here and read its body, so unlike an ordinary body this one has to be readable more
            // than once.
            EXPECT_EQ(r, routeNotFound());
            EXPECT_EQ(r->headers().value(u"content-length"), "15");
            EXPECT_FALSE(r->headers().contains(u"content-type"));
        }
    }
}

TEST(Router, NotFoundHandlerAnswersWhenNoRouteDoes) {
    Router router(Handler([](ServerRequestPtr) { return ready(newHttpResponse(410, "gone")); }));
    router.addGetRoute("/a", named("a"));
    EXPECT_EQ(QCoro::waitFor(router.dispatch(requestFor("GET", "/b")))->statusCode(), 410);
}

TEST(Router, FailsADispatchWhoseRouteListChanged) {
    Router router;
    Router* self = &router;
    // The handler must both change the list and decline: declining sends the router back to the
    // list it was walking, where the added "/late" route is noticed.
    router.addGetRoute("/a", RouteHandler(Handler([self](ServerRequestPtr) {
                           self->addGetRoute("/late", named("late"));
                           return ready(routeNotFound());
                       })));
    bool failed = false;
    // The exception is caught within the awaited coroutine and just a flag comes out, so waitFor()
    // gets a task that ends normally.
    QCoro::waitFor([](Router& r, bool& failed) -> QCoro::Task<> {
        try {
            co_await r.dispatch(requestFor("GET", "/a"));
        } catch (const ConcurrentModificationError&) {
            failed = true;
        }
    }(router, failed));
    EXPECT_TRUE(failed);
}

// HEAD twins over a real server, so the wire shows what HEAD gets.
TEST(Router, AnswersHeadWithTheGetHeadersAndNoBody) {
    int completions = 0;
    Router router;
    router.addGetRoute("/text", named("hello"));
    router.addGetRoute(
        "/stream", RouteHandler(Handler([&](ServerRequestPtr) {
            return ready(newHttpResponse(200, Body(platform::bytesStream("0123456789")),
                                         {{"content-length", "10"}, {"content-type", "video/mp4"}},
                                         {}, [&] { ++completions; }));
        })));
    router.addGetRoute("/unsized", RouteHandler(Handler([](ServerRequestPtr) {
                           return ready(newHttpResponse(200, Body(platform::bytesStream("abc"))));
                       })));
    router.addGetRoute(
        "/pass", RouteHandler(Handler([](ServerRequestPtr) { return ready(routeNotFound()); })));
    router.addGetRoute("/pass", named("never for HEAD"));
    // Declared before the server, like the counter and the router, so that they are destroyed
    // after it and its callbacks do not reach dead objects.
    QStringList errors;
    auto server = serveHttp(router.handler(), QHostAddress(QHostAddress::LocalHost), 0, false,
                            [&](const QString& e) { errors << e; });
    // length is what the HEAD answer must announce, getLength what GET must. They differ for
    // "/pass": HEAD gets the 15 bytes of "Route not found" announced, GET the 14 of "never for
    // HEAD".
    struct Case {
        const char* path;
        int status;
        QString length;
        QString getLength;
    };
    // A GET route that passes HEAD on gives an ordinary 404: the HEAD of the later route is not
    // tried, while GET reaches it.
    for (const Case& c : {Case{"/text", 200, "5", "5"}, Case{"/stream", 200, "10", "10"},
                          Case{"/pass", 404, "15", "14"}, Case{"/missing", 404, "15", "15"}}) {
        SCOPED_TRACE(c.path);
        test::RawHttpClient client(server->port());
        // Both requests go out in one write on one connection. If the server sent a body after the
        // HEAD headers, its bytes would be read as the start of the GET answer and the checks
        // below would fail.
        client.send(QByteArray("HEAD ") + c.path + " HTTP/1.1\r\nHost: h\r\n\r\n" + "GET " +
                    c.path + " HTTP/1.1\r\nHost: h\r\n\r\n");
        // The flags mark the first answer as one to HEAD: its content-length must not make the
        // reader wait for a body.
        const auto r = client.read(2, {true, false});
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].status, c.status);
        EXPECT_EQ(r[0].header("content-length"), c.length);
        if (c.length == c.getLength) {
            EXPECT_EQ(r[0].header("content-type"), r[1].header("content-type"));
        }
        // Nothing followed the HEAD answer but the GET answer with its full body.
        EXPECT_EQ(r[1].header("content-length"), c.getLength);
        EXPECT_EQ(r[1].body.size(), c.getLength.toInt());
        EXPECT_TRUE(client.pending().isEmpty());
    }
    {
        // GET of unknown length is chunked; HEAD says so too rather than "content-length: 0".
        test::RawHttpClient client(server->port());
        client.send(
            "HEAD /unsized HTTP/1.1\r\nHost: h\r\n\r\nGET /unsized HTTP/1.1\r\nHost: h\r\n\r\n");
        const auto r = client.read(2, {true, false});
        ASSERT_EQ(r.size(), 2u);
        EXPECT_FALSE(r[0].header("content-length"));
        EXPECT_EQ(r[0].header("transfer-encoding"), "chunked");
        EXPECT_EQ(r[1].body, "abc");
        EXPECT_TRUE(client.pending().isEmpty());
    }
    EXPECT_TRUE(test::waitUntil([&] { return completions == 2; }));  // HEAD and GET of /stream
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

}  // namespace
}  // namespace quenlo::server
