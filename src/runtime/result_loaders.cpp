/*
 * Asks site scripts for home pages, category pages, search results and drive folders, and turns
 * their loosely typed replies into the app's records. Each request goes through the SiteCall
 * passed in; the functions that use it directly log a failure and give back an empty or partial
 * result instead of throwing. The paging functions hold their list only weakly while the site
 * answers, then lock it again and drop the page if the list has gone or moved on to something
 * else. Their shared state is the list itself: its page position, its items and hasMore, which
 * tells whether to ask again.
 */
#include "runtime/result_loaders.h"

#include "base/app_log.h"
#include "runtime/site_search.h"

namespace quenlo::runtime {

using base::Value;
using base::ValueList;
using base::ValueMap;

namespace {

// Argument lists are built outside the coroutines: g++ 12 rejects initializer lists inside them.
ValueList homeArgs() {
    return ValueList{true};
}

// category.page is the page loaded last, so the request is for the one after it. With page 2 and
// no filter chosen the script gets the type id, 3, false and an empty map; the flag says whether
// the map holds a choice.
ValueList categoryArgs(const SiteCategory& category) {
    return ValueList{category.typeId, category.page + 1, !category.selectedValues.empty(),
                     Value(category.selectedValues)};
}

ValueList dirArgs(const QString& path, std::int64_t page) {
    return ValueList{path, page};
}

ValueList fileArgs(const QString& path) {
    return ValueList{path};
}

// Call this only inside a catch block: the text after the colon describes the exception being
// handled.
void logFailure(const QString& what) {
    base::logError(what + QStringLiteral(": ") + base::describeCurrentException());
}

// Appends the categories of a home reply; throws on a reply or entry of the wrong shape, keeping
// what was appended before.
void appendHomeCategories(std::vector<SiteCategory>& out, const Value& reply, const SitePtr& site) {
    const ValueMap map = decodeReplyMap(reply);
    const Value& classes = map.at(QStringLiteral("class"));
    if (!classes.isList()) throw SiteResultError(QStringLiteral("home \"class\" is not a list"));
    const Value& filters = map.at(QStringLiteral("filters"));
    for (const Value& entry : classes.toList()) {
        if (!entry.isMap()) throw SiteResultError(QStringLiteral("a home class is not a map"));
        std::optional<SiteCategory> category =
            buildCategoryRecord(entry.toMap(), site, QString(), QString());
        // An entry that gives no record is skipped, and so is one equal to a category already in
        // the list; the first occurrence keeps its place.
        if (!category || std::find(out.begin(), out.end(), *category) != out.end()) continue;
        if (filters.isMap()) {
            if (const Value* groups = filters.toMap().find(category->typeId)) {
                try {
                    setCategoryFilters(*category, *groups);
                } catch (...) {
                    logFailure(QStringLiteral("filters of %1").arg(category->typeId));
                    // Bad filters cost only the filters. The groups are cleared so that a
                    // half-read set does not stay, and the category itself is still added.
                    category->filterGroups.clear();
                }
            }
        }
        out.push_back(std::move(*category));
    }
}

template <class Item>
CategoryPageResult<Item> readCategoryReply(const Value& reply, SiteCategory& category) {
    // If this throws, the category is unchanged, so the same page is asked for next time. The page
    // numbers are written only after the entries have been read.
    const ValueMap map = decodeReplyMap(reply);
    // A reply without "page" answered the page that was asked for: taking 0 would ask for page 1
    // again and again.
    const std::int64_t page = readIntOr(map, QStringLiteral("page"), category.page + 1);
    // -1 means that the site did not give a page count; nextCategoryPage then relies on the items
    // to tell when to stop.
    const std::int64_t pageCount = readIntOr(map, QStringLiteral("pagecount"), -1);
    const Value& list = map.at(QStringLiteral("list"));
    std::vector<Item> items;
    if (list.isList()) {
        for (const Value& entry : list.toList()) {
            // One unusable entry costs that entry only, not the page.
            Item item;
            try {
                if (!entry.isMap())
                    throw SiteResultError(QStringLiteral("a list entry is not a map"));
                item = parseSiteItem<Item>(entry.toMap(), category.site, category.circle,
                                           category.ratio, false, category.radius);
                // Thrown inside the try on purpose: an item without an id takes the same path as
                // one that cannot be parsed, which is to log it and go on with the next entry.
                if (item.id.isEmpty()) throw SiteResultError(QStringLiteral("an item has no id"));
            } catch (...) {
                logFailure(QStringLiteral("an item of category %1").arg(category.typeId));
                continue;
            }
            if (const Value* cate = entry.toMap().find(QStringLiteral("cate"))) {
                try {
                    if (!cate->isMap())
                        throw SiteResultError(QStringLiteral("\"cate\" is not a map"));
                    item.subCategory =
                        buildCategoryRecord(cate->toMap(), category.site, item.id, item.name);
                    if (item.subCategory) applyFilterList(*item.subCategory, cate->toMap());
                } catch (...) {
                    logFailure(QStringLiteral("sub-category of %1").arg(item.id));
                    // The item itself is good, so it stays in the list and loses only its
                    // sub-category.
                    item.subCategory.reset();
                }
            }
            items.push_back(std::move(item));
        }
    }
    category.page = page;
    category.pageCount = pageCount;
    CategoryPageResult<Item> result;
    result.items = std::move(items);
    if (const Value* filter = map.find(QStringLiteral("filter"))) {
        try {
            setCategoryFilters(category, *filter);
            // Set after setCategoryFilters has returned, so filters that fail to parse do not make
            // the list refresh its filter display.
            result.filtersReplaced = true;
        } catch (...) {
            logFailure(QStringLiteral("filters of %1").arg(category.typeId));
        }
    }
    return result;
}

template <class Item>
QCoro::Task<CategoryPageResult<Item>> loadCategoryPageOf(SiteCall call,
                                                         std::shared_ptr<SiteCategory> category) {
    try {
        const std::optional<Value> reply =
            co_await call(category->site, QStringLiteral("category"), categoryArgs(*category));
        // A site without an answer and a failed call both give the default result. Neither changes
        // the category's page, so the position is not lost.
        if (!reply) co_return CategoryPageResult<Item>{};
        co_return readCategoryReply<Item>(*reply, *category);
    } catch (...) {
        logFailure(QStringLiteral("category %1").arg(category->typeId));
        co_return CategoryPageResult<Item>{};
    }
}

template <class Item>
QCoro::Task<bool> nextCategoryPage(SiteCall call, std::weak_ptr<CategoryItemList<Item>> weak) {
    std::shared_ptr<SiteCategory> category;
    // The list is locked only for this statement. Holding it across the wait would keep a closed
    // list alive until the site answered. The category is held strongly because the reply is
    // written into it.
    if (auto list = weak.lock()) category = list->category;
    if (!category) co_return true;
    const CategoryPageResult<Item> result =
        co_await loadCategoryPageOf<Item>(std::move(call), category);
    const auto list = weak.lock();
    // Gone, or started over on another category while the site answered: the page is stale.
    if (!list || list->category != category) co_return true;
    // Page 5 of 5 ends the paging. With a count of -1 there is no known last page, and only the
    // next check can end it.
    list->hasMore = !(category->pageCount != -1 && category->pageCount == category->page);
    // The page count alone cannot be relied on, as it may be absent or wrong. A load without
    // items, or a false from appendNewItems, therefore ends the paging too.
    if (!result.items || !appendNewItems(list->items, *result.items)) list->hasMore = false;
    // A counter, not the clock: two replies within one millisecond would give one token.
    if (result.filtersReplaced) ++list->filterRefresh;
    co_return true;
}

template <class Item>
QCoro::Task<bool> nextSearchPage(SiteCall call, std::weak_ptr<SearchResultList<Item>> weak) {
    SitePtr site;
    QString keyword;
    std::int64_t page = 0;
    // Site, keyword and page are copied so that the wait needs no hold on the list, and so that
    // the first two can be compared afterwards. If either has changed, the results belong to an
    // earlier search and are dropped.
    if (auto list = weak.lock()) {
        site = list->site;
        keyword = list->keyword;
        page = list->page;
    }
    if (!site) co_return true;
    const auto result = co_await searchSiteFor<Item>(std::move(call), site, keyword, page + 1);
    const auto list = weak.lock();
    if (!list || list->site != site || list->keyword != keyword) co_return true;
    // The only false of this function: the search gave no result. The page and hasMore are left
    // alone, so the next call asks for the same page again.
    if (!result) co_return false;
    // A reply whose page does not move on (a site that answers page 1 to every request) counts
    // as the page that was asked for, so paging ends at the page count instead of asking for the
    // same page again for ever.
    const std::int64_t asked = page + 1;
    // With page 3 loaded and a site that always answers page 1, the list moves to 4. With a page
    // count of 5 there is then one more request, after which 5 < 5 is false and paging stops.
    list->page = result->page > page ? result->page : asked;
    list->hasMore = list->page < result->pageCount;
    if (!appendNewItems(list->items, result->items)) list->hasMore = false;
    co_return true;
}

PanDirPage readDirReply(const Value& reply, const SitePtr& site, const QString& path) {
    const ValueMap map = decodeReplyMap(reply);
    PanDirPage out;
    out.site = site;
    out.path = path;
    // When a reply gives neither number both become 0, and applyPanPage takes the equal values to
    // mean that this was the last page.
    out.page = readIntOr(map, QStringLiteral("page"), 0);
    out.pageCount = readIntOr(map, QStringLiteral("pagecount"), 0);
    const Value& list = map.at(QStringLiteral("list"));
    if (!list.isList()) throw SiteResultError(QStringLiteral("dir \"list\" is not a list"));
    for (const Value& entry : list.toList()) {
        const Value& name = entry[QStringLiteral("name")];
        const Value& entryPath = entry[QStringLiteral("path")];
        // Stricter than the category reader: one bad entry rejects the whole folder page, and
        // loadPanDirectory then reports it as no page.
        if (!name.isText() || !entryPath.isText())
            throw SiteResultError(QStringLiteral("a dir entry lacks a text \"name\" or \"path\""));
        PanFile file;
        file.site = site;
        file.name = name.toText();
        file.path = entryPath.toText();
        file.type = entry[QStringLiteral("type")].intOr(0);
        file.size = entry[QStringLiteral("size")].textOr(QString());
        file.remark = entry[QStringLiteral("remark")].textOr(QString());
        out.entries.push_back(std::move(file));
    }
    return out;
}

}  // namespace

QCoro::Task<std::vector<SiteCategory>> loadSiteHome(SiteCall call, SitePtr site) {
    std::vector<SiteCategory> categories;
    try {
        const std::optional<Value> reply = co_await call(site, QStringLiteral("home"), homeArgs());
        if (reply) appendHomeCategories(categories, *reply, site);
    } catch (...) {
        logFailure(QStringLiteral("home of %1").arg(site->key));
    }
    // Runs after a failure too, so the site's stored categories are replaced by whatever was read
    // before the error, possibly nothing. The site must not be null.
    setHomeCategories(*site, categories);
    co_return categories;
}

QCoro::Task<void> loadHomeInto(SiteCall call, std::weak_ptr<HomeLoadState> holder, SitePtr site) {
    // The first notification shows the loading state with the old categories gone. The lock ends
    // with this block, so the holder may be destroyed while the site is answering.
    if (auto state = holder.lock()) {
        state->status = HomeLoadState::Status::Loading;
        state->categories.clear();
        if (state->changed) state->changed();
    }
    std::vector<SiteCategory> categories = co_await loadSiteHome(std::move(call), site);
    const auto state = holder.lock();
    if (!state) co_return;
    // The status depends on the categories alone. A reply that broke off after some good entries
    // counts as loaded, and a site that answered without a usable category counts as failed.
    state->status =
        categories.empty() ? HomeLoadState::Status::Failed : HomeLoadState::Status::Loaded;
    state->categories = std::move(categories);
    if (state->changed) state->changed();
}

// A plain function that hands on the template's task. The arguments are moved into that
// coroutine's frame, which keeps them alive while it waits.
QCoro::Task<CategoryPageResult<VideoItem>> loadVideoCategoryPage(
    SiteCall call, std::shared_ptr<SiteCategory> category) {
    return loadCategoryPageOf<VideoItem>(std::move(call), std::move(category));
}

QCoro::Task<CategoryPageResult<BookItem>> loadBookCategoryPage(
    SiteCall call, std::shared_ptr<SiteCategory> category) {
    return loadCategoryPageOf<BookItem>(std::move(call), std::move(category));
}

QCoro::Task<bool> loadCategoryPage(SiteCall call, std::weak_ptr<CategoryItemList<VideoItem>> list) {
    return nextCategoryPage<VideoItem>(std::move(call), std::move(list));
}

QCoro::Task<bool> loadCategoryPage(SiteCall call, std::weak_ptr<CategoryItemList<BookItem>> list) {
    return nextCategoryPage<BookItem>(std::move(call), std::move(list));
}

QCoro::Task<bool> loadSearchResultPage(SiteCall call,
                                       std::weak_ptr<SearchResultList<VideoItem>> list) {
    return nextSearchPage<VideoItem>(std::move(call), std::move(list));
}

QCoro::Task<bool> loadSearchResultPage(SiteCall call,
                                       std::weak_ptr<SearchResultList<BookItem>> list) {
    return nextSearchPage<BookItem>(std::move(call), std::move(list));
}

QCoro::Task<std::optional<PanDirPage>> loadPanDirectory(SiteCall call, SitePtr site,
                                                        std::int64_t page, QString path) {
    try {
        const std::optional<Value> reply =
            co_await call(site, QStringLiteral("dir"), dirArgs(path, page));
        // No reply and a failed read both give nullopt, which applyPanPage takes as the end of the
        // folder.
        if (!reply) co_return std::nullopt;
        co_return readDirReply(*reply, site, path);
    } catch (...) {
        logFailure(QStringLiteral("dir %1 of %2").arg(path, site->key));
        co_return std::nullopt;
    }
}

QCoro::Task<ValueMap> callSiteFile(SiteCall call, SitePtr site, QString path) {
    try {
        const std::optional<Value> reply =
            co_await call(site, QStringLiteral("file"), fileArgs(path));
        if (reply) co_return decodeReplyMap(*reply);
    } catch (...) {
        logFailure(QStringLiteral("file %1 of %2").arg(path, siteKeyOf(site)));
    }
    // An empty map stands for no reply and for a failure alike; the caller can't tell them apart
    // except through the log.
    co_return ValueMap();
}

bool isPanRoot(const QString& path) {
    return path.isEmpty() || path == QLatin1String("/");
}

// The result keeps its trailing slash: "/a/b/" becomes "/a/b" and then "/a/". Both "/a" and a name
// without a slash give "/", and so does "/" itself.
QString parentPanPath(const QString& path) {
    QString rest = path;
    if (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
    const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral("/");
    return rest.left(slash + 1);
}

void applyPanPage(PanListSource& source, const std::optional<PanDirPage>& page) {
    if (!page) {
        source.hasMore = false;
        return;
    }
    // panPath describes the newest page, so its entries are replaced, while files collects the
    // rows of all pages and is only appended to.
    source.panPath.site = page->site;
    source.panPath.entries = page->entries;
    source.panPath.page = page->page;
    source.panPath.pageCount = page->pageCount;
    source.panPath.path = page->path;
    // As with categories, -1 means that the page count is unknown, so paging goes on; otherwise it
    // ends when the page equals the count.
    source.hasMore = !(page->pageCount != -1 && page->page == page->pageCount);
    source.files.insert(source.files.end(), page->entries.begin(), page->entries.end());
}

QCoro::Task<bool> loadPanDirPage(SiteCall call, std::weak_ptr<PanListSource> weak) {
    SitePtr site;
    QString path;
    std::int64_t next = 0;
    std::shared_ptr<CancelableLoad<PanDirPage>> load;
    if (auto source = weak.lock()) {
        site = source->panPath.site;
        path = source->panPath.path;
        next = source->panPath.page + 1;
        if (site) {
            load = CancelableLoad<PanDirPage>::start(
                loadPanDirectory(std::move(call), site, next, path));
            // The stored pointer identifies the current load. Whoever starts another load for this
            // source puts its own pointer here, and this coroutine sees the difference after its
            // wait.
            source->pendingLoad = load;
        }
    }
    if (!load) co_return true;
    const std::optional<PanDirPage> page = co_await awaitCancelable(load);
    const auto source = weak.lock();
    // Gone, or another load has taken this one's place: nothing here is this load's to change.
    if (!source || source->pendingLoad != load) co_return true;
    // The row for going up is added once, at the top of a folder's first page, and before the page
    // is applied so that it comes first. For "/a/b/" it leads to "/a/". It is added even when the
    // load failed, so the user can still leave the folder. The type -1 sets it apart.
    if (!isPanRoot(path) && next <= 1 && source->files.empty()) {
        PanFile parent;
        parent.site = site;
        parent.name = QStringLiteral("..");
        parent.path = parentPanPath(path);
        parent.type = -1;
        source->files.push_back(std::move(parent));
    }
    applyPanPage(*source, page);
    // Cleared only after the check above has shown that this load is still the current one;
    // otherwise it would drop the pointer of a newer load.
    source->pendingLoad.reset();
    co_return true;
}

}  // namespace quenlo::runtime
