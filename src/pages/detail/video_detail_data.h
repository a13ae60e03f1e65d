#pragma once

// The data side of the video detail page: the site's "detail" call and the fields it fills, and
// the site's "play" call of one episode. UI worker; the site call belongs to start-up.

#include "pages/detail/play_lists.h"
#include "runtime/site_call.h"
#include "runtime/site_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quenlo::pages::detail {

// What a detail reply says beyond the item's card, the same for videos and books: the trimmed
// texts of the information block, the "detail" flag and the layout of the likes.
struct DetailTexts {
    QString type, year, area, language, actor, director, content, related;  // trimmed
    bool detailFlag = false;  // "detail" == 1: the full information stays inline
    double likesWidth = 0;    // 0 until a reply carries "likes"
    double likesRatio = 0;
    std::int64_t likesTitleLines = 1;

    bool hasInfoText() const {
        return !director.isEmpty() || !actor.isEmpty() || !related.isEmpty() || !content.isEmpty();
    }
};

// Reads the texts under `prefix` ("vod_", "book_") + "type", "year", "area", "lang", "actor",
// "director", "content", "relate", and "detail". When the record has "likes", also their layout:
// "like_width" when above 0, else 220 with "like_land" 1, else 150; "like_lratio" (-1) and
// "like_tline" (1). Returns whether the record has "likes" and whether "like_land" is 1.
struct LikesPresence {
    bool present = false;
    bool landscape = false;
};
LikesPresence applyDetailTexts(DetailTexts& texts, const base::ValueMap& record,
                               const QString& prefix);

// The item's own fields from a detail record: `prefix` + "id", "name", "pic", "remarks" (kept
// when absent or not a text) and "pict" (a null clears it, another non-text gives "").
void applyDetailItemFields(runtime::SiteItemFields& item, const base::ValueMap& record,
                           const QString& prefix);

// A video item with what its detail adds. The page keeps one and shares it with its views.
struct VideoDetail : DetailTexts {
    runtime::VideoItem item;
    PlayLists playLists;
    std::vector<runtime::VideoItem> likes;
};

// A detail for the item of the route, with nothing loaded yet.
VideoDetail initVideoDetail(runtime::VideoItem item);

// Handles a reply that is a plain text ("reload", "close"); true when it did.
using DetailTextHandler = std::function<bool(const QString& text)>;

// Calls the site's "detail" with [id] and gives reply["list"][0]. A text reply goes to `onText`
// first; when that handles it, or on any failure (the script not loading, an error reply, no
// record; logged), none. Never fails.
QCoro::Task<std::optional<base::ValueMap>> fetchDetailRecord(runtime::SiteCall call,
                                                             runtime::SitePtr site, QString id,
                                                             DetailTextHandler onText);

// Calls "detail" with [id] and fills the detail from reply["list"][0]: the fields, the play lists
// and the likes. The play lists are emptied first; a failure (the script not loading, an error
// reply, a malformed record) is logged and leaves what was written so far. A text reply goes to
// `onText` first; when that handles it, nothing is changed. Never fails.
QCoro::Task<void> loadVideoDetail(runtime::SiteCall call, std::shared_ptr<VideoDetail> detail,
                                  DetailTextHandler onText);

// Fills the detail from one record of a detail reply (throws SiteResultError on a wrong type).
void applyDetailRecord(VideoDetail& detail, const base::ValueMap& record);

}  // namespace quenlo::pages::detail
