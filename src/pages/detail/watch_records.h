#pragma once

// The watch record of the video a detail page shows: found or made when the page's play lists
// are shown, restored into a valid choice, and changed by the page's events (the chosen list
// and episode, the position inside each episode). The records live in the app's video record
// store over `vod_records`. UI worker.

#include "app/record_store.h"
#include "pages/detail/play_lists.h"
#include "pages/detail/video_detail_data.h"

#include <QCoro/QCoroTask>

#include <cstdint>

namespace quenlo::pages::detail {

// The store's record of the item (by site key and id), else a new one not yet in the store; in
// both cases pic and pict come from the item and "cc", "rt", "rd" from its card hints.
app::HistoryRecordPtr findOrCreateWatchRecord(app::RecordStore& store,
                                              const runtime::VideoItem& item);

// The choice a record restores: a flag that names no list gives the first list, an index not
// below that list's length gives 0; "flag", "pIdx" and "urlName" are written back. False (and
// nothing written) without play lists.
bool restoreWatchChoice(app::HistoryRecord& record, const PlayLists& lists);

// Finds or makes the record of the detail's item and, when it has play lists, restores its
// choice and saves it (the video goes to the front of the history). A failed save is logged;
// the record is given either way.
QCoro::Task<app::HistoryRecordPtr> restoreVideoRecord(app::RecordStore& store,
                                                      std::shared_ptr<const VideoDetail> detail);

// The panel's choice: "flag", "pIdx", "wide", "sort" and "urlName".
void recordEpisodeChoice(app::HistoryRecord& record, const QString& flag, std::int64_t index,
                         bool wide, bool sort, const QString& episodeName);

// The key of an episode in "pc": its flag, "_", and its parsed index (independent of the sort).
QString positionKey(const VodEpisode& episode);
// Stores opening and ending ("sp", "ep") and the episode's position in "pc" (0 removes it).
void recordPlayPosition(app::HistoryRecord& record, const VodEpisode& episode,
                        std::int64_t openingMs, std::int64_t endingMs, std::int64_t positionMs);

struct PlayStart {
    std::int64_t openingMs = 0;
    std::int64_t endingMs = 0;
    std::int64_t positionMs = 0;
    bool operator==(const PlayStart&) const = default;
};
// Where the episode starts from: the record's "sp", "ep" and the episode's "pc" entry.
PlayStart playStartOf(const app::HistoryRecord* record, const VodEpisode& episode);

// The list-area inputs of the record: "flag" (""), "pIdx" (0), "wide" (whether the detail has
// likes), "sort" (false); a value of another type gives the default.
struct PanelStart {
    QString flag{};
    std::int64_t index = 0;
    bool wide = false;
    bool sort = false;
};
PanelStart panelStartOf(const app::HistoryRecord& record, bool hasLikes);

}  // namespace quenlo::pages::detail
