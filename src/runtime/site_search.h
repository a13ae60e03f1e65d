#pragma once

// Multi-site search: one keyword on many sites at once, at most six searching at the same time.
// The search page starts a run (SearchRun) and one job per site (runSiteSearchTask); the jobs
// report into the page's state, which they hold weakly. UI worker only: every counter is changed
// on its loop.

#include "base/value_future.h"
#include "runtime/settings_access.h"
#include "runtime/site_call.h"
#include "runtime/site_records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace quenlo::runtime {

// What a site's search function gave, with its list-wide card hints.
template <class Item>
struct SiteSearchResult {
    std::vector<Item> items;
    std::int64_t page = 0;
    std::int64_t pageCount = -1;  // -1: not reported
    bool landscape = false;
    double ratio = -1;
    bool circle = false;
    double width = -1;
    double lratio = -1;
    std::int64_t titleLines = 1;
};

// Calls the site's "search" with [keyword, false, page] and parses the reply; none when the script
// is not loaded or anything fails (logged at error level).
QCoro::Task<std::optional<SiteSearchResult<VideoItem>>> searchSiteVideos(SiteCall call,
                                                                         SitePtr site,
                                                                         QString keyword,
                                                                         std::int64_t page);
QCoro::Task<std::optional<SiteSearchResult<BookItem>>> searchSiteBooks(SiteCall call, SitePtr site,
                                                                       QString keyword,
                                                                       std::int64_t page);

// The search of the item kind.
template <class Item>
QCoro::Task<std::optional<SiteSearchResult<Item>>> searchSiteFor(SiteCall call, SitePtr site,
                                                                 QString keyword,
                                                                 std::int64_t page) {
    if constexpr (std::is_same_v<Item, VideoItem>)
        return searchSiteVideos(std::move(call), std::move(site), std::move(keyword), page);
    else
        return searchSiteBooks(std::move(call), std::move(site), std::move(keyword), page);
}

// One site's results on the search page.
template <class Item>
struct SearchGroup {
    SitePtr site;
    bool hasMore = false;
    bool loadingMore = false;  // the page's own flag while it loads further pages
    QString keyword;
    std::vector<Item> items;
    double cardWidth = 0;
    double cardRatio = 0;
    std::int64_t titleLines = 1;
};

// Card width 220 (landscape) or 150 unless a positive width is given; ratio and lines as given.
template <class Item>
void setGroupCardHints(SearchGroup<Item>& group, bool landscape, double width, double ratio,
                       std::int64_t titleLines) {
    group.cardWidth = width > 0 ? width : (landscape ? 220 : 150);
    group.cardRatio = ratio;
    group.titleLines = titleLines;
}

// What the jobs of a run change on their page. `changed` (when set) is called after each change
// so that the page redraws.
template <class Item>
struct SearchPageState {
    std::vector<SearchGroup<Item>> groups;
    QString progressText;
    std::int64_t resultTick = 0;  // counts the shown groups' refreshes; -1: no site found anything
    bool holdUpdates = false;     // read: while set, new groups only mark pendingUpdates
    bool pendingUpdates = false;
    std::function<void()> changed;
};

// One search run, shared by its jobs. Its slot counter lets at most kMaxRunning jobs search at
// once; a job that finds no free slot waits without polling and is woken when a search ends, when
// the run is resumed or when it is cancelled. Cancel a run before dropping it while jobs wait.
class SearchRun {
public:
    static constexpr int kMaxRunning = 6;

    SearchRun(QString keyword, int total) : m_keyword(std::move(keyword)), m_total(total) {}
    SearchRun(const SearchRun&) = delete;
    SearchRun& operator=(const SearchRun&) = delete;

    const QString& keyword() const { return m_keyword; }
    int total() const { return m_total; }
    int done() const { return m_done; }
    int running() const { return m_running; }
    bool isCancelled() const { return m_cancelled; }
    bool isPaused() const { return m_paused; }

    // Ends the run: waiting jobs wake and end, running ones change nothing when they return.
    void cancel();
    // While paused no further job starts; resuming hands free slots to waiting jobs in order.
    void setPaused(bool paused);

    // True once the job holds a slot (running counts it); false when the run was cancelled.
    QCoro::Task<bool> acquireSlot();
    void releaseSlot();
    void countDone() { ++m_done; }

private:
    void grantSlots();

    QString m_keyword;
    int m_total;
    int m_done = 0;
    int m_running = 0;
    bool m_cancelled = false;
    bool m_paused = false;
    std::deque<base::ValuePromise> m_waiters;  // resolved true with a slot, false on cancel
};

// The job of one site: waits for a slot, searches page 1, counts the answer and reports it on the
// page (progress "done/total", "d:" in front for the last; a group for a non-empty result; the
// result tick). Ends without a trace on the page when the run is cancelled or the page is gone.
QCoro::Task<void> runSiteSearchTask(SiteCall call, std::shared_ptr<SearchRun> run, SitePtr site,
                                    std::weak_ptr<SearchPageState<VideoItem>> page);
QCoro::Task<void> runSiteSearchTask(SiteCall call, std::shared_ptr<SearchRun> run, SitePtr site,
                                    std::weak_ptr<SearchPageState<BookItem>> page);

// The sites of a run, in the section's order: its searchable sites or, when the search page was
// opened for some sites only ("ss"), the sites with those keys.
SiteList sitesToSearch(const SiteList& section, const std::optional<QStringList>& onlyKeys);

// Writes under `key` ("vsf", "rsf", "csf") the JSON list of the keys of the sites that are not
// searchable, in order.
QCoro::Task<void> saveSearchExclusions(SettingsAccess& settings, QString key, SiteList sites);
// saveSearchExclusions of the video sites under "vsf".
QCoro::Task<void> saveVideoSearchExclusions(SettingsAccess& settings, SiteList videoSites);

}  // namespace quenlo::runtime
