/*
 * Keeps what the user chose and how far each episode was played in the extra map of one history
 * record. Restoring first fits the stored choice to the present play lists and saves it; later
 * panel and player events overwrite single entries. The functions changing an existing record do
 * so only in memory, so their caller has to save it afterwards.
 */
#include "pages/detail/watch_records.h"

#include "base/app_log.h"

namespace quenlo::pages::detail {

namespace {

using base::Value;
using base::ValueMap;

using namespace app::record_extra;
// Times in milliseconds kept once per record, so all episodes of the video share them.
const QString kOpening = QStringLiteral("sp");
const QString kEnding = QStringLiteral("ep");

}  // namespace

app::HistoryRecordPtr findOrCreateWatchRecord(app::RecordStore& store,
                                              const runtime::VideoItem& item) {
    const QString siteKey = runtime::siteKeyOf(item.site);
    app::HistoryRecordPtr record = store.findRecord(siteKey, item.id);
    if (!record) record = app::recordForItem({siteKey, item.id, item.name, item.pic, item});
    record->pic = item.pic;
    record->pict = item.pict;
    record->extra[QStringLiteral("cc")] = item.circle;
    record->extra[QStringLiteral("rt")] = item.ratio;
    record->extra[QStringLiteral("rd")] = item.radius;
    return record;
}

bool restoreWatchChoice(app::HistoryRecord& record, const PlayLists& lists) {
    if (lists.empty()) return false;
    QString flag = record.extra.at(kFlag).textOr(lists.front().first);
    const EpisodeList* list = findPlayList(lists, flag);
    // Only the list is replaced here: a stored index of 5 carries over to the first list if that
    // is long enough.
    if (!list) {
        flag = lists.front().first;
        list = &lists.front().second;
    }
    std::int64_t index = record.extra.at(kIndex).intOr(0);
    // A stored index of 30 in a list of 24 episodes becomes 0.
    if (index < 0 || index >= std::int64_t(list->size())) index = 0;
    const bool sort = record.extra.at(kSort).boolOr(false);
    record.extra[kFlag] = flag;
    record.extra[kIndex] = index;
    // The name is looked up in display order, as the page does for a panel choice, so the same
    // index can name another episode when the sort changes.
    record.extra[kUrlName] = displayedEpisodes(*list, sort)[std::size_t(index)].name;
    return true;
}

// The detail is held by value across the wait, while the store is a reference and must outlive the
// coroutine.
QCoro::Task<app::HistoryRecordPtr> restoreVideoRecord(app::RecordStore& store,
                                                      std::shared_ptr<const VideoDetail> detail) {
    app::HistoryRecordPtr record = findOrCreateWatchRecord(store, detail->item);
    if (restoreWatchChoice(*record, detail->playLists)) {
        // An escaping exception would keep the record from the page, whose list area waits for it.
        try {
            co_await app::saveRecord(store, record);
        } catch (...) {
            base::logError(QString::fromLatin1("watch record not saved: ") +
                           base::describeCurrentException());
        }
    }
    co_return record;
}

void recordEpisodeChoice(app::HistoryRecord& record, const QString& flag, std::int64_t index,
                         bool wide, bool sort, const QString& episodeName) {
    record.extra[kFlag] = flag;
    record.extra[kIndex] = index;
    record.extra[kWide] = wide;
    record.extra[kSort] = sort;
    record.extra[kUrlName] = episodeName;
}

// Flag "hd" and index 7 give "hd_7".
QString positionKey(const VodEpisode& episode) {
    return episode.flag + QLatin1Char('_') + QString::number(episode.index);
}

void recordPlayPosition(app::HistoryRecord& record, const VodEpisode& episode,
                        std::int64_t openingMs, std::int64_t endingMs, std::int64_t positionMs) {
    record.extra[kOpening] = openingMs;
    record.extra[kEnding] = endingMs;
    Value& positions = record.extra[kPositions];
    // A missing or differently typed entry becomes an empty map, so toMap below has one to change.
    if (!positions.isMap()) positions = ValueMap();
    // Removing the entry reads back as 0 in playStartOf, the same as storing it.
    if (positionMs != 0)
        positions.toMap()[positionKey(episode)] = positionMs;
    else
        positions.toMap().remove(positionKey(episode));
}

// With "sp" at 90000, "ep" at 0 and "hd_7" at 615000 in the positions, episode 7 of "hd" gives
// 90000, 0 and 615000; episode 8 gets position 0.
PlayStart playStartOf(const app::HistoryRecord* record, const VodEpisode& episode) {
    if (!record) return {};
    PlayStart start;
    start.openingMs = record->extra.at(kOpening).intOr(0);
    start.endingMs = record->extra.at(kEnding).intOr(0);
    const Value& positions = record->extra.at(kPositions);
    if (positions.isMap()) start.positionMs = positions.toMap().at(positionKey(episode)).intOr(0);
    return start;
}

// restoreWatchChoice leaves kWide alone, so hasLikes decides until a panel choice has been stored.
PanelStart panelStartOf(const app::HistoryRecord& record, bool hasLikes) {
    return {record.extra.at(kFlag).textOr(QString()), record.extra.at(kIndex).intOr(0),
            record.extra.at(kWide).boolOr(hasLikes), record.extra.at(kSort).boolOr(false)};
}

}  // namespace quenlo::pages::detail
