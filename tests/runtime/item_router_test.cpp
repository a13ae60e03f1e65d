/*
 * Checks how links with a short prefix turn into page routes, script calls or nothing at all, for
 * video and book items. The fixture runs the router to its end against a fake site and a page that
 * writes down pushes, pops and toasts, and the tests compare those records. The records live as
 * long as the fixture, so a test that runs several links clears them in between or counts totals.
 * Two plain tests at the end cover which pages a route removes and the text reply of a site
 * action.
 */
#include "runtime/item_router.h"

#include "fake_sites.h"
#include "runtime_test_support.h"

namespace quenlo::runtime::test {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

// The detail page at the navigator's edge: records what the router asks of it.
class RecordingPage : public ItemRoutePage {
public:
    void pushRoute(const ItemRoute& route) override { pushes.push_back(route); }
    // Keeps the test and removes nothing, so a pop shows up as a value to compare.
    void popWhile(RouteTest test) override { pops.push_back(test); }
    void showToast(const QString& text) override { toasts << text; }
    // Gives the fallback for this one key, so a toast that reads as expected proves both the key
    // asked for and the fallback passed with it; another key would show "?".
    QString uiText(const QString& key, const QString& fallback) const override {
        return key == "jumpError" ? fallback : QStringLiteral("?");
    }
    std::vector<ItemRoute> pushes;
    std::vector<RouteTest> pops;
    QStringList toasts;
};

class ItemRouterTest : public ::testing::Test {
protected:
    // The site knows one category, with id "5"; its width of 220 later tells it from a category
    // built out of a link.
    void SetUp() override {
        SiteCategory known;
        known.typeId = "5";
        known.name = "Films";
        known.cardWidth = 220;
        setHomeCategories(*site, {known});
        current = initVideoItem("cur", "Current", site);
    }
    void route(const QString& target) {
        runTask(routeVideoItemId(sites.call(), page, current, target));
    }

    FakeSites sites;
    SitePtr site = makeSite("site");
    VideoItem current;
    std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
};

TEST_F(ItemRouterTest, SearchAndDetailLinksPushTheirRoute) {
    struct Case {
        const char* target;
        const char* route;
        RouteTest test;
        const char* keyword;
        bool oneSite;
    };
    // Just the first prefix is taken off: "sr:s:x" searches for "s:x" and does not run the inner
    // "s:" as a second link. "ss:" and "ssr:" search the current item's site, while "s:" and "sr:"
    // leave the site list unset.
    const Case kCases[] = {
        {"ss:", "/video_search", RouteTest::DetailAndSearch, "", true},
        {"ssr:abc", "/video_search", RouteTest::SearchOnly, "abc", true},
        {"s:word", "/video_search", RouteTest::DetailAndSearch, "word", false},
        {"sr:s:x", "/video_search", RouteTest::SearchOnly, "s:x", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.target);
        page->pushes.clear();
        route(c.target);
        ASSERT_EQ(page->pushes.size(), 1u);
        const ItemRoute& r = page->pushes[0];
        EXPECT_EQ(r.name, c.route);
        EXPECT_EQ(r.removeWhile, c.test);
        EXPECT_FALSE(r.bookKind);
        const auto& args = std::get<SearchRouteArgs>(r.argument);
        EXPECT_EQ(args.keyword, c.keyword);
        EXPECT_EQ(args.sites, c.oneSite ? std::optional(QStringList{"site"}) : std::nullopt);
    }
    page->pushes.clear();
    route("d:abc");
    ASSERT_EQ(page->pushes.size(), 1u);
    EXPECT_EQ(page->pushes[0].name, "/video_detail");
    // The target gives nothing but an id, so the name stays empty and the site comes from the
    // current item.
    const auto& item = std::get<VideoItem>(page->pushes[0].argument);
    EXPECT_EQ(item.id, "abc");
    EXPECT_EQ(item.name, "");
    EXPECT_EQ(item.site, site);
    // Unknown prefixes do nothing.
    route("x:abc");
    // Prefixes are case-sensitive: "s:" searches, "S:" is unknown. The one push counted below is
    // still that of "d:abc".
    route("S:abc");
    EXPECT_EQ(page->pushes.size(), 1u);
    EXPECT_TRUE(sites.calls().empty());
}

TEST_F(ItemRouterTest, CategoryLinksOpenAKnownOrABuiltCategory) {
    struct Case {
        const char* target;
        const char* name;  // nullptr: the jump fails
        RouteTest test = RouteTest::DetailAndSearch;
        double cardWidth = 220;
    };
    // The number 5 finds the category whose id is the text "5". A given name replaces the known
    // one while the width stays 220, and an empty name leaves "Films". The unknown id "n" brings a
    // name and is built with width 150; id 6 has no name and fails, like a wrong JSON shape or
    // broken JSON.
    const Case kCases[] = {
        {R"(c:{"id": 5})", "Films"},
        {R"(c:{"id": 5, "name": "News"})", "News"},
        {R"(cr:{"id": "5", "name": ""})", "Films", RouteTest::SearchOnly},
        {R"(c:{"id": "n", "name": "Built", "filter": [{"key": "k", "value": []}]})", "Built",
         RouteTest::DetailAndSearch, 150},
        {R"(c:{"id": 6})", nullptr},
        {R"(c:[5])", nullptr},
        {"c:{no json", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.target);
        page->pushes.clear();
        page->toasts.clear();
        // A new capture for each case, so that the error count below starts at zero.
        base::LogCapture log;
        route(c.target);
        if (!c.name) {
            EXPECT_TRUE(page->pushes.empty());
            EXPECT_EQ(page->toasts, QStringList{"跳转出错"});
            EXPECT_EQ(log.messages(base::LogLevel::Error).size(), 1);
            continue;
        }
        ASSERT_EQ(page->pushes.size(), 1u);
        EXPECT_EQ(page->pushes[0].name, "/video_subcate");
        EXPECT_EQ(page->pushes[0].removeWhile, c.test);
        const auto& category = std::get<SiteCategory>(page->pushes[0].argument);
        EXPECT_EQ(category.name, c.name);
        EXPECT_EQ(category.site, site);
        EXPECT_EQ(category.cardWidth, c.cardWidth);
        EXPECT_TRUE(page->toasts.isEmpty());
    }
    base::LogCapture log;
    route(R"(c:{"id": 6})");
    EXPECT_EQ(log.messages(base::LogLevel::Error), QStringList{"cate parse error!"});
}

TEST_F(ItemRouterTest, ScriptActionsReloadOrCloseTheDetail) {
    // The action answers with its own argument, so the "args" of a link choose the reply that the
    // router acts on.
    sites.answerWith("site", "act", [](const ValueList& args) { return args[0]; });
    route(R"(js:{"func": "act", "args": "reload"})");
    ASSERT_EQ(page->pushes.size(), 1u);
    EXPECT_EQ(page->pushes[0].name, "/video_detail");
    EXPECT_EQ(page->pushes[0].removeWhile, RouteTest::ThisDetail);
    EXPECT_EQ(std::get<VideoItem>(page->pushes[0].argument).name, "Current");
    EXPECT_EQ(sites.calls()[0].args, ValueList{"reload"});

    route(R"(js:{"func": "act", "args": "close"})");
    EXPECT_EQ(page->pops, std::vector{RouteTest::ThisDetail});
    // Another reply is ignored, though the call is made: reload, close and other add up to the
    // three calls counted below.
    route(R"(js:{"func": "act", "args": "other"})");
    route(R"(js:{"func": "  ", "args": "reload"})");
    route(R"(js:{"args": "reload"})");
    route("js:[1]");
    EXPECT_EQ(page->pushes.size(), 1u);
    EXPECT_EQ(page->pops.size(), 1u);
    EXPECT_EQ(sites.calls().size(), 3u);  // blank or absent names call nothing
}

TEST_F(ItemRouterTest, AReloadThatArrivesAfterThePageClosedDoesNothing) {
    sites.answer("site", "act", "reload", 20);
    // The router sees the page through a handle that dies when the page closes; the recorder
    // outlives it so that the test can look.
    RecordingPage recorder;
    auto mounted = std::make_shared<int>(0);
    // Shares ownership with mounted but points at the recorder: it never deletes the recorder, and
    // the page counts as gone once handle and mounted are both reset.
    std::shared_ptr<ItemRoutePage> handle(mounted, &recorder);
    auto task = routeVideoItemId(sites.call(), handle, current, R"(js:{"func": "act"})");
    handle.reset();
    mounted.reset();
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }, "the action"));
    // The call was made, so the missing push is due to the closed page and not to an action that
    // never ran.
    EXPECT_EQ(sites.calls().size(), 1u);
    EXPECT_TRUE(recorder.pushes.empty());
}

TEST_F(ItemRouterTest, TheBookRouterCarriesItsKind) {
    const BookItem book = initBookItem("b1", "Book", site);
    runTask(routeBookItemId(sites.call(), page, book, Value(2), "sr:w"));
    runTask(routeBookItemId(sites.call(), page, book, Value(2), "d:b2"));
    runTask(routeBookItemId(sites.call(), page, book, Value(2), R"(c:{"id": 5})"));
    ASSERT_EQ(page->pushes.size(), 3u);
    EXPECT_EQ(page->pushes[0].name, "/book_search");
    EXPECT_EQ(page->pushes[0].bookKind, Value(2));
    EXPECT_EQ(page->pushes[1].name, "/book_detail");
    EXPECT_EQ(std::get<BookItem>(page->pushes[1].argument).id, "b2");
    EXPECT_EQ(page->pushes[2].name, "/book_subcate");
}

TEST(RouteTests, WhichPagesEachTestRemoves) {
    struct Case {
        RouteTest test;
        bool book;
        // nullopt stands for a page without a route name: ThisDetail removes it, DetailAndSearch
        // leaves it.
        std::optional<QString> name;
        bool removes;
    };
    // The book flag picks the family of names, so a video route leaves "/book_detail" in place.
    const Case kCases[] = {
        {RouteTest::DetailAndSearch, false, "/video_detail", true},
        {RouteTest::DetailAndSearch, false, "/video_search", true},
        {RouteTest::DetailAndSearch, false, "/book_detail", false},
        {RouteTest::DetailAndSearch, true, "/book_search", true},
        {RouteTest::SearchOnly, false, "/video_detail", false},
        {RouteTest::SearchOnly, false, "/video_search", true},
        {RouteTest::ThisDetail, false, std::nullopt, true},
        {RouteTest::ThisDetail, true, "/book_detail", true},
        {RouteTest::ThisDetail, true, "/appMain", false},
        {RouteTest::DetailAndSearch, false, std::nullopt, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(routeTestRemoves(c.test, c.book, c.name), c.removes)
            << int(c.test) << " " << c.name.value_or("(none)").toStdString();
}

TEST(SiteAction, GivesTheTextReplyOrNothing) {
    FakeSites sites;
    sites.answer("s", "text", "ok");
    // A map is not text: the caller gets an empty string, and the log gets an error that names the
    // action.
    sites.answer("s", "map", Value(ValueMap{}));
    base::LogCapture log;
    EXPECT_EQ(runTask(callSiteAction(sites.call(), makeSite("s"), "text", "a")), "ok");
    EXPECT_EQ(runTask(callSiteAction(sites.call(), makeSite("s"), "map", "a")), "");
    EXPECT_EQ(log.messages(base::LogLevel::Error), QStringList{"the reply of map is not a text"});
    EXPECT_EQ(runTask(callSiteAction(sites.call(), makeSite("gone"), "text", "a")), "");
}

}  // namespace
}  // namespace quenlo::runtime::test
