/*
 * Fills a record store with the saved records whose sites are loaded, each carrying an item that
 * cards can show. Site names are set first, then the rows are read from the database, joined with
 * their sites and put into the store in one step. Listeners are told last, when the new list is in
 * place.
 */
#include "pages/browse/record_lists.h"

#include "base/app_log.h"

namespace quenlo::pages::browse {

namespace {

template <class Item>
Item itemOfRecord(const app::HistoryRecord& record, runtime::SitePtr site) {
    Item item;
    item.id = record.vid;
    item.name = record.name;
    item.site = std::move(site);
    item.pic = record.pic;
    item.pict = record.pict;
    // Only the number 1 makes the cover circular. Where the record holds no number for ratio or
    // radius, 0.7 and 5 stand in.
    item.circle = record.extra.at(QStringLiteral("cc")).intOr(0) == 1;
    item.ratio = record.extra.at(QStringLiteral("rt")).numberOr(0.7);
    item.radius = record.extra.at(QStringLiteral("rd")).numberOr(5);
    return item;
}

}  // namespace

runtime::VideoItem videoItemOfRecord(const app::HistoryRecord& record, runtime::SitePtr site) {
    return itemOfRecord<runtime::VideoItem>(record, std::move(site));
}

runtime::BookItem bookItemOfRecord(const app::HistoryRecord& record, runtime::SitePtr site) {
    return itemOfRecord<runtime::BookItem>(record, std::move(site));
}

// The sites are taken by value because the coroutine uses them again after it has waited for the
// database. The store is only referenced and has to outlive the task.
QCoro::Task<void> loadRecordsForSites(app::RecordStore& store, runtime::SiteList sites,
                                      std::optional<app::BookType> kind) {
    // Every site's name, not only those of the records read now: a record first saved later,
    // of a site that had none, shows its site's name at once.
    store.siteNames().clear();
    for (const runtime::SitePtr& site : sites)
        if (!store.siteNames().contains(site->key))  // the first site of a key, as records join
            store.siteNames().insert(site->key, site->name);
    std::vector<app::HistoryRecordPtr> rows;
    // A failed read is logged and goes no further: rows stays empty, so the store ends up with an
    // empty list and its listeners are still told.
    try {
        rows = co_await app::loadHistoryRecords(store.database(), store.tableName());
    } catch (...) {
        base::logError(QStringLiteral("records of %1: %2")
                           .arg(store.tableName(), base::describeCurrentException()));
    }
    std::vector<app::HistoryRecordPtr> shown;
    for (app::HistoryRecordPtr& record : rows) {
        const runtime::SitePtr site = runtime::findSite(sites, record->site);
        if (!site) continue;
        // Only whether a kind is given counts here: any kind makes book items, none makes video
        // items.
        if (kind)
            record->item = bookItemOfRecord(*record, site);
        else
            record->item = videoItemOfRecord(*record, site);
        record->siteName = site->name;
        shown.push_back(std::move(record));
    }
    store.replaceRecords(std::move(shown));
    store.notifyStoreChanged();
}

}  // namespace quenlo::pages::browse
