/*
 * Keeps a book's read record in step with what the user opens and reads. restore() comes first: it
 * finds or makes the record and corrects its stored choice, and until then choose() and
 * storePosition() do nothing. Those two change the record's extra map in memory and then save the
 * whole record, while leave() deletes a record this visit made unless it was marked to be kept.
 * The stored index counts in displayed order, so chapter names are looked up after the sort flag
 * is applied.
 */
#include "pages/reader/data/book_records.h"

#include "app/text_forms.h"
#include "base/app_log.h"

#include <algorithm>

namespace quenlo::pages::reader {

using app::AppEvent;
using app::HistoryRecord;
using app::HistoryRecordPtr;
using app::VodEpisode;
using base::Value;
using base::ValueMap;

using namespace app::record_extra;

// If two lists share a name the first one is found. The pointer leads into `lists` and is good
// only while that stays unchanged.
const std::vector<VodEpisode>* findChapterList(const ChapterLists& lists, const QString& flag) {
    for (const auto& [name, chapters] : lists)
        if (name == flag) return &chapters;
    return nullptr;
}

// Sorting means reversing, with no comparison of chapters: of 10 chapters, shown index 0 is then
// the tenth. The copy leaves the source list in its own order.
std::vector<VodEpisode> displayedChapters(const std::vector<VodEpisode>& list, bool sort) {
    std::vector<VodEpisode> shown = list;
    if (sort) std::reverse(shown.begin(), shown.end());
    return shown;
}

HistoryRecordPtr findOrCreateReadRecord(app::RecordStore& store, const runtime::BookItem& book) {
    const QString siteKey = runtime::siteKeyOf(book.site);
    HistoryRecordPtr record = store.findRecord(siteKey, book.id);
    if (!record) record = app::recordForItem({siteKey, book.id, book.name, book.pic, book});
    // Written for a found record as well, so an old record takes on the book's present picture and
    // shape.
    record->pic = book.pic;
    record->pict = book.pict;
    record->extra.insert(QStringLiteral("cc"), book.circle);
    record->extra.insert(QStringLiteral("rt"), book.ratio);
    record->extra.insert(QStringLiteral("rd"), book.radius);
    return record;
}

// True means the record was written to and should be saved; with no lists it stays as it was.
bool restoreReadChoice(HistoryRecord& record, const ChapterLists& lists) {
    if (lists.empty()) return false;
    QString flag = record.extra.at(kFlag).textOr(lists.front().first);
    const std::vector<VodEpisode>* list = findChapterList(lists, flag);
    // The stored list may be gone from the book. The first list then takes its place, and the
    // stored index is kept if it fits there.
    if (!list) {
        flag = lists.front().first;
        list = &lists.front().second;
    }
    std::int64_t index = record.extra.at(kIndex).intOr(0);
    // A stored index of 7 in a list of 5 chapters goes back to 0.
    if (index < 0 || index >= std::int64_t(list->size())) index = 0;
    record.extra.insert(kFlag, flag);
    record.extra.insert(kIndex, Value(static_cast<long long>(index)));
    // In an empty list even index 0 is out of range, so the stored chapter name is left alone.
    if (!list->empty()) {
        const auto shown =
            displayedChapters(*list, app::mapValueOr<bool>(false, kSort, record.extra));
        record.extra.insert(kUrlName, shown[std::size_t(index)].name);
    }
    return true;
}

// Missing entries read as an empty flag, index 0 and both switches off. The index is not checked
// against a list here; restoreReadChoice() does that.
ChapterPanelStart chapterPanelStartOf(const HistoryRecord& record) {
    ChapterPanelStart start;
    start.flag = record.extra.at(kFlag).textOr(QString());
    start.index = int(record.extra.at(kIndex).intOr(0));
    start.wide = app::mapValueOr<bool>(false, kWide, record.extra);
    start.sort = app::mapValueOr<bool>(false, kSort, record.extra);
    return start;
}

double readPositionOf(const HistoryRecord* record, const VodEpisode& chapter) {
    if (!record) return 0.0;
    const Value* pc = record->extra.find(kPositions);
    if (!pc || !pc->isMap()) return 0.0;
    // Stored positions are reals, but a JSON text may write a whole one without its point.
    return pc->toMap().at(app::chapterPositionKey(chapter)).numberOr(0.0);
}

BookRecordVisit::BookRecordVisit(app::RecordStore& store, runtime::BookItem book)
    : m_store(store), m_book(std::move(book)) {}

QCoro::Task<void> BookRecordVisit::restore(const ChapterLists& lists) {
    const QString siteKey = runtime::siteKeyOf(m_book.site);
    // Looked up before findOrCreateReadRecord(), whose result no longer tells a found record from
    // a new one. leave() depends on the answer.
    m_made = !m_store.findRecord(siteKey, m_book.id);
    m_record = findOrCreateReadRecord(m_store, m_book);
    if (restoreReadChoice(*m_record, lists)) co_await saveLogged();
}

QCoro::Task<bool> BookRecordVisit::choose(const AppEvent& event, const ChapterLists& lists) {
    if (!m_record) co_return false;
    const QString flag = event.item<QString>(1);
    const std::int64_t index = event.item<std::int64_t>(2);
    const bool wide = event.item<bool>(3);
    const bool sort = event.item<bool>(4);
    const std::vector<VodEpisode>* list = findChapterList(lists, flag);
    // Checked before the first insert, so a refused choice leaves the record untouched.
    if (!list || index < 0 || index >= std::int64_t(list->size())) co_return false;
    ValueMap& extra = m_record->extra;
    extra.insert(kFlag, flag);
    extra.insert(kIndex, Value(static_cast<long long>(index)));
    extra.insert(kWide, wide);
    extra.insert(kSort, sort);
    extra.insert(kUrlName, displayedChapters(*list, sort)[std::size_t(index)].name);
    // The short form is a chapter the user opened: the book stays on the shelf from now on.
    if (event.size() < 6) extra.insert(kKeep, Value(1LL));
    co_await saveLogged();
    // True says the choice is in the record, not that it reached the store: saveLogged() only logs
    // a failed save.
    co_return true;
}

QCoro::Task<void> BookRecordVisit::storePosition(const VodEpisode& chapter, double position) {
    if (!m_record) co_return;
    app::storeChapterPosition(m_record->extra, chapter, Value(position));
    co_await saveLogged();
}

QCoro::Task<void> BookRecordVisit::leave() {
    // Only a record that this visit made and that was never marked to be kept goes on to be
    // deleted.
    if (!m_record || !m_made || m_record->extra.contains(kKeep)) co_return;
    const HistoryRecordPtr record = m_record;
    // Cleared before the deletion is awaited: a position or choice arriving meanwhile finds no
    // record and cannot save it back. The local pointer keeps the record alive for its site and
    // id.
    m_record.reset();
    try {
        co_await app::deleteStoreRecord(m_store, record->site, record->vid);
    } catch (...) {
        base::logError(QStringLiteral("read record removal failed: ") +
                       base::describeCurrentException());
    }
}

// A failure ends here, so callers carry on. The change stays in the record in memory and goes out
// with the next save.
QCoro::Task<void> BookRecordVisit::saveLogged() {
    try {
        co_await app::saveRecord(m_store, m_record);
    } catch (...) {
        base::logError(QStringLiteral("read record save failed: ") +
                       base::describeCurrentException());
    }
}

}  // namespace quenlo::pages::reader
