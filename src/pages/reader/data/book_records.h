#pragma once

// The read record of the book a detail page shows: found or made when the chapter lists are
// shown, its choice restored, changed by the chapter choice and the readers' positions, and
// removed on leaving when the visit made it and no chapter was opened. The records live in the
// store of the book's kind (`read_records` for novels and audio books, `comic_records` for
// comics). The detail page and the readers' tests use this; it knows no widget. UI worker.

#include "app/app_enums.h"
#include "app/event_channel.h"
#include "app/record_store.h"
#include "app/value_records.h"
#include "runtime/site_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <utility>
#include <vector>

namespace quenlo::pages::reader {

// The named chapter lists (volumes) of a book in the site's order; each list in stored order.
using ChapterLists = std::vector<std::pair<QString, std::vector<app::VodEpisode>>>;

// The list of that name, or null.
const std::vector<app::VodEpisode>* findChapterList(const ChapterLists& lists, const QString& flag);
// The list in the order shown: reversed when sort is set.
std::vector<app::VodEpisode> displayedChapters(const std::vector<app::VodEpisode>& list, bool sort);

// The store's record of the book (by site key and id), else a new one not yet in the store; in
// both cases pic and pict come from the book and "cc", "rt", "rd" from its card hints.
app::HistoryRecordPtr findOrCreateReadRecord(app::RecordStore& store,
                                             const runtime::BookItem& book);

// The choice a record restores: a flag that names no list gives the first list, an index outside
// that list (in the order shown) gives 0; "flag", "pIdx" and "urlName" are written back. False,
// and nothing written, without chapter lists.
bool restoreReadChoice(app::HistoryRecord& record, const ChapterLists& lists);

// What the chapter panel starts from: the record's "flag" (""), "pIdx" (0), "wide" (false) and
// "sort" (false); a value of another type gives the default.
struct ChapterPanelStart {
    QString flag{};
    int index = 0;
    bool wide = false;
    bool sort = false;
    bool operator==(const ChapterPanelStart&) const = default;
};
ChapterPanelStart chapterPanelStartOf(const app::HistoryRecord& record);

// A chapter's stored position inside it: the "pc" entry as a real (an integral number counts as
// the same position); 0.0 without a record, an entry or a number there.
double readPositionOf(const app::HistoryRecord* record, const app::VodEpisode& chapter);

// The read record of one visit of a book's detail page: which record it is and whether this
// visit made it. Owned by the detail page; the store it was given must outlive it.
class BookRecordVisit {
public:
    BookRecordVisit(app::RecordStore& store, runtime::BookItem book);

    app::RecordStore& store() { return m_store; }
    const runtime::BookItem& book() const { return m_book; }
    // Null until restore() has run.
    const app::HistoryRecordPtr& record() const { return m_record; }
    // Whether the record was not in the store when this visit found it.
    bool madeByThisVisit() const { return m_made; }

    // Finds or makes the record and, with chapter lists, restores its choice and saves it (the
    // book goes to the front of its shelf). A failed save is logged; the record is kept either
    // way.
    QCoro::Task<void> restore(const ChapterLists& lists);

    // A chapter choice of the panel, from a "book_plist_select" event: [flag, index, wide, sort]
    // when a chapter was opened (the record then gets "keep" = 1), with a further item when only
    // the layout or order changed. Stores "flag", "pIdx", "wide", "sort" and "urlName" (the name
    // of that chapter in the order shown) and saves. False, nothing saved, before restore() or
    // for an index outside the list. Throws app::EventArgumentError for items of another type.
    QCoro::Task<bool> choose(const app::AppEvent& plistSelect, const ChapterLists& lists);

    // A reader's position inside a chapter ("book_read_pos"): stored in "pc" (0 removes it) and
    // saved. Nothing before restore().
    QCoro::Task<void> storePosition(const app::VodEpisode& chapter, double position);

    // Leaving the page: a record this visit made and that holds no "keep" is removed from the
    // store and its table; an older record, or one with "keep" of any value, stays. The removal
    // is started and not awaited by the caller; a failure is logged.
    QCoro::Task<void> leave();

private:
    QCoro::Task<void> saveLogged();

    app::RecordStore& m_store;
    runtime::BookItem m_book;
    app::HistoryRecordPtr m_record;
    bool m_made = false;
};

}  // namespace quenlo::pages::reader
