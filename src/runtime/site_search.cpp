#include "runtime/site_search.h"

#include "base/app_log.h"
#include "base/json.h"

#include <algorithm>

namespace quenlo::runtime {

using base::Value;
using base::ValueList;
using base::ValueMap;

namespace {

// Built outside the coroutines: g++ 12 rejects initializer lists inside them.
ValueList searchArgs(const QString& keyword, std::int64_t page) {
    return ValueList{keyword, false, page};
}

template <class Item>
SiteSearchResult<Item> parseSearchReply(const Value& reply, const SitePtr& site) {
    const ValueMap map = decodeReplyMap(reply);
    SiteSearchResult<Item> r;
    r.page = readIntOr(map, QStringLiteral("page"), 0);
    r.pageCount = readIntOr(map, QStringLiteral("pagecount"), -1);
    r.landscape = readIntOr(map, QStringLiteral("land"), 0) == 1;
    r.ratio = readNumberOr(map, QStringLiteral("ratio"), -1);
    r.circle = readIntOr(map, QStringLiteral("circle"), 0) == 1;
    r.width = readNumberOr(map, QStringLiteral("width"), -1);
    r.lratio = readNumberOr(map, QStringLiteral("lratio"), -1);
    r.titleLines = readIntOr(map, QStringLiteral("tline"), 1);
    const double radius = readNumberOr(map, QStringLiteral("radius"), -1);
    const Value& list = map.at(QStringLiteral("list"));
    if (list.isList()) {
        for (const Value& entry : list.toList()) {
            if (!entry.isMap())
                throw SiteResultError(QStringLiteral("a search result entry is not an object"));
            r.items.push_back(
                parseSiteItem<Item>(entry.toMap(), site, r.circle, r.ratio, r.landscape, radius));
        }
    }
    return r;
}

template <class Item>
QCoro::Task<std::optional<SiteSearchResult<Item>>> searchSite(SiteCall call, SitePtr site,
                                                              QString keyword, std::int64_t page) {
    try {
        const std::optional<Value> reply =
            co_await call(site, QStringLiteral("search"), searchArgs(keyword, page));
        if (!reply) co_return std::nullopt;
        co_return parseSearchReply<Item>(*reply, site);
    } catch (...) {
        base::logError(QStringLiteral("search on %1: ").arg(site->key) +
                       base::describeCurrentException());
        co_return std::nullopt;
    }
}

// Gives the slot back when the job ends, however it ends.
struct SlotHold {
    std::shared_ptr<SearchRun> run;
    ~SlotHold() {
        if (run) run->releaseSlot();
    }
};

template <class Item>
QCoro::Task<void> runSearchJob(SiteCall call, std::shared_ptr<SearchRun> run, SitePtr site,
                               std::weak_ptr<SearchPageState<Item>> page) {
    const bool granted = co_await run->acquireSlot();
    SlotHold hold{granted ? run : nullptr};
    if (!granted || run->isCancelled()) {
        base::logDebug(QStringLiteral("cancel ") + site->key);
        co_return;
    }
    const std::optional<SiteSearchResult<Item>> result =
        co_await searchSiteFor<Item>(call, site, run->keyword(), 1);
    run->countDone();
    if (run->isCancelled()) co_return;
    const std::shared_ptr<SearchPageState<Item>> state = page.lock();
    if (!state) co_return;

    const bool last = run->done() == run->total();
    state->progressText = QStringLiteral("%1%2/%3")
                              .arg(last ? QStringLiteral("d:") : QString())
                              .arg(run->done())
                              .arg(run->total());
    if (result && !result->items.empty()) {
        SearchGroup<Item> group;
        group.site = site;
        group.hasMore = result->page < result->pageCount;
        group.keyword = run->keyword();
        group.items = result->items;
        setGroupCardHints(group, result->landscape, result->width, result->lratio,
                          result->titleLines);
        state->groups.push_back(std::move(group));
        // A counter, not the clock: two groups landing in the same millisecond each give a new
        // value, so the page rebuilds for both.
        if (!state->holdUpdates)
            state->resultTick = std::max<std::int64_t>(state->resultTick, 0) + 1;
        else
            state->pendingUpdates = true;
    }
    if (last && state->groups.empty()) state->resultTick = -1;
    if (state->changed) state->changed();
}

}  // namespace

QCoro::Task<std::optional<SiteSearchResult<VideoItem>>> searchSiteVideos(SiteCall call,
                                                                         SitePtr site,
                                                                         QString keyword,
                                                                         std::int64_t page) {
    return searchSite<VideoItem>(std::move(call), std::move(site), std::move(keyword), page);
}

QCoro::Task<std::optional<SiteSearchResult<BookItem>>> searchSiteBooks(SiteCall call, SitePtr site,
                                                                       QString keyword,
                                                                       std::int64_t page) {
    return searchSite<BookItem>(std::move(call), std::move(site), std::move(keyword), page);
}

void SearchRun::cancel() {
    m_cancelled = true;
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (const base::ValuePromise& w : waiters) w.resolve(false);
}

void SearchRun::setPaused(bool paused) {
    m_paused = paused;
    grantSlots();
}

QCoro::Task<bool> SearchRun::acquireSlot() {
    if (m_cancelled) co_return false;
    if (!m_paused && m_running < kMaxRunning && m_waiters.empty()) {
        ++m_running;
        co_return true;
    }
    base::ValuePromise waiter;
    m_waiters.push_back(waiter);
    const base::ValueFuture woken = waiter.future();
    // Resumed from the event loop, never inside the call that granted the slot.
    const Value granted = co_await woken;
    co_return granted.boolOr(false);
}

void SearchRun::releaseSlot() {
    Q_ASSERT(m_running > 0);
    --m_running;
    grantSlots();
}

void SearchRun::grantSlots() {
    // A slot handed over is counted at once, so no later job can take it first.
    while (!m_cancelled && !m_paused && m_running < kMaxRunning && !m_waiters.empty()) {
        ++m_running;
        const base::ValuePromise next = m_waiters.front();
        m_waiters.pop_front();
        next.resolve(true);
    }
}

QCoro::Task<void> runSiteSearchTask(SiteCall call, std::shared_ptr<SearchRun> run, SitePtr site,
                                    std::weak_ptr<SearchPageState<VideoItem>> page) {
    return runSearchJob<VideoItem>(std::move(call), std::move(run), std::move(site),
                                   std::move(page));
}

QCoro::Task<void> runSiteSearchTask(SiteCall call, std::shared_ptr<SearchRun> run, SitePtr site,
                                    std::weak_ptr<SearchPageState<BookItem>> page) {
    return runSearchJob<BookItem>(std::move(call), std::move(run), std::move(site),
                                  std::move(page));
}

SiteList sitesToSearch(const SiteList& section, const std::optional<QStringList>& onlyKeys) {
    SiteList out;
    for (const SitePtr& site : section)
        if (onlyKeys ? onlyKeys->contains(site->key) : site->searchable) out.push_back(site);
    return out;
}

QCoro::Task<void> saveSearchExclusions(SettingsAccess& settings, QString key, SiteList sites) {
    ValueList keys;
    for (const SitePtr& site : sites)
        if (!site->searchable) keys.push_back(site->key);
    co_await settings.writeText(std::move(key), base::toJsonText(Value(std::move(keys))));
}

QCoro::Task<void> saveVideoSearchExclusions(SettingsAccess& settings, SiteList videoSites) {
    return saveSearchExclusions(settings, QStringLiteral("vsf"), std::move(videoSites));
}

}  // namespace quenlo::runtime
