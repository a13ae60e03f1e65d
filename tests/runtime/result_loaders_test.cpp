/*
 * Checks how the replies of site scripts turn into categories, item pages, search pages and drive
 * listings. A test gives FakeSites a prepared reply, runs a loader to its end, and then looks at
 * the resulting list, at the arguments the fake recorded and, where entries are dropped, at the
 * captured error log. The list objects carry the paging state (page reached, hasMore, items so
 * far) from one call to the next, so the order of the calls inside a test matters.
 */
#include "runtime/result_loaders.h"

#include "base/json.h"
#include "fake_sites.h"
#include "runtime_test_support.h"

namespace quenlo::runtime::test {
namespace {

using base::parseJson;
using base::Value;
using base::ValueList;
using base::ValueMap;

Value json(const char* text) {
    return parseJson(QString::fromUtf8(text));
}

// Joins id and name, as in "1=Movies", so that one comparison checks order, ids and names
// together. For categories this overload is preferred to the template below.
QStringList idsOf(const std::vector<SiteCategory>& categories) {
    QStringList out;
    for (const SiteCategory& c : categories) out << c.typeId + "=" + c.name;
    return out;
}

template <class Item>
QStringList idsOf(const std::vector<Item>& items) {
    QStringList out;
    for (const Item& i : items) out << i.id;
    return out;
}

// Of the eight classes five remain: "x" has no name, the name of "e" is empty, and "Again" repeats
// type id 1, where the first entry wins. "id" and "name" are accepted in place of "type_id" and
// "type_name", and a numeric id becomes text.
TEST(SiteHome, BuildsCategoriesWithTheirCardStyleAndFilters) {
    FakeSites sites;
    sites.answer("s", "home", json(R"({
      "class": [
        {"type_id": 1, "type_name": "Movies"},
        {"id": "a", "name": "B", "land": 1, "width": 0},
        {"type_id": "x"},
        {"type_id": "e", "type_name": ""},
        {"type_id": 1, "type_name": "Again"},
        {"type_id": "r", "type_name": "R", "ratio": 0.3, "tline": 2, "circle": 1, "radius": 8},
        {"type_id": "f", "type_name": "F"},
        {"type_id": "m", "type_name": "M"}
      ],
      "filters": {
        "f": [{"key": "year", "name": "Year", "init": "2024", "wrap": 1,
               "value": [{"n": "All", "v": ""}, {"n": "2024", "v": "2024"}]}],
        "m": [{"key": "k", "value": [{"n": 1, "v": "1"}]}],
        "zz": []
      }})"));
    SitePtr site = makeSite("s");
    base::LogCapture log;
    const std::vector<SiteCategory> home = runTask(loadSiteHome(sites.call(), site));
    EXPECT_EQ(sites.calls()[0].args, ValueList{true});
    ASSERT_EQ(idsOf(home), (QStringList{"1=Movies", "a=B", "r=R", "f=F", "m=M"}));

    // This entry gives no style at all, so the values below are the defaults.
    const SiteCategory& movies = home[0];
    EXPECT_EQ(movies.site, site);
    EXPECT_EQ(movies.cardWidth, 150);
    EXPECT_EQ(movies.ratio, 0.7);
    EXPECT_EQ(movies.radius, -1);
    EXPECT_EQ(movies.titleLines, 1);
    EXPECT_EQ(movies.ratio2, -1);
    EXPECT_FALSE(movies.circle);
    EXPECT_EQ(movies.page, 0);
    EXPECT_EQ(movies.pageCount, -1);
    EXPECT_TRUE(movies.filterGroups.empty());
    // "land": 1 switches to the 220 and 1.48 style, and the "width": 0 beside it does not override
    // that width.
    EXPECT_EQ(home[1].cardWidth, 220);
    EXPECT_EQ(home[1].ratio, 1.48);
    // The reply asks for 0.3, which is raised to 0.5.
    EXPECT_EQ(home[2].ratio, 0.5);
    EXPECT_EQ(home[2].titleLines, 2);
    EXPECT_TRUE(home[2].circle);
    EXPECT_EQ(home[2].radius, 8);

    ASSERT_EQ(home[3].filterGroups.size(), 1u);
    const CategoryFilter& year = home[3].filterGroups[0];
    EXPECT_EQ(year.name, "Year");
    EXPECT_TRUE(year.wrap);
    EXPECT_EQ(year.values.size(), 2u);
    // The group's "init" becomes the selected value, stored under the group's key.
    EXPECT_EQ(home[3].selectedValues, (ValueMap{{"year", "2024"}}));
    // A malformed group list leaves its category without groups; the category still shows.
    EXPECT_TRUE(home[4].filterGroups.empty());
    // The one error comes from "m", whose "n" is the number 1 instead of a text. The filters for
    // "zz", which names no class, log nothing.
    ASSERT_EQ(log.messages(base::LogLevel::Error).size(), 1);
    EXPECT_EQ(log.messages(base::LogLevel::Error)[0],
              "filters of m: filter choice without a text \"n\" and \"v\"");

    // The site keeps copies for category links: found by type id, under the link's name.
    ASSERT_TRUE(site->homeCategories);
    // The stored copies have no site; findSiteCategory fills it in on the category it hands out.
    EXPECT_FALSE(site->homeCategories->front().site);
    const auto found = findSiteCategory(site, "f", "News");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "News");
    EXPECT_EQ(found->site, site);
    EXPECT_EQ(found->selectedValues, home[3].selectedValues);
    // An empty link name keeps the category's own name.
    EXPECT_EQ(findSiteCategory(site, "f", "")->name, "F");
    EXPECT_FALSE(findSiteCategory(site, "nope", ""));
}

TEST(SiteHome, AnUnusableReplyKeepsWhatCameBefore) {
    struct Case {
        const char* name;
        Value reply;
        QStringList ids;
    };
    // In the first case the 5 is no map, so the loop stops there: "a" is kept, and "b" is lost
    // although it is well formed. The third case sends the whole reply as a JSON string, which is
    // parsed first.
    const Case kCases[] = {
        {"bad entry ends the loop",
         json(R"({"class": [{"id": "a", "name": "A"}, 5,
           {"id": "b", "name": "B"}]})"),
         {"a=A"}},
        {"no class list", json(R"({"class": {}})"), {}},
        {"json text", Value(R"({"class": [{"id": "t", "name": "T"}]})"), {"t=T"}},
        {"failed call", Value(), {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeSites sites;
        sites.answer("s", "home", c.reply);
        SitePtr site = makeSite("s");
        EXPECT_EQ(idsOf(runTask(loadSiteHome(sites.call(), site))), c.ids);
        // The stored list must exist even when it is empty, so that a home that was loaded without
        // categories differs from one not loaded yet.
        ASSERT_TRUE(site->homeCategories);
        EXPECT_EQ(site->homeCategories->size(), std::size_t(c.ids.size()));
    }
    FakeSites none;  // a site whose script does not load
    SitePtr site = makeSite("s");
    EXPECT_TRUE(runTask(loadSiteHome(none.call(), site)).empty());
    EXPECT_TRUE(site->homeCategories && site->homeCategories->empty());
}

TEST(SiteHome, TheHomeStateTurnsFailedWithoutCategories) {
    FakeSites sites;
    sites.answer("s", "home", json(R"({"class": [{"id": "a", "name": "A"}]})"));
    auto state = std::make_shared<HomeLoadState>();
    QList<HomeLoadState::Status> seen;
    // Reads the status inside the callback, so the loader has to set the new status before it
    // calls changed.
    state->changed = [&] { seen << state->status; };
    runTask(loadHomeInto(sites.call(), state, makeSite("s")));
    EXPECT_EQ(seen, (QList{HomeLoadState::Status::Loading, HomeLoadState::Status::Loaded}));
    EXPECT_EQ(state->categories.size(), 1u);
    runTask(loadHomeInto(sites.call(), state, makeSite("unknown")));
    EXPECT_EQ(state->status, HomeLoadState::Status::Failed);
}

// A category whose site answers page n with the items of `pages[n - 1]` (ids), the given count
// and, on the pages listed, a new filter list.
class CategoryPagingTest : public ::testing::Test {
protected:
    // A page past the end of `pages` gets an empty list, still with its number and count. A given
    // filter goes with every reply; the handler copies just the pointer, so the text must outlive
    // the fixture's calls, as a literal does.
    void serve(QList<QStringList> pages, std::optional<int> pageCount, const char* filter = {}) {
        sites.answerWith("s", "category", [=](const ValueList& args) {
            const int page = int(args[1].toInt());
            ValueList list;
            for (const QString& id : pages.value(page - 1))
                list.push_back(ValueMap{
                    {"vod_id", id}, {"vod_name", "N" + id}, {"vod_pic", ""}, {"ratio", -1}});
            ValueMap reply{{"page", page}, {"list", list}};
            if (pageCount) reply.insert("pagecount", *pageCount);
            if (filter) reply.insert("filter", json(filter));
            return Value(reply);
        });
    }
    // Builds a fresh category on each call, so two lists never share paging state or selected
    // values.
    std::shared_ptr<CategoryItemList<VideoItem>> makeList() {
        auto list = std::make_shared<CategoryItemList<VideoItem>>();
        list->category = std::make_shared<SiteCategory>();
        list->category->typeId = "t";
        list->category->name = "T";
        list->category->site = site;
        return list;
    }
    bool next(const std::shared_ptr<CategoryItemList<VideoItem>>& list) {
        return runTask(loadCategoryPage(sites.call(), list));
    }

    FakeSites sites;
    SitePtr site = makeSite("s");
};

// Page 1 adds 1 and 2, page 2 adds 3, and page 3 brings 3 and 1, both already listed. Nothing new
// arrived, so hasMore turns false; the page number still moves to 3, and the count stays at -1,
// unknown.
TEST_F(CategoryPagingTest, WithoutACountPagingGoesOnUntilAPageAddsNothing) {
    serve({{"1", "2"}, {"3"}, {"3", "1"}}, std::nullopt);
    auto list = makeList();
    EXPECT_TRUE(next(list));
    EXPECT_TRUE(list->hasMore);
    next(list);
    EXPECT_TRUE(list->hasMore);
    next(list);
    EXPECT_FALSE(list->hasMore);
    EXPECT_EQ(idsOf(list->items), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(list->category->page, 3);
    EXPECT_EQ(list->category->pageCount, -1);
    // The arguments are type id, page, a flag that is true for page 1 and false here, and the
    // selected filter values.
    EXPECT_EQ(sites.calls()[1].args, (ValueList{"t", 2, false, ValueMap{}}));
}

// With a count of 2, page 1 leaves more to load (1 < 2) and page 2 does not.
TEST_F(CategoryPagingTest, AReachedCountStopsAfterThatPage) {
    serve({{"1"}, {"2"}}, 2);
    auto list = makeList();
    next(list);
    EXPECT_TRUE(list->hasMore);
    next(list);
    EXPECT_FALSE(list->hasMore);
    EXPECT_EQ(list->category->pageCount, 2);
}

TEST_F(CategoryPagingTest, FiltersOfTheReplyReplaceTheGroupsAndRefreshTheBar) {
    serve({{"1"}}, 5, R"([{"key": "area", "init": "us", "value": [{"n": "US", "v": "us"}]}])");
    auto list = makeList();
    list->category->selectedValues.insert("area", "cn");  // no longer offered
    next(list);
    // The old choice "cn" still goes out with this request, because the new groups arrive with its
    // reply. After that the selection falls to the group's "init", "us".
    EXPECT_EQ(sites.calls()[0].args, (ValueList{"t", 1, true, ValueMap{{"area", "cn"}}}));
    EXPECT_EQ(list->filterRefresh, 1);
    // Page 2 is past the served pages, so its list is empty, but it carries the filter again and
    // that alone raises the counter.
    next(list);  // a second reply within the same millisecond still refreshes the bar
    EXPECT_EQ(list->filterRefresh, 2);
    ASSERT_EQ(list->category->filterGroups.size(), 1u);
    EXPECT_EQ(list->category->selectedValues, (ValueMap{{"area", "us"}}));
}

// The filter choice has no "v", so the new groups are rejected as a whole and the bar is not
// refreshed, while the item on the same page is kept. The count of 5 then leaves more pages to ask
// for.
TEST_F(CategoryPagingTest, BadFiltersKeepTheItemsAndFailedPagesEndPaging) {
    serve({{"1"}}, 5, R"([{"key": "area", "value": [{"n": "US"}]}])");
    auto list = makeList();
    base::LogCapture log;
    next(list);
    EXPECT_EQ(list->filterRefresh, 0);
    EXPECT_EQ(idsOf(list->items), QStringList{"1"});
    EXPECT_TRUE(list->hasMore);
    EXPECT_EQ(log.messages(base::LogLevel::Error).size(), 1);

    // From here on the calls to this site fail, which must end paging without moving the page on.
    sites.failOn("s");
    next(list);
    EXPECT_FALSE(list->hasMore);
    EXPECT_EQ(list->category->page, 1);  // a failed page stores nothing
}

TEST_F(CategoryPagingTest, ABadItemIsSkippedAndLoggedAndAPageWithoutNumberIsTheOneAsked) {
    sites.answer("s", "category", json(R"({"list": [
        {"vod_id": "a", "vod_name": "A", "vod_pic": ""}, 5, {"vod_id": "b", "vod_name": "B"},
        {"vod_name": "no id", "vod_pic": ""}, {"vod_id": "c", "vod_pic": ""}]})"));
    auto list = makeList();
    base::LogCapture log;
    next(list);
    // Of five entries, three are dropped with one error each: the 5 is no map, "b" has no
    // "vod_pic", and one has no "vod_id". "c" lacks just its name and stays, with an empty one.
    EXPECT_EQ(idsOf(list->items), (QStringList{"a", "c"}));
    EXPECT_EQ(list->items[1].name, "");
    EXPECT_EQ(log.messages(base::LogLevel::Error).size(), 3);
    EXPECT_EQ(list->category->page, 1);
    next(list);  // the same items again: nothing new, the end
    // The reply names no page, so the second load asks for 2 because the first was stored as 1.
    EXPECT_EQ(sites.calls()[1].args[1], Value(2));
    EXPECT_EQ(list->category->page, 2);
    EXPECT_FALSE(list->hasMore);
}

// An item with a "cate" map opens a category of its own, which takes its type id and name from the
// item and its style and filters from the map. A "cate" of another kind costs the item its
// sub-category but not its place in the list.
TEST_F(CategoryPagingTest, ItemsOpenTheirSubCategory) {
    sites.answer("s", "category", json(R"({"list": [
        {"vod_id": "i", "vod_name": "Item", "vod_pic": "", "cate": {"land": 1,
         "filter": [{"key": "k", "value": [{"n": "a", "v": "b"}]}]}},
        {"vod_id": "j", "vod_name": "J", "vod_pic": "", "cate": 3}]})"));
    base::LogCapture log;
    // Calls the step beneath the list loader, which returns the page's items instead of adding
    // them to a list.
    const auto result = runTask(loadVideoCategoryPage(sites.call(), makeList()->category));
    ASSERT_TRUE(result.items && result.items->size() == 2);
    const auto& sub = (*result.items)[0].subCategory;
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->typeId, "i");
    EXPECT_EQ(sub->name, "Item");
    EXPECT_EQ(sub->cardWidth, 220);
    EXPECT_EQ(sub->filterGroups.size(), 1u);
    EXPECT_FALSE((*result.items)[1].subCategory);
    EXPECT_EQ(log.messages(base::LogLevel::Error),
              QStringList{"sub-category of j: \"cate\" is not a map"});
    EXPECT_FALSE(result.filtersReplaced);
}

TEST_F(CategoryPagingTest, APageForACategoryTheListLeftIsDropped) {
    sites.answer("s", "category",
                 json(R"({"list": [{"vod_id": "old", "vod_name": "", "vod_pic": ""}]})"), 20);
    auto list = makeList();
    bool done = false;
    // The coroutine runs up to its first wait inside this call, so the request is out before the
    // category is swapped below. The lambda object is gone after this statement, hence parameters
    // instead of captures.
    auto step = [](SiteCall call, std::shared_ptr<CategoryItemList<VideoItem>> l,
                   bool* d) -> QCoro::Task<void> {
        co_await loadCategoryPage(call, l);
        *d = true;
    }(sites.call(), list, &done);
    // The new category has the same type id and name, so the loader must tell the two apart as
    // objects, not by their values.
    list->category = makeList()->category;  // the page started over while the site answered
    ASSERT_TRUE(waitUntil([&] { return done; }, "the step"));
    EXPECT_TRUE(list->items.empty());
    // The dropped page must not end paging for the category that took its place.
    EXPECT_TRUE(list->hasMore);
}

TEST(SearchPaging, PagesWhileBelowAKnownCount) {
    FakeSites sites;
    auto list = std::make_shared<SearchResultList<BookItem>>();
    list->site = makeSite("s");
    list->keyword = "kw";
    // Page 1 counts as already loaded, so the first request asks for page 2.
    list->page = 1;
    const auto reply = [](const char* ids, int page, std::optional<int> count) {
        ValueList items;
        for (const QString& id : QString::fromUtf8(ids).split(',', Qt::SkipEmptyParts))
            items.push_back(ValueMap{{"book_id", id}, {"book_name", id}, {"book_pic", ""}});
        ValueMap m{{"list", items}, {"page", page}};
        if (count) m.insert("pagecount", *count);
        return Value(m);
    };
    sites.answer("s", "search", reply("a,b", 2, 3));
    runTask(loadSearchResultPage(sites.call(), list));
    EXPECT_EQ(sites.calls()[0].args, (ValueList{"kw", false, 2}));
    EXPECT_TRUE(list->hasMore);
    EXPECT_EQ(list->page, 2);
    // Unlike category paging, where an absent count means going on until nothing new comes, a
    // search without a count stops after this page.
    sites.answer("s", "search", reply("c", 3, std::nullopt));  // no count: no more pages
    runTask(loadSearchResultPage(sites.call(), list));
    EXPECT_FALSE(list->hasMore);
    EXPECT_EQ(idsOf(list->items), (QStringList{"a", "b", "c"}));
    // Set by hand so that the check below shows this reply turning it off: page 4 of 9 would allow
    // more, but "a" is already listed.
    list->hasMore = true;
    sites.answer("s", "search", reply("a", 4, 9));  // nothing new
    runTask(loadSearchResultPage(sites.call(), list));
    EXPECT_FALSE(list->hasMore);
    list->hasMore = true;
    // A reply that is no map makes the loader return false; hasMore and page 4 stay as they were.
    sites.answer("s", "search", Value(7));  // a failed search changes nothing and says so
    EXPECT_FALSE(runTask(loadSearchResultPage(sites.call(), list)));
    EXPECT_TRUE(list->hasMore);
    EXPECT_EQ(list->page, 4);
}

// A site that answers page 1 with a page count of 3 to every request: the pages asked for move on
// and paging ends at the count, never asking for page 2 for ever.
TEST(SearchPaging, AReplyWhosePageStandsStillCountsAsThePageAskedFor) {
    FakeSites sites;
    auto list = std::make_shared<SearchResultList<VideoItem>>();
    list->site = makeSite("s");
    list->keyword = "kw";
    list->page = 1;
    // Gives each reply a new id; with a repeated one, paging would end for lack of new items and
    // the count would go untested.
    int n = 0;
    sites.answerWith("s", "search", [&n](const ValueList&) {
        const QString id = QString::number(++n);
        return Value(ValueMap{
            {"page", 1},
            {"pagecount", 3},
            {"list", ValueList{ValueMap{{"vod_id", id}, {"vod_name", id}, {"vod_pic", ""}}}}});
    });
    // The request asks for page 2 and the reply says 1, but 2 is stored, and 2 < 3 leaves more.
    // The next request asks for 3, which reaches the count.
    EXPECT_TRUE(runTask(loadSearchResultPage(sites.call(), list)));
    EXPECT_EQ(list->page, 2);
    EXPECT_TRUE(list->hasMore);
    EXPECT_TRUE(runTask(loadSearchResultPage(sites.call(), list)));
    EXPECT_EQ(list->page, 3);
    EXPECT_FALSE(list->hasMore);
    ASSERT_EQ(sites.calls().size(), 2u);
    EXPECT_EQ(sites.calls()[1].args, (ValueList{"kw", false, 3}));
}

TEST(PanPaths, ParentOfAPath) {
    // One trailing slash is ignored, then the path is cut after its last remaining slash: "/a/b/"
    // gives "/a/". With no slash left, as for "a", the parent is the root, while "a/b" stays
    // relative and gives "a/".
    const std::pair<const char*, const char*> kCases[] = {
        {"/a/b/", "/a/"}, {"/a/b", "/a/"}, {"/a/", "/"}, {"/a", "/"},
        {"/", "/"},       {"", "/"},       {"a", "/"},   {"a/b", "a/"},
    };
    for (const auto& [path, parent] : kCases) EXPECT_EQ(parentPanPath(path), parent) << path;
    EXPECT_TRUE(isPanRoot("") && isPanRoot("/"));
    EXPECT_FALSE(isPanRoot("/a"));
}

class PanBrowsingTest : public ::testing::Test {
protected:
    // A new source has no page loaded, so its first load asks for page 1.
    std::shared_ptr<PanListSource> sourceAt(const QString& path) {
        auto source = std::make_shared<PanListSource>();
        source->panPath.site = site;
        source->panPath.path = path;
        return source;
    }
    FakeSites sites;
    SitePtr site = makeSite("drive");
};

TEST_F(PanBrowsingTest, ASubDirectoryStartsWithItsParentEntry) {
    sites.answer("drive", "dir", json(R"({"list": [
        {"name": "f.mp4", "path": "/a/b/f.mp4", "type": "video", "size": 5, "remark": "r",
         "thumb": "t", "extra": {}}]})"));
    auto source = sourceAt("/a/b/");
    runTask(loadPanDirPage(sites.call(), source));
    EXPECT_EQ(sites.calls()[0].args, (ValueList{"/a/b/", 1}));
    ASSERT_EQ(source->files.size(), 2u);
    // The parent entry comes first and is added by the loader, not sent by the site; type -1 sets
    // it apart from the listed file.
    EXPECT_EQ(source->files[0].name, "..");
    EXPECT_EQ(source->files[0].path, "/a/");
    EXPECT_EQ(source->files[0].type, -1);
    const PanFile& f = source->files[1];
    EXPECT_EQ(f.path, "/a/b/f.mp4");
    EXPECT_EQ(f.type, 0);  // a text type counts as 0
    // The reply's size is the number 5, and just a text is taken over.
    EXPECT_EQ(f.size, "");
    EXPECT_EQ(f.remark, "r");
    EXPECT_FALSE(source->hasMore);  // no page and count: one page only
    EXPECT_FALSE(source->pendingLoad);

    auto root = sourceAt("/");
    runTask(loadPanDirPage(sites.call(), root));
    EXPECT_EQ(root->files.size(), 1u);  // the root has no ".."
}

TEST_F(PanBrowsingTest, PagesUntilTheCountAndStopsOnABadReply) {
    sites.answerWith("drive", "dir", [](const ValueList& args) {
        const int page = int(args[1].toInt());
        return Value(ValueMap{
            {"page", page},
            {"pagecount", 2},
            {"list", ValueList{ValueMap{{"name", QString::number(page)}, {"path", "/x"}}}}});
    });
    // An empty path is a root too, so there is no ".." entry, and the two files counted below are
    // one from each page.
    auto source = sourceAt("");
    runTask(loadPanDirPage(sites.call(), source));
    EXPECT_TRUE(source->hasMore);
    EXPECT_EQ(source->panPath.page, 1);
    runTask(loadPanDirPage(sites.call(), source));
    EXPECT_FALSE(source->hasMore);
    EXPECT_EQ(source->files.size(), 2u);

    base::LogCapture log;
    sites.answer("drive", "dir", json(R"({"list": [{"name": "n"}]})"));
    auto bad = sourceAt("");
    runTask(loadPanDirPage(sites.call(), bad));
    EXPECT_FALSE(bad->hasMore);
    // The two spaces after "dir" are right: the empty path stands between them.
    EXPECT_EQ(log.messages(base::LogLevel::Error),
              QStringList{"dir  of drive: a dir entry lacks a text \"name\" or \"path\""});
    // Without a drive nothing is asked.
    auto none = std::make_shared<PanListSource>();
    runTask(loadPanDirPage(sites.call(), none));
    // hasMore keeps its initial true, which shows that the loader returned before touching the
    // source.
    EXPECT_TRUE(none->hasMore);
}

TEST_F(PanBrowsingTest, ACancelledLoadEndsPagingAndItsLateAnswerIsDropped) {
    sites.answer("drive", "dir", json(R"({"page": 1, "pagecount": 3,
        "list": [{"name": "late", "path": "/late"}]})"),
                 30);
    auto source = sourceAt("/");
    bool done = false;
    // The load starts inside this call and stops at its first wait, so pendingLoad is already set
    // when the next lines cancel it.
    auto step = [](FakeSites& s, std::shared_ptr<PanListSource> src, bool* d) -> QCoro::Task<void> {
        co_await loadPanDirPage(s.call(), src);
        *d = true;
    }(sites, source, &done);
    ASSERT_TRUE(source->pendingLoad);
    source->pendingLoad->cancel();
    ASSERT_TRUE(waitUntil([&] { return done; }, "the cancelled step"));
    // Cancelling has to finish the waiting step by itself: it ends paging at once and adds no
    // file.
    EXPECT_FALSE(source->hasMore);
    EXPECT_TRUE(source->files.empty());
    // The site's answer still comes, and changes nothing.
    ASSERT_TRUE(waitUntil([&] { return sites.inFlight() == 0; }, "the site's answer"));
    // Gives anything the late answer queued a chance to run before the checks; without it they
    // could pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(source->files.empty());
    EXPECT_EQ(source->panPath.page, 0);
}

}  // namespace
}  // namespace quenlo::runtime::test
