/*
 * Collects hot words over real HTTP from a local server and checks which service's words win, in
 * what order they come, and when the cache answers instead. The fixture points three service
 * addresses at one server and routes each request by its path to a replaceable handler. The
 * handlers start out answering 500, so a test sets just those that should succeed. collect() runs
 * the task to its end against the fixture's shared cache, so a second call in the same test meets
 * what the first one stored. The last test reaches the same server and cache through the video
 * search page.
 */
#include "pages/browse/hot_words.h"
#include "../../runtime/fake_http_server.h"
#include "browse_test_support.h"
#include "pages/browse/search_page.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>

namespace quenlo::pages::browse::test {
namespace {

using runtime::test::FakeAnswer;
using runtime::test::FakeHttpServer;
using runtime::test::SeenHttpRequest;

QByteArray json(const Value& value) {
    return base::toJsonText(value).toUtf8();
}

// A "data" list of maps with `count` entries whose `field` is "<prefix><n>".
Value dataList(const char* field, const QString& prefix, int count) {
    ValueList list;
    for (int i = 0; i < count; ++i) list.push_back(ValueMap{{field, prefix + QString::number(i)}});
    return ValueMap{{"data", list}};
}

// Cuts the target at the first '?', so "/v1/rank?type=2" gives "/v1/rank".
QString pathOf(const SeenHttpRequest& request) {
    return request.target.section('?', 0, 0);
}
QString queryItem(const SeenHttpRequest& request, const QString& name) {
    // An item that is not in the query gives an empty string, which the rank route then turns into
    // 0 with toInt().
    return QUrlQuery(request.target.section('?', 1)).queryItemValue(name);
}

// The three services on one local server; each answers by the handler given for its path.
class HotWordsTest : public BrowseFixture {
protected:
    HotWordsTest()
        : server([this](const SeenHttpRequest& request) {
              // The handlers are looked up through this at the time of the request, so a test may
              // replace one between two collections.
              const QString path = pathOf(request);
              if (path == "/v1/rank") return rank(queryItem(request, "type").toInt());
              if (path == "/m") return query();
              if (path == "/x/api/hot_search") return search();
              return FakeAnswer(404);
          }) {
        sources.rankUrl = server.url("");
        sources.queryUrl = server.url("");
        sources.searchUrl = server.url("");
        sources.userAgent = "UA";
    }
    std::optional<HotWordMap> collect() { return runTask(collectHotWords(cache, sources)); }
    int requestsTo(const QString& path) const {
        int n = 0;
        // The comparison adds 1 or 0; the whole path must match, not just its beginning.
        for (const SeenHttpRequest& r : server.seen()) n += pathOf(r) == path;
        return n;
    }

    // These stand before server because members are built in order and destroyed in reverse: the
    // handlers exist before the server can take a request and outlive it.
    std::function<FakeAnswer(int)> rank = [](int) { return FakeAnswer(500); };
    std::function<FakeAnswer()> query = [] { return FakeAnswer(500); };
    std::function<FakeAnswer()> search = [] { return FakeAnswer(500); };
    FakeHttpServer server;
    HotWordSources sources;
    std::shared_ptr<HotWordCache> cache = std::make_shared<HotWordCache>();
};

TEST_F(HotWordsTest, RankingCategoriesKeepTheirOrderAndTheirFirstTen) {
    // Types 2 and 3 give usable lists, type 4 has "data" that is no list, and type 5 has an entry
    // without a title. The last two must drop out without ending the collection, which leaves
    // three of the five categories.
    rank = [](int number) {
        switch (number) {
            case 2:
                return FakeAnswer(200, json(dataList("title", "m", 25)));
            case 3:
                return FakeAnswer(200, json(dataList("title", "t", 4)));
            case 4:
                return FakeAnswer(200, json(Value(ValueMap{{"data", "not a list"}})));
            case 5:
                return FakeAnswer(200, json(Value(ValueMap{{"data", ValueList{ValueMap{}}}})));
            default:
                return FakeAnswer(200, json(dataList("title", "c", 1)));
        }
    };
    const std::optional<HotWordMap> words = collect();
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 3u);
    EXPECT_EQ((*words)[0].name, "电影");
    // The service sent m0 to m24, and the category is cut after m9.
    EXPECT_EQ((*words)[0].words.size(), 10);
    EXPECT_EQ((*words)[0].words.first(), "m0");
    EXPECT_EQ((*words)[1].name, "电视");
    EXPECT_EQ((*words)[1].words, (QStringList{"t0", "t1", "t2", "t3"}));
    EXPECT_EQ((*words)[2].name, "儿童");
    // A category that yields nothing does not stop the ones after it from being asked.
    EXPECT_EQ(requestsTo("/v1/rank"), 5);
    EXPECT_EQ(requestsTo("/m"), 0) << "no fallback once a category was found";
    const SeenHttpRequest& first = server.seen().front();
    EXPECT_EQ(queryItem(first, "if"), "hotQuery");
    EXPECT_EQ(first.header("user-agent"), "UA");
    EXPECT_EQ(first.header("referer"), server.url("/rank/general"));
    // A second collection is answered from the cache.
    const std::size_t asked = server.seen().size();
    EXPECT_EQ(collect(), words);
    EXPECT_EQ(server.seen().size(), asked);
}

TEST_F(HotWordsTest, OnlyTwoCategoriesKeepTheTableOrder) {
    // Types 4 and 6 are the third and fifth of the five asked, so the gaps before and between them
    // must not shift the names: the words of 4 stay under the third name and those of 6 under the
    // fifth.
    rank = [](int number) {
        if (number == 4 || number == 6)
            return FakeAnswer(200, json(dataList("title", QString::number(number), 2)));
        return FakeAnswer(404);
    };
    const std::optional<HotWordMap> words = collect();
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 2u);
    EXPECT_EQ((*words)[0].name, "综艺");
    EXPECT_EQ((*words)[1].name, "儿童");
}

TEST_F(HotWordsTest, TheFallbacksInTurn) {
    // The rank handler keeps its 500, so the collection falls through to the query service.
    query = [] { return FakeAnswer(200, json(dataList("query", "q", 30))); };
    std::optional<HotWordMap> words = collect();
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 1u);
    EXPECT_EQ((*words)[0].name, "热门搜索");
    // The limit of ten belongs to the ranking categories; the thirty fallback words are kept
    // whole.
    EXPECT_EQ((*words)[0].words.size(), 30);
    EXPECT_EQ(requestsTo("/x/api/hot_search"), 0);

    // The first fallback fails too: the second one's titles, cleaned.
    cache = std::make_shared<HotWordCache>();
    // The new cache is needed because the old one holds the thirty words and would answer without
    // a request. A 200 with an empty list counts as no words, so the third service gets its turn.
    query = [] { return FakeAnswer(200, json(Value(ValueMap{{"data", ValueList{}}}))); };
    search = [] {
        const Value entries = ValueList{ValueMap{{"title", "  《长安-十二时辰》 "}},
                                        ValueMap{{"title", "<b>夜航</b>"}}};
        return FakeAnswer(
            200, json(Value(ValueMap{
                     {"data", ValueMap{{"mapResult",
                                        ValueMap{{"0", ValueMap{{"listInfo", entries}}}}}}}})));
    };
    words = collect();
    ASSERT_TRUE(words);
    // Cleaning removes the outer spaces, the title brackets and the hyphen. From "<b>" it takes
    // the angle brackets alone, so the letters of the tag stay in the word.
    EXPECT_EQ((*words)[0].words, (QStringList{"长安十二时辰", "b夜航/b"}));
    const SeenHttpRequest& last = server.seen().back();
    EXPECT_EQ(queryItem(last, "channdlId"), "0");
    // The value is not fixed by the test, which asks just that one is sent.
    EXPECT_FALSE(queryItem(last, "_").isEmpty());
}

// No word from any service, an empty list included, is a failure: nothing is cached and the
// next page asks again.
TEST_F(HotWordsTest, NothingFoundIsNotCached) {
    // The other two handlers still answer 500, so this empty list is the last chance for a word.
    search = [] {
        return FakeAnswer(
            200, json(Value(ValueMap{
                     {"data", ValueMap{{"mapResult",
                                        ValueMap{{"0", ValueMap{{"listInfo", ValueList{}}}}}}}}})));
    };
    EXPECT_EQ(collect(), std::nullopt);
    EXPECT_TRUE(cache->isEmpty());
    const std::size_t asked = server.seen().size();
    EXPECT_EQ(collect(), std::nullopt);
    EXPECT_GT(server.seen().size(), asked) << "asked again";
    // Without addresses nothing is asked.
    const std::size_t before = server.seen().size();
    // The cache is still empty here, so it is the missing addresses that keep the collector from
    // asking.
    EXPECT_EQ(runTask(collectHotWords(cache, HotWordSources{})), std::nullopt);
    EXPECT_EQ(server.seen().size(), before);
}

TEST_F(HotWordsTest, TheVideoPageShowsTheWordsAndATapSearchesOne) {
    rank = [](int number) {
        return number == 2 ? FakeAnswer(200, json(dataList("title", "w", 12))) : FakeAnswer(500);
    };
    // The page takes the rank address from the settings, not from the fixture's sources, so it
    // must be stored before the page is built.
    runTask(settings.writeSetting(app::SettingKey::HotRankUrl, Value(server.url(""))));
    registry.config.video.sites = {makeSite("s")};
    sites.answer(
        "s", "search",
        Value(ValueMap{
            {"list", ValueList{ValueMap{{"vod_id", "1"}, {"vod_name", "N"}, {"vod_pic", ""}}}}}));
    VideoSearchPage page(SearchServices{services, cache}, {});
    page.resize(700, 600);
    page.show();
    // The words arrive through the event loop after the page is shown, so there is no view to look
    // at yet.
    ASSERT_TRUE(spinUntil([&] { return page.hotWordsView() != nullptr; })) << "the words";
    EXPECT_EQ(page.hotWordsView()->tiles(0).size(), 10u) << "the first ten of twelve";
    // Tiles count from zero, so index 2 is the word "w2". The click has to fill the field and
    // start the search by itself.
    QTest::mouseClick(page.hotWordsView()->tiles(0)[2], Qt::LeftButton);
    EXPECT_EQ(page.searchField()->text(), "w2");
    EXPECT_EQ(page.inputAction(), 1);
    ASSERT_TRUE(spinUntil([&] { return page.progressText() == "d:1/1"; }));
    EXPECT_EQ(sites.calls()[0].args[0], Value("w2"));
    // Clearing the field leads back to the words, without a toast and with the results gone.
    page.action("clear")->click();
    EXPECT_EQ(page.inputAction(), 2);
    EXPECT_TRUE(page.action("hotWords")->isVisibleTo(&page));
    page.action("hotWords")->click();
    // Going back to the words resets the search state as well, not just the view.
    EXPECT_EQ(page.searchState(), 0);
    EXPECT_EQ(page.inputAction(), 0);
    EXPECT_NE(page.hotWordsView(), nullptr);

    // A page opened later shows the cached words without a request.
    const std::size_t asked = server.seen().size();
    VideoSearchPage again(SearchServices{services, cache}, {});
    again.show();
    ASSERT_TRUE(spinUntil([&] { return again.hotWordsView() != nullptr; }));
    // The second page shares the cache object with the first, so an unchanged request count shows
    // that its words came from there.
    EXPECT_EQ(server.seen().size(), asked);
}

}  // namespace
}  // namespace quenlo::pages::browse::test
