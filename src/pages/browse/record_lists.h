#pragma once

// Fills a record store from its table with the records of the given sites, each joined to the
// video or book item it stands for; records of other sites stay in the table but not in the
// list. UI worker only.

#include "app/app_enums.h"
#include "app/record_store.h"
#include "runtime/site_records.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quenlo::pages::browse {

// The item a record stands for: id from vid, name, pictures, and the card hints of its extra
// map ("cc" circle, "rt" ratio 0.7 by default, "rd" radius 5 by default).
runtime::VideoItem videoItemOfRecord(const app::HistoryRecord& record, runtime::SitePtr site);
runtime::BookItem bookItemOfRecord(const app::HistoryRecord& record, runtime::SitePtr site);

// No kind: video records with video items. A failed table read is logged and leaves the store
// empty.
QCoro::Task<void> loadRecordsForSites(app::RecordStore& store, runtime::SiteList sites,
                                      std::optional<app::BookType> kind);

}  // namespace quenlo::pages::browse
