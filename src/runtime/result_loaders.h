#pragma once

// The loaders that turn the replies of a site's "home", "category" and "dir" into the records
// that the browse pages show, and the next-page steps of their paged lists with their paging
// rules. Every loader catches its own failures, logs them at error level and gives its empty
// result. The lists are the pages' own: a step holds its list weakly and leaves it alone when
// it has gone by the time the site answers. UI worker only.

#include "runtime/cancelable_load.h"
#include "runtime/site_call.h"
#include "runtime/site_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenlo::runtime {

// The categories of the site's home, in order, duplicates and unusable entries left out; the
// site keeps copies of them. Empty when the script does not load or the reply is unusable.
QCoro::Task<std::vector<SiteCategory>> loadSiteHome(SiteCall call, SitePtr site);

// A home page's category load as the page shows it.
struct HomeLoadState {
    enum class Status { Loading, Failed, Loaded };
    Status status = Status::Loading;
    std::vector<SiteCategory> categories;
    std::function<void()> changed;  // called after each change, when set
};
// Sets the holder to loading, loads the site's home and sets the categories, or the failed state
// when there are none.
QCoro::Task<void> loadHomeInto(SiteCall call, std::weak_ptr<HomeLoadState> holder, SitePtr site);

// One page of a category: the items (none on failure) and whether the reply replaced the
// category's filter groups.
template <class Item>
struct CategoryPageResult {
    std::optional<std::vector<Item>> items;
    bool filtersReplaced = false;
};

// Calls "category" with [type id, page + 1, whether a filter value is selected, the selected
// values] and stores the reply's page and page count in the category.
QCoro::Task<CategoryPageResult<VideoItem>> loadVideoCategoryPage(
    SiteCall call, std::shared_ptr<SiteCategory> category);
QCoro::Task<CategoryPageResult<BookItem>> loadBookCategoryPage(
    SiteCall call, std::shared_ptr<SiteCategory> category);

// The paged item list of one category.
template <class Item>
struct CategoryItemList {
    std::shared_ptr<SiteCategory> category;
    bool hasMore = true;
    std::vector<Item> items;
    std::int64_t filterRefresh = 0;  // counts the replies that replaced the filter groups
};
// Loads the list's next page: paging stops when a known page count is reached, when a page fails
// or when it adds no new item. Always true.
QCoro::Task<bool> loadCategoryPage(SiteCall call, std::weak_ptr<CategoryItemList<VideoItem>> list);
QCoro::Task<bool> loadCategoryPage(SiteCall call, std::weak_ptr<CategoryItemList<BookItem>> list);

// The paged result list of one site on the search page.
template <class Item>
struct SearchResultList {
    SitePtr site;
    QString keyword;
    std::int64_t page = 0;
    bool hasMore = true;
    std::vector<Item> items;
};
// Searches the list's next page: paging goes on only while the page is below a known page count
// and the page adds new items. A reply whose page does not move past the list's counts as the
// page asked for. A failed search changes nothing and gives false (the list's view then offers a
// retry instead of asking again); otherwise true, also when the list has gone or moved on.
QCoro::Task<bool> loadSearchResultPage(SiteCall call,
                                       std::weak_ptr<SearchResultList<VideoItem>> list);
QCoro::Task<bool> loadSearchResultPage(SiteCall call,
                                       std::weak_ptr<SearchResultList<BookItem>> list);

// One entry of a cloud-drive directory; type -1 marks the parent entry "..".
struct PanFile {
    SitePtr site;
    QString name;
    QString path;
    std::int64_t type = 0;
    QString size;
    QString remark;
};

struct PanDirPage {
    SitePtr site;
    QString path;
    std::int64_t page = 0;
    std::int64_t pageCount = 0;
    std::vector<PanFile> entries;
};

// Calls "dir" with [path, page]; none when the script does not load or the reply is unusable.
QCoro::Task<std::optional<PanDirPage>> loadPanDirectory(SiteCall call, SitePtr site,
                                                        std::int64_t page, QString path);

// The reply map of the drive's "file" called with [path]: empty when the script is not loaded,
// the reply is not a map (or a JSON text of one) or anything fails (logged at error level).
QCoro::Task<base::ValueMap> callSiteFile(SiteCall call, SitePtr site, QString path);

struct PanPath {
    SitePtr site;  // null: no drive chosen
    QString path;
    std::int64_t page = 0;
    std::int64_t pageCount = -1;  // -1: unknown
    std::vector<PanFile> entries;
};

// What the cloud-drive browser shows of one directory.
struct PanListSource {
    std::vector<PanFile> files;
    bool hasMore = true;
    std::shared_ptr<CancelableLoad<PanDirPage>> pendingLoad;
    PanPath panPath;
};

// True for "" and "/".
bool isPanRoot(const QString& path);
// The parent folder with its trailing "/": one trailing "/" is dropped, then the path is cut
// after its last "/" ("/a/b/" and "/a/b" give "/a/"); "/" when no "/" is left.
QString parentPanPath(const QString& path);
// None ends paging; a page moves the path on and appends its entries.
void applyPanPage(PanListSource& source, const std::optional<PanDirPage>& page);
// Loads the next page of the directory as the pending load (a cancelled load ends paging); a
// sub-directory's first page starts with the entry "..". Always true.
QCoro::Task<bool> loadPanDirPage(SiteCall call, std::weak_ptr<PanListSource> source);

}  // namespace quenlo::runtime
