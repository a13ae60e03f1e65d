#include "runtime/site_search.h"

#include "fake_sites.h"
#include "runtime_test_support.h"

#include <QAbstractEventDispatcher>

namespace quenlo::runtime::test {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

Value item(const QString& id) {
    return ValueMap{{"vod_id", id}, {"vod_name", "N" + id}, {"vod_pic", "p.jpg"}};
}

Value listReply(const QString& id) {
    return ValueMap{{"list", ValueList{item(id)}}, {"page", 1}, {"pagecount", 3}};
}

TEST(SiteSearch, ParsesTheReplyOfOneSite) {
    struct Case {
        const char* name;
        Value reply;
        bool found;
        std::size_t items;
        std::int64_t page;
        std::int64_t pageCount;
        bool landscape;
        double ratio;
    };
    const Value two = ValueList{item("a"), item("b")};
    const Case kCases[] = {
        {"defaults", ValueMap{{"list", two}}, true, 2, 0, -1, false, -1},
        {"paged", ValueMap{{"list", two}, {"page", 2}, {"pagecount", 2}}, true, 2, 2, 2, false, -1},
        {"hints", ValueMap{{"list", two}, {"land", 1}, {"ratio", 2}}, true, 2, 0, -1, true, 2},
        {"land as text", ValueMap{{"list", two}, {"land", "1"}}, true, 2, 0, -1, false, -1},
        {"json text",
         QStringLiteral(R"({"list": [{"vod_id": 7, "vod_name": "x", "vod_pic": ""}], "page": 1})"),
         true, 1, 1, -1, false, -1},
        {"empty list", ValueMap{{"list", ValueList{}}}, true, 0, 0, -1, false, -1},
        {"entry not a map", ValueMap{{"list", ValueList{1}}}, false, 0, 0, 0, false, 0},
        {"not a map", Value(ValueList{}), false, 0, 0, 0, false, 0},
        {"failed call", Value(), false, 0, 0, 0, false, 0},
        {"text not a map", Value("[1]"), false, 0, 0, 0, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeSites sites;
        sites.answer("s", "search", c.reply);
        base::LogCapture log;
        const auto r = runTask(searchSiteVideos(sites.call(), makeSite("s"), "kw", 3));
        ASSERT_EQ(sites.calls().size(), 1u);
        EXPECT_EQ(sites.calls()[0].args, (ValueList{"kw", false, 3}));
        ASSERT_EQ(r.has_value(), c.found);
        EXPECT_EQ(log.messages(base::LogLevel::Error).size(), c.found ? 0 : 1);
        if (!r) continue;
        EXPECT_EQ(r->items.size(), c.items);
        EXPECT_EQ(r->page, c.page);
        EXPECT_EQ(r->pageCount, c.pageCount);
        EXPECT_EQ(r->landscape, c.landscape);
        EXPECT_EQ(r->ratio, c.ratio);
        EXPECT_EQ(r->titleLines, 1);
    }
    // The list-wide hints reach every item; the landscape flag sets the fallback ratio.
    FakeSites sites;
    sites.answer(
        "s", "search",
        ValueMap{{"list", ValueList{item("a")}}, {"land", 1}, {"circle", 1}, {"radius", 400}});
    const auto r = runTask(searchSiteVideos(sites.call(), makeSite("s"), "kw", 1));
    ASSERT_TRUE(r && r->items.size() == 1);
    EXPECT_TRUE(r->items[0].circle);
    EXPECT_EQ(r->items[0].ratio, 1.48);
    EXPECT_EQ(r->items[0].radius, 300);
    // A site whose script does not load gives nothing and calls nothing.
    EXPECT_FALSE(runTask(searchSiteBooks(sites.call(), makeSite("other"), "kw", 1)));
}

class SearchRunTest : public ::testing::Test {
protected:
    // Twenty sites: site i answers after 10 + (i * 7 % 30) ms; every third finds nothing.
    void SetUp() override {
        for (int i = 0; i < 20; ++i) {
            const QString key = QStringLiteral("s%1").arg(i);
            siteList.push_back(makeSite(key));
            sites.answer(key, "search",
                         i % 3 == 0 ? Value(ValueMap{{"list", ValueList{}}}) : listReply(key),
                         10 + (i * 7 % 30));
        }
        page->changed = [this] { progress << page->progressText; };
    }
    std::vector<QCoro::Task<void>> start(const std::shared_ptr<SearchRun>& run) {
        std::vector<QCoro::Task<void>> jobs;
        for (const SitePtr& site : siteList)
            jobs.push_back(runSiteSearchTask(sites.call(), run, site, page));
        return jobs;
    }

    FakeSites sites;
    SiteList siteList;
    std::shared_ptr<SearchPageState<VideoItem>> page =
        std::make_shared<SearchPageState<VideoItem>>();
    QStringList progress;
};

TEST_F(SearchRunTest, SearchesAtMostSixSitesAtOnceAndCountsEveryAnswer) {
    auto run = std::make_shared<SearchRun>("kw", 20);
    auto jobs = start(run);
    EXPECT_EQ(sites.inFlight(), 6);  // the first six started at once, the rest wait
    ASSERT_TRUE(waitUntil([&] { return run->done() == 20; }, "all twenty answers"));
    EXPECT_EQ(sites.maxInFlight(), 6);
    EXPECT_EQ(sites.calls().size(), 20u);
    EXPECT_EQ(run->running(), 0);
    ASSERT_EQ(progress.size(), 20);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(progress[i], QStringLiteral("%1/20").arg(i + 1));
    EXPECT_EQ(progress.last(), "d:20/20");
    EXPECT_EQ(page->groups.size(), 13u);  // the seven empty answers add no group
    EXPECT_GT(page->resultTick, 0);
    const SearchGroup<VideoItem>& g = page->groups[0];
    EXPECT_TRUE(g.hasMore);  // page 1 of 3
    EXPECT_EQ(g.keyword, "kw");
    EXPECT_EQ(g.cardWidth, 150);
    EXPECT_EQ(g.items.size(), 1u);
    EXPECT_EQ(g.items[0].site, g.site);
}

// Groups that land in the same millisecond each give the page a new refresh value, so none of
// them is lost to a rebuild that already happened.
TEST(SearchRefresh, EveryGroupGivesANewValue) {
    FakeSites sites;
    SiteList list;
    for (const char* key : {"a", "b", "c"}) {
        list.push_back(makeSite(key));
        sites.answer(key, "search", listReply(key));
    }
    auto page = std::make_shared<SearchPageState<VideoItem>>();
    std::vector<std::int64_t> ticks;
    page->changed = [&] { ticks.push_back(page->resultTick); };
    auto run = std::make_shared<SearchRun>("kw", 3);
    std::vector<QCoro::Task<void>> jobs;
    for (const SitePtr& site : list)
        jobs.push_back(runSiteSearchTask(sites.call(), run, site, page));
    ASSERT_TRUE(waitUntil([&] { return run->done() == 3; }, "three answers"));
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_LT(ticks[0], ticks[1]);
    EXPECT_LT(ticks[1], ticks[2]);
    EXPECT_GT(ticks[0], 0);
}

// Waiting jobs sleep until a slot frees: the loop wakes for the answers and the hand-overs, not
// over and over to test for a free slot.
TEST_F(SearchRunTest, WaitingJobsLeaveTheLoopAsleep) {
    int wakes = 0;
    QObject counting;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     &counting, [&wakes] { ++wakes; });
    auto run = std::make_shared<SearchRun>("kw", 20);
    auto jobs = start(run);
    ASSERT_TRUE(waitUntil([&] { return run->done() == 20; }, "all twenty answers"));
    EXPECT_LT(wakes, 400) << "the loop woke " << wakes << " times";
}

TEST_F(SearchRunTest, HeldUpdatesAndAllEmptyOrFailing) {
    page->holdUpdates = true;
    auto run = std::make_shared<SearchRun>("kw", 3);
    auto a = runSiteSearchTask(sites.call(), run, siteList[1], page);
    ASSERT_TRUE(waitUntil([&] { return run->done() == 1; }, "one answer"));
    EXPECT_TRUE(page->pendingUpdates);
    EXPECT_EQ(page->resultTick, 0);

    // Empty, failing and unloadable sites still count; nothing found gives the tick -1.
    auto empty = std::make_shared<SearchPageState<VideoItem>>();
    sites.failOn("s2");
    auto run2 = std::make_shared<SearchRun>("kw", 3);
    auto b = runSiteSearchTask(sites.call(), run2, siteList[0], empty);
    auto c = runSiteSearchTask(sites.call(), run2, siteList[2], empty);
    auto d = runSiteSearchTask(sites.call(), run2, makeSite("unknown"), empty);
    ASSERT_TRUE(waitUntil([&] { return run2->done() == 3; }, "three answers"));
    EXPECT_EQ(empty->progressText, "d:3/3");
    EXPECT_EQ(empty->resultTick, -1);
}

TEST_F(SearchRunTest, ACancelledRunStartsNothingMoreAndChangesNothing) {
    base::LogCapture log;
    auto run = std::make_shared<SearchRun>("old", 20);
    auto jobs = start(run);
    ASSERT_TRUE(waitUntil([&] { return run->done() >= 2; }, "two answers"));
    const std::size_t calls = sites.calls().size();
    const int done = run->done();
    const std::size_t groups = page->groups.size();
    const QStringList progressBefore = progress;
    run->cancel();
    // The jobs still searching end without touching the page; the waiting ones log and end.
    ASSERT_TRUE(waitUntil([&] { return sites.inFlight() == 0 && run->running() == 0; },
                          "the running searches to end"));
    EXPECT_EQ(sites.calls().size(), calls);
    EXPECT_EQ(progress, progressBefore);
    EXPECT_EQ(page->groups.size(), groups);
    EXPECT_GT(run->done(), done);  // the answers came, and were dropped
    QStringList cancelled;
    for (const QString& m : log.messages(base::LogLevel::Debug))
        if (m.startsWith("cancel ")) cancelled << m;
    EXPECT_EQ(cancelled.size(), 20 - int(calls));
    EXPECT_TRUE(cancelled.contains("cancel s19"));
}

TEST_F(SearchRunTest, APausedRunStartsNoJobUntilResumed) {
    auto run = std::make_shared<SearchRun>("kw", 8);
    run->setPaused(true);
    std::vector<QCoro::Task<void>> jobs;
    for (int i = 0; i < 8; ++i)
        jobs.push_back(runSiteSearchTask(sites.call(), run, siteList[i], page));
    QCoreApplication::processEvents();
    EXPECT_EQ(sites.calls().size(), 0u);
    run->setPaused(false);
    EXPECT_EQ(run->running(), 6);
    ASSERT_TRUE(waitUntil([&] { return run->done() == 8; }, "eight answers"));
    EXPECT_EQ(sites.maxInFlight(), 6);
}

TEST_F(SearchRunTest, AJobWhosePageIsGoneLeavesNoTrace) {
    auto run = std::make_shared<SearchRun>("kw", 1);
    auto gone = std::make_shared<SearchPageState<VideoItem>>();
    int changes = 0;
    gone->changed = [&changes] { ++changes; };
    auto job = runSiteSearchTask(sites.call(), run, siteList[1], gone);
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return run->done() == 1 && run->running() == 0; }, "the answer"));
    EXPECT_EQ(changes, 0);
}

TEST(SearchExclusions, ARunSearchesTheSearchableSitesOrTheNamedOnes) {
    SiteList list{makeSite("a"), makeSite("b"), makeSite("c")};
    list[1]->searchable = false;
    const auto keys = [](const SiteList& sites) {
        QStringList out;
        for (const SitePtr& s : sites) out << s->key;
        return out;
    };
    EXPECT_EQ(keys(sitesToSearch(list, std::nullopt)), (QStringList{"a", "c"}));
    EXPECT_EQ(keys(sitesToSearch(list, QStringList{"c", "b"})), (QStringList{"b", "c"}));
    EXPECT_TRUE(sitesToSearch(list, QStringList{}).empty());
}

TEST(SearchExclusions, SavesTheKeysOfUnsearchableVideoSites) {
    StoreSettings settings;
    SiteList list{makeSite("a"), makeSite("b"), makeSite("c")};
    list[0]->searchable = false;
    list[2]->searchable = false;
    runTask(saveVideoSearchExclusions(settings, list));
    EXPECT_EQ(runTask(settings.readText("vsf", "")), R"(["a","c"])");
}

}  // namespace
}  // namespace quenlo::runtime::test
